// The plain controls under real input: change and click events, completion, labels sizing to
// their captions, pictures drawn unscaled, and which controls take the focus.

#include <QFontMetrics>
#include <QImage>
#include <QListView>
#include <QPainter>
#include <stdexcept>
#include <string>
#include <vector>

#include "shown_window.h"
#include "ui/controls.h"
#include "ui/dispatch.h"

namespace {

// --- Colours and fonts -----------------------------------------------------------------------

TEST(StoredColors, ReadBlueGreenRedAndSystemColors) {
    struct Case {
        int stored;
        QColor shown;
    };
    // The lowest byte of a stored colour is red, the next green, the third blue: 16766935 is 255 *
    // 65536 + 215 * 256 + 215, so blue is 255 and green and red are 215. The grey cases have three
    // equal bytes and could not show a swapped order.
    const Case cases[] = {
        {ui::colors::clRed, QColor(255, 0, 0)}, {ui::colors::clNavy, QColor(0, 0, 128)},
        {16382457, QColor(249, 249, 249)},      {16766935, QColor(215, 215, 255)},
        {15790320, QColor(240, 240, 240)},      {ui::colors::clWindowText, Qt::black},
        {ui::colors::clBtnText, Qt::black},     {ui::colors::clBtnFace, QColor(240, 240, 240)},
    };
    for (const Case& example : cases) {
        SCOPED_TRACE(example.stored);
        EXPECT_EQ(ui::toQColor(example.stored), example.shown);
    }
    // The exact caption colour is left open; the test asks just that it does not come out black.
    EXPECT_NE(ui::toQColor(ui::colors::clActiveCaption), QColor(Qt::black));
}

// A stored height of -11 becomes a pixel size of 11, and -13 becomes 13. "Arial Black" is a family
// name of its own in the stored font, so its heaviness has to be carried over as a weight when
// another family replaces it.
TEST(StoredFonts, NegativeHeightIsTheCharacterHeightAndArialBlackIsHeavy) {
    const QFont window = ui::toQFont(ui::FontSpec{});
    EXPECT_EQ(window.pixelSize(), 11);
    EXPECT_EQ(window.weight(), QFont::Normal);
    // QFontInfo tells which family the system really matched, not the one asked for, so this check
    // needs DejaVu Sans installed; the banner below needs Liberation Sans in the same way.
    EXPECT_EQ(QFontInfo(window).family(), QStringLiteral("DejaVu Sans"));

    const QFont banner = ui::toQFont(ui::FontSpec{QStringLiteral("Arial Black"), -11});
    EXPECT_EQ(banner.weight(), QFont::Black);
    EXPECT_EQ(QFontInfo(banner).family(), QStringLiteral("Liberation Sans"));

    const QFont menu = ui::toQFont(
        ui::FontSpec{QStringLiteral("MS Sans Serif"), -13, ui::colors::clWindowText, true, true});
    EXPECT_EQ(menu.pixelSize(), 13);
    EXPECT_EQ(menu.weight(), QFont::Bold);
    EXPECT_TRUE(menu.underline());
}

// --- Edit box --------------------------------------------------------------------------------

class EditBoxTest : public ShownWindowTest {
protected:
    // The base class must set up first, because the box is made as a child of its window, which
    // then owns it. The handler is attached last, so nothing from the making of the box is
    // recorded.
    void SetUp() override {
        ShownWindowTest::SetUp();
        box = new ui::EditBox(&window);
        box->show();
        box->OnChange = [this] { changes.push_back(box->Text()); };
    }

    ui::EditBox* box = nullptr;
    // The box's text as the handler read it at each change, in order; comparing the whole list
    // checks both the number of events and their moment.
    std::vector<std::string> changes;
};

// Six calls give two events: the empty box is set to "" (none), "arroz" (one), "arroz" again
// (none), "" (one), and "" again (none), with the first check made before the box ever changes.
TEST_F(EditBoxTest, SettingTheTextItHoldsFiresNoChange) {
    box->setText("");
    EXPECT_TRUE(changes.empty());
    box->setText("arroz");
    box->setText("arroz");
    box->setText("");
    box->setText("");
    EXPECT_EQ(changes, (std::vector<std::string>{"arroz", ""}));
}

// Events are counted per change of the text, not per key: five keys give four events, and the
// accented letter counts as one character.
TEST_F(EditBoxTest, EveryTypedChangeFiresOnChange) {
    focus(box);
    typeText(box, QString::fromUtf8("aç"));
    QTest::keyClick(box, Qt::Key_Backspace);
    QTest::keyClick(box, Qt::Key_Backspace);
    QTest::keyClick(box, Qt::Key_Backspace);  // nothing left to delete: no change
    EXPECT_EQ(changes, (std::vector<std::string>{"a", "aç", "a", ""}));
}

TEST_F(EditBoxTest, AFailingChangeHandlerStopsTheHandlerThatSetTheText) {
    // As a screen switch that empties a search box whose change handler then fails.
    box->setText("arroz");
    // The failing handler replaces the recording one after "arroz" is set, so that first change
    // does not throw.
    box->OnChange = [] { throw std::runtime_error("Table8: refused"); };
    std::vector<std::string> steps;
    // The handler runs inside setText, so its exception leaves through setText and skips the next
    // step; ui::dispatch catches it and shows the error. The text is already empty by then and
    // stays so, and the shown message has gained a full stop.
    ui::dispatch([&] {
        box->setText("");
        steps.push_back("after emptying the box");
    });
    EXPECT_TRUE(steps.empty());
    EXPECT_EQ(box->Text(), "");
    EXPECT_EQ(dialogs.errors(), std::vector<std::string>{"Table8: refused."});
}

// While typing there is no calling code to stop, so the error is shown and the character stays.
// The two keys run the handler twice, which gives two errors.
TEST_F(EditBoxTest, AFailingChangeHandlerWhileTypingShowsTheErrorAndKeepsTheText) {
    box->OnChange = [] { throw std::runtime_error("refused"); };
    focus(box);
    QTest::keyClicks(box, "ab");
    EXPECT_EQ(box->Text(), "ab");
    EXPECT_EQ(dialogs.errors(), (std::vector<std::string>{"refused.", "refused."}));
}

// --- Combo box -------------------------------------------------------------------------------

class ComboBoxTest : public ShownWindowTest {
protected:
    // One item is enough to test completion. The second box lies clear of the combo and serves as
    // a place for the focus to go; the combo takes the focus last, so that every test starts
    // typing there.
    void SetUp() override {
        ShownWindowTest::SetUp();
        combo = new ui::ComboBox(&window);
        combo->setItems({QStringLiteral("Produtos")});
        combo->setGeometry(10, 10, 89, 21);
        combo->show();
        other = new ui::EditBox(&window);
        other->setGeometry(10, 50, 100, 21);
        other->show();
        // The text the handler reads when it runs.
        combo->OnClick = [this] { clicks.push_back(combo->Text()); };
        focus(combo);
    }

    void type(const char* text) { typeText(combo, QString::fromUtf8(text)); }
    void key(Qt::Key which) { QTest::keyClick(combo, which); }
    // The next typed character then replaces the whole text instead of being inserted.
    void selectAll() { combo->lineEdit()->selectAll(); }

    // Picks a row of the opened list with a real click. The rectangle of an item is given in the
    // viewport's coordinates, and item views take mouse events there, so the click goes to the
    // viewport and not to the list itself. The row must exist.
    void chooseWithMouse(int row) {
        combo->showPopup();
        QAbstractItemView* list = combo->view();
        ASSERT_TRUE(list->isVisible());
        const QRect item = list->visualRect(list->model()->index(row, 0));
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, item.center());
    }

    ui::ComboBox* combo = nullptr;
    ui::EditBox* other = nullptr;
    std::vector<std::string> clicks;
};

TEST_F(ComboBoxTest, TypingCompletesToTheItemKeepingTheTypedCharacters) {
    struct Case {
        const char* typed;
        const char* text;
        const char* textOnClick;  // OnClick runs once, at the first keystroke that completes
    };
    // With "PR", the "P" completes to "Produtos" and runs OnClick; the "R" then replaces the first
    // letter of the selected rest and gives "PRodutos", but the item is the same, so OnClick does
    // not run again and the recorded text stays "Produtos".
    const Case cases[] = {
        {"p", "produtos", "produtos"},
        {"P", "Produtos", "Produtos"},
        {"PR", "PRodutos", "Produtos"},
        {"pRODUTOS", "pRODUTOS", "produtos"},
    };
    for (const Case& example : cases) {
        SCOPED_TRACE(example.typed);
        // Emptying the text also drops the selected item. Without it, the next case would complete
        // to an item already selected and raise no OnClick.
        combo->setText("");
        clicks.clear();
        type(example.typed);
        EXPECT_EQ(combo->Text(), example.text);
        EXPECT_EQ(clicks, std::vector<std::string>{example.textOnClick});
    }
}

// After "p" the text is "p" plus the selected "rodutos". The "r" and "o" replace that selection
// and complete again, leaving "pro" typed and "dutos" selected, still with one OnClick.
TEST_F(ComboBoxTest, TheCompletedRestIsSelectedSoTypingOnReplacesIt) {
    type("p");
    EXPECT_EQ(combo->lineEdit()->selectedText(), QStringLiteral("rodutos"));
    type("ro");
    EXPECT_EQ(combo->Text(), "produtos");
    EXPECT_EQ(combo->lineEdit()->selectedText(), QStringLiteral("dutos"));
    EXPECT_EQ(clicks, std::vector<std::string>{"produtos"});
}

// Whether the item is the same is judged without regard to capitals, while the text takes the
// capitals typed: "p" over "Produtos" shows "produtos" and raises nothing.
TEST_F(ComboBoxTest, CompletingToTheItemAlreadySelectedRaisesNothing) {
    type("P");
    ASSERT_EQ(clicks.size(), 1u);
    selectAll();
    type("p");
    EXPECT_EQ(combo->Text(), "produtos");
    selectAll();
    type("P");
    EXPECT_EQ(combo->Text(), "Produtos");
    EXPECT_EQ(clicks, std::vector<std::string>{"Produtos"});
}

TEST_F(ComboBoxTest, ATextThatMatchesNoItemIsLeftAsTyped) {
    type("xyz");
    EXPECT_EQ(combo->Text(), "xyz");
    EXPECT_TRUE(clicks.empty());
}

// Deleting must not start a completion. If it did, the first Backspace would leave "P", which
// would complete to "Produtos" at once, and the user could never shorten the text.
TEST_F(ComboBoxTest, BackspaceShortensACompletedTextWithoutCompletingAgain) {
    type("P");
    key(Qt::Key_Backspace);  // removes the selected completion
    EXPECT_EQ(combo->Text(), "P");
    key(Qt::Key_Backspace);
    EXPECT_EQ(combo->Text(), "");
    EXPECT_EQ(clicks, std::vector<std::string>{"Produtos"});
    // With the text emptied no item is selected, so a new completion raises OnClick again.
    type("p");
    EXPECT_EQ(clicks, (std::vector<std::string>{"Produtos", "produtos"}));
}

// "xy" is typed first so that the text differs from the item: a handler run before the text was
// set would record "xy" instead of "Produtos".
TEST_F(ComboBoxTest, ChoosingFromTheListRaisesOnClickAfterTheTextIsSet) {
    type("xy");
    chooseWithMouse(0);
    EXPECT_EQ(combo->Text(), "Produtos");
    // Choosing it again raises it again.
    chooseWithMouse(0);
    EXPECT_EQ(clicks, (std::vector<std::string>{"Produtos", "Produtos"}));
}

// With nothing selected, Down goes to the first item. The list has just one, so the second Down
// has nowhere to go and raises nothing.
TEST_F(ComboBoxTest, ChoosingWithTheArrowKeysRaisesOnClick) {
    key(Qt::Key_Down);
    EXPECT_EQ(combo->Text(), "Produtos");
    key(Qt::Key_Down);  // no item below: nothing chosen
    EXPECT_EQ(clicks, std::vector<std::string>{"Produtos"});
}

// The item is "Produtos" and the typed text "produtos", so a control that put the item's own
// spelling back on Enter or on losing the focus would fail here. End first drops the selection and
// keeps the completed text.
TEST_F(ComboBoxTest, EnterOrLeavingNeverChangesTheCapitalsOfAMatchingText) {
    type("p");
    key(Qt::Key_End);
    key(Qt::Key_Return);
    EXPECT_EQ(combo->Text(), "produtos");
    focus(other);
    EXPECT_EQ(combo->Text(), "produtos");
    EXPECT_EQ(clicks, std::vector<std::string>{"produtos"});
}

TEST_F(ComboBoxTest, SettingTheTextFromCodeRaisesNothing) {
    combo->setText("Produtos");
    combo->setText("");
    EXPECT_TRUE(clicks.empty());
}

// --- Labels ----------------------------------------------------------------------------------

class LabelTest : public ShownWindowTest {
protected:
    // The label is made with its caption and then given the font, so it has to size itself again
    // when the font changes; move sets just the position and leaves the width to the label.
    void SetUp() override {
        ShownWindowTest::SetUp();
        label = new ui::Label(&window, QStringLiteral("Cadastro"));
        label->setFontSpec(menuFont);
        label->move(160, 8);
        label->show();
    }

    // The expected width is measured with the same font conversion as the label's, so the exact
    // comparisons hold whichever font the machine puts in place of the named one.
    static int captionWidth(const QString& caption, bool bold, bool underline) {
        ui::FontSpec look = menuFont;
        look.bold = bold;
        look.underline = underline;
        return QFontMetrics(ui::toQFont(look)).horizontalAdvance(caption);
    }

    // Bold and not underlined, the look the label starts with; static so that captionWidth can
    // start from it too.
    static inline const ui::FontSpec menuFont{QStringLiteral("MS Sans Serif"), -13,
                                              ui::colors::clWindowText, true, false};
    ui::Label* label = nullptr;
};

// The width is checked after a change of style and after a change of caption, because either one
// alters it. The position is checked at the end, so growing to the longer caption must have moved
// the right edge and not the left.
TEST_F(LabelTest, WidthFollowsTheCaptionInItsCurrentStyleAndTheLeftEdgeStays) {
    const int boldWidth = label->width();
    EXPECT_EQ(boldWidth, captionWidth(QStringLiteral("Cadastro"), true, false));

    label->setFontStyle(false, true);
    EXPECT_EQ(label->width(), captionWidth(QStringLiteral("Cadastro"), false, true));
    EXPECT_LT(label->width(), boldWidth) << "underlined, not bold: narrower";
    EXPECT_FALSE(label->font().bold());
    EXPECT_TRUE(label->font().underline());

    label->setFontStyle(true, false);
    EXPECT_EQ(label->width(), boldWidth);
    EXPECT_FALSE(label->font().underline());

    label->setCaption(QStringLiteral("Preço de Vendas"));
    EXPECT_EQ(label->width(), captionWidth(QStringLiteral("Preço de Vendas"), true, false));
    EXPECT_EQ(label->pos(), QPoint(160, 8));
    EXPECT_EQ(label->height(), QFontMetrics(label->font()).height());
}

TEST_F(LabelTest, TheMenuCaptionsComeCloseToTheStoredLayoutsWidths) {
    // The stored layout gives each label the width of its caption in the original font.
    struct Case {
        const char* caption;
        int storedWidth;
    };
    // The substitute font is not the one the widths were taken from, hence the tolerance:
    // "Cadastro" may be 61 to 67 pixels wide, and "Preço de Vendas" 118 to 124.
    const Case cases[] = {{"Cadastro", 64},         {"Estoques", 66},    {"Relatórios", 73},
                          {"Preço de Vendas", 121}, {"Calculadora", 85}, {"Sair", 29}};
    for (const Case& example : cases) {
        SCOPED_TRACE(example.caption);
        label->setCaption(QString::fromUtf8(example.caption));
        EXPECT_NEAR(label->width(), example.storedWidth, 3);
    }
}

// Qt sends a widget move events without a pressed button only when mouse tracking is on, so the
// label has to turn it on. The two positions differ so that both count as movements.
TEST_F(LabelTest, RunsOnMouseMoveOnEveryMovementAndOnClickOnAClick) {
    int moves = 0;
    int clicks = 0;
    label->OnMouseMove = [&] { ++moves; };
    label->OnClick = [&] { ++clicks; };
    QTest::mouseMove(label, QPoint(2, 2));
    QTest::mouseMove(label, QPoint(5, 3));
    EXPECT_EQ(moves, 2) << "without a button held";
    click(label);
    EXPECT_EQ(clicks, 1);
}

// Without a colour the window shows through behind the caption. A given colour uses the stored
// form, so 16382457 comes out as 249 in red, green and blue.
TEST_F(LabelTest, IsTransparentUnlessGivenAColour) {
    EXPECT_FALSE(label->autoFillBackground());
    label->setOpaqueColor(16382457);
    EXPECT_TRUE(label->autoFillBackground());
    EXPECT_EQ(label->palette().color(QPalette::Window), QColor(249, 249, 249));
}

// --- Pictures and bitmap buttons ---------------------------------------------------------------

TEST(PictureDrawing, ShowsTheImageAtItsOwnSizeFromTheTopLeftClipped) {
    // The two marks tell where the picture is taken from. In a 10 by 10 control, pixel (9, 9) is
    // green only if the image is drawn unscaled from its corner; shrunk to a third or centred,
    // that place would be red.
    QImage source(30, 30, QImage::Format_ARGB32);
    source.fill(Qt::red);
    source.setPixelColor(0, 0, Qt::blue);
    source.setPixelColor(9, 9, Qt::green);
    ui::Picture smaller(nullptr);
    smaller.resize(10, 10);
    smaller.setImage(QPixmap::fromImage(source));
    const QImage shown = smaller.grab().toImage();
    EXPECT_EQ(shown.pixelColor(0, 0), QColor(Qt::blue));
    EXPECT_EQ(shown.pixelColor(9, 9), QColor(Qt::green)) << "clipped, not scaled down";

    // Stretched to 40 by 40, the red would reach (20, 20) and (35, 35). Centred, it would cover 15
    // to 24 and so (20, 20), but miss (5, 5).
    QImage small(10, 10, QImage::Format_ARGB32);
    small.fill(Qt::red);
    ui::Picture larger(nullptr);
    larger.resize(40, 40);
    larger.setImage(QPixmap::fromImage(small));
    const QImage shownLarge = larger.grab().toImage();
    EXPECT_EQ(shownLarge.pixelColor(5, 5), QColor(Qt::red));
    EXPECT_NE(shownLarge.pixelColor(20, 20), QColor(Qt::red)) << "not stretched or centred";
    EXPECT_NE(shownLarge.pixelColor(35, 35), QColor(Qt::red));
}

class FocusTest : public ShownWindowTest {
protected:
    // The edit box holds the focus at the start, so each test can see whether a click on another
    // control took it away.
    void SetUp() override {
        ShownWindowTest::SetUp();
        box = new ui::EditBox(&window);
        box->setGeometry(10, 10, 100, 21);
        picture = new ui::Picture(&window);
        picture->setGeometry(10, 40, 41, 33);
        button = new ui::BitBtn(&window, QStringLiteral("PRODUTOS"));
        button->setGeometry(10, 80, 120, 30);
        // The three pointers have different types, so the list needs its element type spelled out.
        for (QWidget* widget : std::initializer_list<QWidget*>{box, picture, button})
            widget->show();
        focus(box);
    }

    ui::EditBox* box = nullptr;
    ui::Picture* picture = nullptr;
    ui::BitBtn* button = nullptr;
};

TEST_F(FocusTest, APictureRunsItsClickWithoutTakingTheFocus) {
    bool focusedDuringClick = true;
    picture->OnClick = [&] { focusedDuringClick = box->hasFocus(); };
    click(picture);
    EXPECT_TRUE(focusedDuringClick);
    EXPECT_TRUE(box->hasFocus());
}

TEST_F(FocusTest, ABitmapButtonTakesTheFocusBeforeItsClick) {
    // Starts false, so a handler that does not run fails the test as well.
    bool focusedDuringClick = false;
    button->OnClick = [&] { focusedDuringClick = button->hasFocus(); };
    click(button);
    EXPECT_TRUE(focusedDuringClick);
    // A click from code takes the focus too.
    focus(box);
    focusedDuringClick = false;
    // A plain Qt button does not take the focus on click(), so the button has to do it itself. The
    // flag was cleared above so that the first click's result cannot pass for this one.
    button->click();
    EXPECT_TRUE(focusedDuringClick);
}

TEST_F(FocusTest, LabelsTakeNoFocus) {
    auto* label = new ui::Label(&window, QStringLiteral("Sair"));
    label->move(200, 10);
    label->show();
    click(label);
    EXPECT_TRUE(box->hasFocus());
}

// --- Bitmap button glyphs --------------------------------------------------------------------

// A red square with a black outline, as a glyph drawn at `ratio` device pixels per pixel.
QPixmap redSquareGlyph(qreal ratio) {
    // The pixmap is sized in device pixels, 32 by 32 at ratio 2, but once the ratio is set the
    // painter works in units of 16 by 16, so the same rectangle gives the same shape at either
    // ratio.
    QPixmap glyph(QSize(16, 16) * ratio);
    glyph.setDevicePixelRatio(ratio);
    glyph.fill(Qt::transparent);
    QPainter painter(&glyph);
    painter.setPen(Qt::black);
    painter.setBrush(Qt::red);
    // A one-pixel outline around an 11 by 11 rectangle covers 12 by 12 pixels at ratio 1, which
    // leaves 10 by 10, or 100, red ones inside. The counts in the tests rely on this.
    painter.drawRect(QRect(2, 2, 11, 11));
    return glyph;
}

// How many pixels of the image lie near `color`.
int pixelsNear(const QImage& image, const QColor& color) {
    int near = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QColor pixel = image.pixelColor(x, y);
            // Red, green and blue must each differ by less than 40, to allow for blending: (220,
            // 30, 30) counts as red, (200, 0, 0) does not. Transparency is not looked at.
            if (std::abs(pixel.red() - color.red()) < 40 &&
                std::abs(pixel.green() - color.green()) < 40 &&
                std::abs(pixel.blue() - color.blue()) < 40)
                ++near;
        }
    }
    return near;
}

TEST(DisabledGlyph, KeepsTheShapeAndRatioInGreysOnly) {
    for (const qreal ratio : {1.0, 2.0}) {
        SCOPED_TRACE(ratio);
        const QPixmap glyph = redSquareGlyph(ratio);
        const QPixmap grey = ui::disabledGlyph(glyph);
        EXPECT_EQ(grey.size(), glyph.size());
        EXPECT_EQ(grey.devicePixelRatio(), ratio);
        const QImage source = glyph.toImage();
        const QImage result = grey.toImage();
        // ASSERT ends the test at the first wrong pixel, instead of reporting hundreds of them.
        for (int y = 0; y < result.height(); ++y) {
            for (int x = 0; x < result.width(); ++x) {
                const QColor pixel = result.pixelColor(x, y);
                ASSERT_EQ(pixel.red(), pixel.green()) << x << ", " << y;
                ASSERT_EQ(pixel.green(), pixel.blue()) << x << ", " << y;
                // Where the glyph is fully opaque the grey form must be too; the transparent
                // surroundings are free to differ.
                if (qAlpha(source.pixel(x, y)) == 255) {
                    ASSERT_EQ(pixel.alpha(), 255) << "the shape stays whole at " << x << ", " << y;
                }
            }
        }
    }
}

class BitBtnGlyphTest : public ShownWindowTest {
protected:
    void SetUp() override {
        ShownWindowTest::SetUp();
        button = new ui::BitBtn(&window, QStringLiteral("ESTOQUES"));
        ui::place(button, 10, 10, 209, 65);
        button->show();
    }
    ui::BitBtn* button = nullptr;
};

// A grey has equal channels and so cannot be near red, which needs one channel above 215 and the
// others below 40; zero is therefore a fair demand. While enabled, about 100 red pixels are drawn,
// and 50 leaves a margin.
TEST_F(BitBtnGlyphTest, ShowsTheGreyFormWhileDisabled) {
    button->setGlyph(redSquareGlyph(1));
    EXPECT_EQ(button->iconSize(), QSize(16, 16));
    EXPECT_GT(pixelsNear(button->grab().toImage(), Qt::red), 50);
    button->setEnabled(false);
    EXPECT_EQ(pixelsNear(button->grab().toImage(), Qt::red), 0);
    button->setEnabled(true);
    EXPECT_GT(pixelsNear(button->grab().toImage(), Qt::red), 50);
}

// The given pixmap has 16 * 16 = 256 green pixels, so more than 200 means that it is drawn nearly
// whole and in its own colour, not turned grey.
TEST_F(BitBtnGlyphTest, ShowsAGivenDisabledFormWhileDisabled) {
    QPixmap green(16, 16);
    green.fill(Qt::green);
    button->setGlyph(redSquareGlyph(1), green);
    button->setEnabled(false);
    const QImage disabled = button->grab().toImage();
    EXPECT_EQ(pixelsNear(disabled, Qt::red), 0);
    EXPECT_GT(pixelsNear(disabled, Qt::green), 200);
}

}  // namespace
