// The data-aware edit box and the navigator over a real view of "tabela.db" on a temporary
// alias, worked with real key and mouse events.

#include <QClipboard>
#include <QGuiApplication>
#include <QTemporaryDir>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "data/regional.h"
#include "data/schema.h"
#include "data/table.h"
#include "engine/alias.h"
#include "shown_window.h"
#include "ui/controls.h"
#include "ui/dbedit.h"
#include "ui/dispatch.h"

namespace {

using Row = std::map<std::string, engine::Value>;

// A typed text passes through three places, and the tests look at each: the box, the field of the
// view's current row, and the table file. The box writes to the field when it is left or when the
// view posts, and Post writes the row to the file, which storedRows reads through a table file of
// its own.
class DataAwareTest : public ShownWindowTest {
protected:
    void SetUp() override {
        ShownWindowTest::SetUp();
        ASSERT_TRUE(directory.isValid());
        // The settings belong to the whole process and one of the tests below changes them, so
        // they are reset before anything is formatted.
        data::setRegionalSettings(data::RegionalSettings{});
        driver = engine::openAlias({"contabil", "sqlite", directory.path().toStdString()});
        // Just the one table the view needs is created, with the program's own schema.
        for (const engine::TableSchema& schema : data::tableSchemas())
            if (schema.fileName == "tabela.db") driver->create(schema);
        // The rows are stored before the view opens, so it starts on "Arroz Ltda". The second row
        // has zeros where the first has amounts, and its Codigo is left empty, so zero and empty
        // can be told apart.
        storeRow({{"Nome", std::string("Arroz Ltda")},
                  {"CNPJ", 12345678.0},
                  {"Valor", 1234.5},
                  {"Codigo", std::string("A1")}});
        storeRow({{"Nome", std::string("Feijão")}, {"CNPJ", 0.0}, {"Valor", 0.0}});
        openView();
    }

    // The window belongs to the base class and outlives the members of this one. Left to the
    // window, the boxes would still be bound when the source and the view are destroyed; deleting
    // the form deletes them now, since they are its children.
    void TearDown() override {
        // The boxes unbind from the data source before the view goes.
        delete form;
        form = nullptr;
    }

    // The view is built from the program's own declaration of "Table1" and opened before the
    // source gets it, and the source has it before the boxes are made.
    void openView() {
        for (const data::ViewDeclaration& declared : data::viewDeclarations())
            if (declared.name == "Table1")
                view = std::make_unique<data::Table>(declared.name, declared.fileName,
                                                     declared.fields);
        view->open(*driver);
        source.setDataSet(view.get());
        form = new QWidget(&window);
        form->setGeometry(window.rect());
        Nome = box("Nome", 10);
        CNPJ = box("CNPJ", 40);
        Valor = box("Valor", 70);
        Codigo = box("Codigo", 100);
        outside = new ui::EditBox(form);
        outside->setGeometry(10, 130, 150, 21);
        form->show();
    }

    // The form owns the box. One made before form->show() appears with the form; one made later
    // stays hidden until the test shows it.
    ui::DBEdit* box(const char* fieldName, int top) {
        auto* made = new ui::DBEdit(form, &source, fieldName);
        made->setGeometry(10, top, 150, 21);
        return made;
    }

    // Adds a row to the file as another program would.
    void storeRow(const Row& row) {
        // Values are handed over in the order of the file's columns. A column the row does not
        // name is stored empty, and a name that no column has is passed over without an error.
        std::unique_ptr<engine::TableFile> file = driver->open("tabela.db");
        std::vector<engine::Value> values;
        for (const engine::ColumnSpec& column : file->columns()) {
            auto found = row.find(column.name);
            values.push_back(found == row.end() ? engine::Value{} : found->second);
        }
        file->insert(std::nullopt, values);
    }

    // The rows of the file as stored, read past the view.
    std::vector<Row> storedRows() {
        // Empty columns are left out of the maps, so a test can compare a row with just the
        // columns it expects, and at() on an empty one throws. At most 100 rows are read.
        std::unique_ptr<engine::TableFile> file = driver->open("tabela.db");
        std::vector<Row> rows;
        for (const engine::Row& stored : file->readForward(std::nullopt, 100)) {
            Row row;
            for (std::size_t column = 0; column < file->columns().size(); ++column)
                if (!engine::isEmpty(stored.values[column]))
                    row[file->columns()[column].name] = stored.values[column];
            rows.push_back(row);
        }
        return rows;
    }

    // Selects the box's whole text by keyboard and types over it.
    void typeOver(ui::DBEdit* target, const QString& text) {
        // The first character typed replaces the selected text and the rest follow it. Focusing
        // the box first also makes the box that had the focus write its own text.
        focus(target);
        QTest::keyClick(target, Qt::Key_A, Qt::ControlModifier);
        typeText(target, text);
    }

    data::Field& field(const char* name) { return view->fieldByName(name); }

    // Members are destroyed from the last to the first, so the source goes before the view, the
    // view before the driver, and the directory with the files last. Keep this order.
    QTemporaryDir directory;
    std::unique_ptr<engine::Driver> driver;
    std::unique_ptr<data::Table> view;
    data::DataSource source;
    QWidget* form = nullptr;
    ui::DBEdit* Nome = nullptr;
    ui::DBEdit* CNPJ = nullptr;
    ui::DBEdit* Valor = nullptr;
    ui::DBEdit* Codigo = nullptr;
    ui::EditBox* outside = nullptr;
};

// --- Text --------------------------------------------------------------------------------------

TEST_F(DataAwareTest, TextIsTheDisplayTextUnlessTheBoxHasTheFocusAndMayChangeTheField) {
    struct Case {
        const char* name;
        bool secondRow;
        const char* fieldName;
        bool focused;
        bool readOnly;
        bool disabled;
        const char* text;
    };
    // For the amount 1234.5 the display text has the symbol and the thousands separator; the text
    // for editing drops both. Focus alone does not switch to it: a read-only box keeps the display
    // text. "C.U." is stored in neither row, so it is empty, which shows as "" and not as "R$
    // 0,00".
    const Case cases[] = {
        {"money, not focused", false, "Valor", false, false, false, "R$ 1.234,50"},
        {"money, focused", false, "Valor", true, false, false, "1234,50"},
        {"money, focused but read-only", false, "Valor", true, true, false, "R$ 1.234,50"},
        {"money, disabled", false, "Valor", false, false, true, "R$ 1.234,50"},
        {"money zero, not focused", true, "Valor", false, false, false, "R$ 0,00"},
        {"money zero, focused", true, "Valor", true, false, false, "0,00"},
        {"number", false, "CNPJ", false, false, false, "12345678"},
        {"number zero", true, "CNPJ", true, false, false, "0"},
        {"text", true, "Nome", true, false, false, "Feijão"},
        {"empty text", true, "Codigo", true, false, false, ""},
        {"empty money", true, "C.U.", false, false, false, ""},
        {"empty money, focused", true, "C.U.", true, false, false, ""},
    };
    for (const Case& example : cases) {
        SCOPED_TRACE(example.name);
        view->First();
        if (example.secondRow) view->Next();
        // A new box for each case starts without typed text and with default flags. It lies below
        // the others and is made after the form was shown, so it needs its own show(), and it must
        // be visible before it can take the focus.
        ui::DBEdit* shown = box(example.fieldName, 160);
        shown->setReadOnly(example.readOnly);
        shown->setEnabled(!example.disabled);
        shown->show();
        if (example.focused) focus(shown);
        EXPECT_EQ(shown->Text(), example.text);
        EXPECT_EQ(shown->text().toStdString(), example.text) << "the box shows its Text";
        delete shown;
    }
}

// The field keeps 1234.5 while "99" stands in the box. Leaving the box writes 99 to the field, and
// the box then shows the display text again, "R$ 99,00".
TEST_F(DataAwareTest, TypedTextIsTheTextUntilWritten) {
    typeOver(Valor, "99");
    EXPECT_EQ(Valor->Text(), "99");
    EXPECT_TRUE(Valor->modifiedText());
    EXPECT_EQ(field("Valor").AsFloat(), 1234.5) << "not written while typing";
    focus(outside);
    EXPECT_EQ(field("Valor").AsFloat(), 99);
    EXPECT_EQ(Valor->Text(), "R$ 99,00");
    EXPECT_FALSE(Valor->modifiedText());
}

// --- Writing typed text --------------------------------------------------------------------------

TEST_F(DataAwareTest, TypedTextIsWrittenWhenTheBoxIsLeftAndStoredByPost) {
    typeOver(Nome, "Arroz e Cia");
    focus(outside);
    EXPECT_EQ(field("Nome").AsString(), "Arroz e Cia");
    // Leaving the box changes the view's current row, not the file; the view stays in Edit until
    // Post stores the row.
    EXPECT_EQ(view->state(), data::DataSetState::Edit);
    view->Post();
    EXPECT_EQ(storedRows()[0].at("Nome"), engine::Value{std::string("Arroz e Cia")});
}

// The view has to ask the box for its text, since the box is not left in either step. Next must do
// so before it moves, or 42 would be lost or land in the second row; the first row is therefore
// read back from the file.
TEST_F(DataAwareTest, TypedTextIsWrittenWhenTheViewPostsOrSettlesWithTheBoxStillFocused) {
    typeOver(Nome, "Posted");
    view->Post();
    EXPECT_TRUE(Nome->hasFocus());
    typeOver(CNPJ, "42");
    view->Next();  // settles: the typed number is written, then the row stored
    const std::vector<Row> rows = storedRows();
    EXPECT_EQ(rows[0].at("Nome"), engine::Value{std::string("Posted")});
    EXPECT_EQ(rows[0].at("CNPJ"), engine::Value{42.0});
    EXPECT_EQ(CNPJ->Text(), "0") << "the box shows the second row now";
}

// Enter is not a way to leave the box: the field keeps 12345678 and the box shows "7" until the
// focus goes elsewhere.
TEST_F(DataAwareTest, EnterKeepsTheTypedTextUnwrittenUntilTheBoxIsLeft) {
    typeOver(CNPJ, "7");
    QTest::keyClick(CNPJ, Qt::Key_Return);
    EXPECT_EQ(field("CNPJ").AsFloat(), 12345678);
    EXPECT_EQ(CNPJ->Text(), "7");
    EXPECT_TRUE(CNPJ->hasFocus());
    focus(outside);
    EXPECT_EQ(field("CNPJ").AsFloat(), 7);
}

TEST_F(DataAwareTest, ARefusedWriteOnLeavingShowsTheErrorSelectsAllAndKeepsTheFocus) {
    typeOver(CNPJ, "1-2");
    // The focus is asked for directly, because the refused write is expected to bring it back to
    // the box.
    outside->setFocus(Qt::MouseFocusReason);
    EXPECT_EQ(dialogs.errors(), std::vector<std::string>{
                                    "'1-2' is not a valid floating point value for field 'CNPJ'"});
    EXPECT_TRUE(CNPJ->hasFocus());
    EXPECT_EQ(CNPJ->selectedText(), QStringLiteral("1-2"));
    EXPECT_EQ(CNPJ->Text(), "1-2") << "the typed text is kept";
    EXPECT_EQ(field("CNPJ").AsFloat(), 12345678) << "the field is left as it was";

    // The refused text was left selected, so typing replaces it without selecting it first.
    // Leaving then writes 12, and the number of errors stays at one.
    typeText(CNPJ, "12");
    focus(outside);
    EXPECT_EQ(field("CNPJ").AsFloat(), 12);
    EXPECT_EQ(dialogs.errors().size(), 1u);
}

// Shows each error in a window of its own that takes the activation, as a real box does.
class WindowedDialogs : public RecordingDialogs {
public:
    explicit WindowedDialogs(QWidget& mainWindow) : mainWindow_(mainWindow) {}
    // The error is recorded before the window opens. Both waits matter: the main window loses and
    // regains the activation before this returns, so the edit box gets its focus events while its
    // refused write is still being dealt with.
    void error(const std::string& text) override {
        RecordingDialogs::error(text);
        QWidget box;
        box.resize(200, 80);
        box.show();
        QApplication::setActiveWindow(&box);
        EXPECT_TRUE(QTest::qWaitForWindowActive(&box));
        box.close();
        QApplication::setActiveWindow(&mainWindow_);
        EXPECT_TRUE(QTest::qWaitForWindowActive(&mainWindow_));
    }

private:
    QWidget& mainWindow_;
};

// Losing the activation takes the focus from the edit box a second time. If the box tried to write
// on that loss too, a second error would be recorded here.
TEST_F(DataAwareTest, TheErrorBoxTakingTheActivationDoesNotMakeTheBoxWriteAgain) {
    WindowedDialogs windowed(window);
    typeOver(CNPJ, "1-2");
    outside->setFocus(Qt::MouseFocusReason);
    EXPECT_EQ(windowed.errors().size(), 1u);
    EXPECT_TRUE(CNPJ->hasFocus());
    EXPECT_EQ(CNPJ->Text(), "1-2");
}

// The button takes the focus before its click runs, and that makes the box write, so the handler
// reads 55 and not the old number. With "5-5" the write is refused, and the handler must not run
// on a field that lacks what the user typed.
TEST_F(DataAwareTest, ABitmapButtonRunsAfterTheBoxWroteItsText) {
    auto* button = new ui::BitBtn(form, QStringLiteral("OK"));
    button->setGeometry(200, 10, 80, 25);
    button->show();
    std::vector<double> seen;
    button->OnClick = [&] { seen.push_back(field("CNPJ").AsFloat()); };

    typeOver(CNPJ, "55");
    click(button);
    EXPECT_EQ(seen, std::vector<double>{55});

    // A refused text keeps the focus in the box and the click does not run.
    typeOver(CNPJ, "5-5");
    click(button);
    EXPECT_EQ(seen, std::vector<double>{55});
    EXPECT_TRUE(CNPJ->hasFocus());
    EXPECT_EQ(dialogs.errors().size(), 1u);
}

// A picture takes no focus, so the box is not left and the handler still reads the stored name.
// The optional tells a handler that did not run from one that read an empty name.
TEST_F(DataAwareTest, APictureClickLeavesTheTypedTextUnwritten) {
    auto* picture = new ui::Picture(form);
    picture->setGeometry(200, 10, 41, 33);
    picture->show();
    std::optional<std::string> seen;
    picture->OnClick = [&] { seen = field("Nome").AsString(); };
    typeOver(Nome, "Novo");
    click(picture);
    EXPECT_EQ(seen, "Arroz Ltda");
    EXPECT_EQ(Nome->Text(), "Novo");
}

// --- Typing ------------------------------------------------------------------------------------

TEST_F(DataAwareTest, NumberAndMoneyBoxesRefuseOtherCharacters) {
    struct Case {
        ui::DBEdit* target;
        const char* typed;
        const char* shown;
    };
    // Characters are judged one by one, not the number as a whole: "+1,5E-3e" passes because
    // signs, the comma and E are allowed, though it is no number. In "1.5 x" the period is not the
    // decimal separator, so it is dropped with the space and the x, leaving "15". A text box takes
    // them all.
    const Case cases[] = {
        {CNPJ, "12a3", "123"},  {CNPJ, "+1,5E-3e", "+1,5E-3e"}, {CNPJ, "1.5 x", "15"},
        {Valor, "R$ 10", "10"}, {Nome, "a.b 1", "a.b 1"},
    };
    for (const Case& example : cases) {
        SCOPED_TRACE(example.typed);
        typeOver(example.target, QString::fromUtf8(example.typed));
        EXPECT_EQ(example.target->Text(), example.shown);
        // Esc drops the typed text before the next case moves on; otherwise leaving the box with
        // "+1,5E-3e" would try to write it and show an error.
        QTest::keyClick(example.target, Qt::Key_Escape);
    }
}

TEST_F(DataAwareTest, TheDecimalSeparatorFollowsTheRegionalSettings) {
    data::RegionalSettings settings;
    settings.decimalSeparator = U'.';
    // The boxes exist already, so they must look the separator up when a key is typed. Now the
    // comma is the character refused: "1,5.2" becomes "15.2".
    data::setRegionalSettings(settings);
    typeOver(CNPJ, "1,5.2");
    EXPECT_EQ(CNPJ->Text(), "15.2");
}

TEST_F(DataAwareTest, TextBoxesAcceptAtMostTheFieldsSizeUnlessGivenTheirOwn) {
    typeOver(Codigo, "ABCDEFGHIJ");
    EXPECT_EQ(Codigo->Text(), "ABCDEFG") << "Codigo has size 7";

    QGuiApplication::clipboard()->setText(QStringLiteral("123456789"));
    // "AB" leaves room for five of the seven characters, so the first five of the nine pasted
    // digits go in.
    typeOver(Codigo, "AB");
    QTest::keyClick(Codigo, Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(Codigo->Text(), "AB12345") << "a paste is cut to what fits";

    // A limit set on the box takes the place of the field's size, and setting 0 gives the field's
    // size back.
    Codigo->setMaxLength(3);
    typeOver(Codigo, "ABCDEFGHIJ");
    EXPECT_EQ(Codigo->Text(), "ABC");

    Codigo->setMaxLength(0);
    typeOver(Codigo, "ABCDEFGHIJ");
    EXPECT_EQ(Codigo->Text(), "ABCDEFG");
}

TEST_F(DataAwareTest, LengthLimitsCountCharactersAndNeverCutOneInHalf) {
    const QString emoji = QString::fromUtf8("\xF0\x9F\x98\x80");  // two UTF-16 units
    QString forty;
    for (int count = 0; count < 40; ++count) forty += emoji;
    // 41 emoji are typed and the last is refused. They take two UTF-16 units each, so a limit
    // counted in units, as QLineEdit's own is, would stop after 20.
    typeOver(Nome, forty + emoji);
    EXPECT_EQ(QString::fromStdString(Nome->Text()), forty) << "\"Nome\" holds 40 characters";

    // A paste that does not fit takes the whole characters that do.
    QGuiApplication::clipboard()->setText(emoji + emoji);
    // Six characters leave room for one, so one of the two pasted emoji goes in whole. The text is
    // then seven characters but eight UTF-16 units.
    typeOver(Codigo, "ABCDEF");
    QTest::keyClick(Codigo, Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(QString::fromStdString(Codigo->Text()), QStringLiteral("ABCDEF") + emoji);

    // Leaving the box writes both texts, which shows that the field's own size check counts the
    // same way and that nothing is cut on the way.
    focus(outside);
    EXPECT_EQ(QString::fromStdString(field("Nome").AsString()), forty);
    EXPECT_EQ(QString::fromStdString(field("Codigo").AsString()), QStringLiteral("ABCDEF") + emoji);
}

// After Esc there is nothing to write: leaving the box must not touch the field, and the view must
// not count as modified.
TEST_F(DataAwareTest, EscPutsTheFieldsTextBack) {
    typeOver(Nome, "engano");
    QTest::keyClick(Nome, Qt::Key_Escape);
    EXPECT_EQ(Nome->Text(), "Arroz Ltda");
    EXPECT_FALSE(Nome->modifiedText());
    focus(outside);
    EXPECT_EQ(field("Nome").AsString(), "Arroz Ltda");
    EXPECT_FALSE(view->modified());
}

TEST_F(DataAwareTest, AKeystrokeThatChangesTheTextPutsTheViewIntoEditState) {
    struct Case {
        const char* name;
        std::function<void()> keys;
        data::DataSetState state;
    };
    // What counts is whether the text changes, not which key is pressed: Backspace has an effect
    // at the end but none at the start. The refused key is sent straight to the number box,
    // although the focus is in Nome.
    const Case cases[] = {
        {"a character", [this] { QTest::keyClick(Nome, Qt::Key_X); }, data::DataSetState::Edit},
        {"Backspace at the end",
         [this] {
             QTest::keyClick(Nome, Qt::Key_End);
             QTest::keyClick(Nome, Qt::Key_Backspace);
         },
         data::DataSetState::Edit},
        {"Backspace at the start",
         [this] {
             QTest::keyClick(Nome, Qt::Key_Home);
             QTest::keyClick(Nome, Qt::Key_Backspace);
         },
         data::DataSetState::Browse},
        {"cursor keys", [this] { QTest::keyClick(Nome, Qt::Key_Left); },
         data::DataSetState::Browse},
        {"a refused character", [this] { QTest::keyClick(CNPJ, Qt::Key_Q); },
         data::DataSetState::Browse},
    };
    for (const Case& example : cases) {
        SCOPED_TRACE(example.name);
        // Cancel takes the view back to Browse and drops what the previous case typed, so each
        // case starts from the stored name.
        view->Cancel();
        ASSERT_EQ(view->state(), data::DataSetState::Browse);
        focus(Nome);
        example.keys();
        EXPECT_EQ(view->state(), example.state);
    }
}

// The keystroke has two effects: it puts the view into Edit and adds the "!". A box that showed
// the field again because of the change of state would lose the character.
TEST_F(DataAwareTest, ARowTypedIntoStaysAndTheFirstKeystrokeIsKept) {
    focus(Nome);
    QTest::keyClick(Nome, Qt::Key_End);
    typeText(Nome, "!");
    EXPECT_EQ(Nome->Text(), "Arroz Ltda!");
    EXPECT_EQ(view->state(), data::DataSetState::Edit);
}

TEST_F(DataAwareTest, AReadOnlyBoxTakesNoTyping) {
    Nome->setReadOnly(true);
    focus(Nome);
    typeText(Nome, "xyz");
    EXPECT_EQ(Nome->Text(), "Arroz Ltda");
    EXPECT_EQ(view->state(), data::DataSetState::Browse);
}

TEST_F(DataAwareTest, TypingIntoAViewWithNoRowBeginsANewRow) {
    // The view is closed while the file is emptied and then opened again, so it starts with no row
    // to edit. Typing therefore begins an insert, and the stored row holds the name and nothing
    // else.
    view->close();
    std::unique_ptr<engine::TableFile> file = driver->open("tabela.db");
    for (const engine::Row& row : file->readForward(std::nullopt, 100)) file->remove(row.id);
    view->open(*driver);
    typeOver(Nome, "Primeiro");
    EXPECT_EQ(view->state(), data::DataSetState::Insert);
    view->Post();
    EXPECT_EQ(storedRows(), (std::vector<Row>{{{"Nome", std::string("Primeiro")}}}));
}

TEST_F(DataAwareTest, WhenEditFailsTheKeystrokeIsDropped) {
    // Another program removes the row the view stands on.
    std::unique_ptr<engine::TableFile> file = driver->open("tabela.db");
    // The view still shows the row that is now gone. The keystroke asks the view to edit it, which
    // fails, so the error is shown and the character must not enter the text. "Arroz Ltda" has no
    // x, so finding none proves that.
    file->remove(file->readForward(std::nullopt, 1).at(0).id);
    focus(Nome);
    QTest::keyClick(Nome, Qt::Key_End);
    typeText(Nome, "x");
    EXPECT_EQ(dialogs.errors().size(), 1u);
    EXPECT_EQ(view->state(), data::DataSetState::Browse);
    EXPECT_EQ(Nome->Text().find('x'), std::string::npos);
    EXPECT_FALSE(Nome->modifiedText());
}

// --- Showing the field again -------------------------------------------------------------------

TEST_F(DataAwareTest, WritingTheFieldOrCancellingDropsTypedText) {
    typeOver(Nome, "digitado");
    field("Nome").setAsString("do código");
    EXPECT_EQ(Nome->Text(), "do código");
    EXPECT_FALSE(Nome->modifiedText());

    typeOver(Nome, "digitado");
    view->Cancel();
    EXPECT_EQ(Nome->Text(), "Arroz Ltda");
    EXPECT_FALSE(Nome->modifiedText());
}

// A change to one field must not make the other boxes drop what is being typed. Valor has no
// focus, so its new value appears as display text.
TEST_F(DataAwareTest, WritingAnotherFieldKeepsTypedText) {
    typeOver(Nome, "digitado");
    field("Valor").setAsFloat(5);
    EXPECT_EQ(Nome->Text(), "digitado");
    EXPECT_EQ(Valor->Text(), "R$ 5,00");
}

TEST_F(DataAwareTest, ErrorsOfAFilterHandlerShowInTheErrorBox) {
    view->OnFilterRecord = [](data::Table& dataSet, bool& accept) {
        if (dataSet.fieldByName("Nome").AsString() == "Feijão")
            throw std::runtime_error("filtro falhou");
        accept = true;
    };
    // The handler throws at the second row. Whether setFiltered or Next meets that row first is
    // left open, and so is the number of errors; just the first one is checked.
    ui::dispatch([&] {
        view->setFiltered(true);
        view->Next();
    });
    ASSERT_FALSE(dialogs.errors().empty());
    EXPECT_EQ(dialogs.errors().front(), "filtro falhou.");
}

// --- Navigator ---------------------------------------------------------------------------------

class NavigatorTest : public DataAwareTest {
protected:
    using Button = ui::DBNavigator::Button;

    // The base class has to run first, since the navigator needs its form and source. Seven
    // buttons are asked for, and First is left out on purpose so that a test can ask for a missing
    // one.
    void SetUp() override {
        DataAwareTest::SetUp();
        navigator =
            new ui::DBNavigator(form, &source,
                                {Button::Prior, Button::Next, Button::Insert, Button::Delete,
                                 Button::Edit, Button::Post, Button::Refresh});
        navigator->setGeometry(200, 200, 140, 18);
        navigator->show();
    }

    // The buttons enabled now, in their order.
    std::vector<Button> enabled() const {
        // The same list, in the same order, as the navigator is made with. A button that was not
        // asked for is null, so this list may not name others.
        std::vector<Button> result;
        for (Button which : {Button::Prior, Button::Next, Button::Insert, Button::Delete,
                             Button::Edit, Button::Post, Button::Refresh})
            if (navigator->button(which)->isEnabled()) result.push_back(which);
        return result;
    }

    void press(Button which) { click(navigator->button(which)); }

    ui::DBNavigator* navigator = nullptr;
};

// 140 pixels over seven buttons gives 20 each, so the first starts at 0 and the seventh at 120.
// Because a button takes no focus, pressing Post does not make the box write by being left; the
// text must come in through the post itself.
TEST_F(NavigatorTest, ButtonsShareTheWidthAndTakeNoFocus) {
    EXPECT_EQ(navigator->button(Button::Prior)->geometry(), QRect(0, 0, 20, 18));
    EXPECT_EQ(navigator->button(Button::Refresh)->geometry(), QRect(120, 0, 20, 18));
    EXPECT_EQ(navigator->button(Button::First), nullptr);
    typeOver(Nome, "Posted");
    press(Button::Post);
    EXPECT_TRUE(Nome->hasFocus());
    EXPECT_EQ(storedRows()[0].at("Nome"), engine::Value{std::string("Posted")})
        << "post writes the typed text first";
}

TEST_F(NavigatorTest, ButtonsAreEnabledAsTheViewStands) {
    struct Case {
        const char* name;
        std::function<void(data::Table&)> bring;  // from browse on the first row
        std::vector<Button> enabled;
    };
    const Case cases[] = {
        {"browse on the first row",
         [](data::Table&) {},
         {Button::Next, Button::Insert, Button::Delete, Button::Edit, Button::Refresh}},
        {"browse past the end",
         [](data::Table& table) {
             // There are two rows: the first Next reaches the second row, and the next one finds
             // no more and marks the end, which disables Next.
             table.Next();
             table.Next();
         },
         {Button::Prior, Button::Insert, Button::Delete, Button::Edit, Button::Refresh}},
        {"edit",
         [](data::Table& table) { table.Edit(); },
         {Button::Next, Button::Insert, Button::Delete, Button::Post, Button::Refresh}},
        {"insert",
         [](data::Table& table) { table.Insert(); },
         {Button::Next, Button::Insert, Button::Delete, Button::Post, Button::Refresh}},
        {"no row",
         [](data::Table& table) {
             // A filter that accepts nothing leaves the view without a row. It stays on
             // afterwards, so this case has to come last.
             table.OnFilterRecord = [](data::Table&, bool& accept) { accept = false; };
             table.setFiltered(true);
         },
         {Button::Insert, Button::Refresh}},
    };
    for (const Case& example : cases) {
        SCOPED_TRACE(example.name);
        // Leaves the Edit or Insert state of the previous case and goes back to the first row,
        // from where each case starts.
        view->Cancel();
        view->First();
        example.bring(*view);
        EXPECT_EQ(enabled(), example.enabled);
    }
}

// The refusal comes first, so the file can be seen to keep both rows after the question. Once the
// deletion is confirmed, the view stands on the row that followed, and the box shows it.
TEST_F(NavigatorTest, DeleteAsksFirstAndDeletesOnlyOnOk) {
    dialogs.setConfirmAnswer(false);
    press(Button::Delete);
    EXPECT_EQ(dialogs.confirmations(), std::vector<std::string>{"Delete record?"});
    EXPECT_EQ(storedRows().size(), 2u);

    dialogs.setConfirmAnswer(true);
    press(Button::Delete);
    const std::vector<Row> rows = storedRows();
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].at("Nome"), engine::Value{std::string("Feijão")});
    EXPECT_EQ(Nome->Text(), "Feijão");
}

TEST_F(NavigatorTest, EachButtonRunsItsOperation) {
    press(Button::Next);
    EXPECT_EQ(Nome->Text(), "Feijão");
    press(Button::Prior);
    EXPECT_EQ(Nome->Text(), "Arroz Ltda");
    press(Button::Edit);
    EXPECT_EQ(view->state(), data::DataSetState::Edit);
    press(Button::Insert);
    EXPECT_EQ(view->state(), data::DataSetState::Insert);
    EXPECT_EQ(Nome->Text(), "");
    // Stored while the view is inserting, so the view has not read it. With three rows in the
    // file, two steps from the first reach this one, which shows that Refresh read the file again.
    storeRow({{"Nome", std::string("Outro programa")}});
    press(Button::Refresh);  // drops the untouched new row and reads the file again
    EXPECT_EQ(view->state(), data::DataSetState::Browse);
    press(Button::Next);
    press(Button::Next);
    EXPECT_EQ(Nome->Text(), "Outro programa");
}

// The row is removed behind the view's back, so Edit cannot succeed. The error must end in the
// error box and not escape from the button's click, and the view must stay in Browse.
TEST_F(NavigatorTest, AFailingOperationShowsTheErrorBox) {
    std::unique_ptr<engine::TableFile> file = driver->open("tabela.db");
    file->remove(file->readForward(std::nullopt, 1).at(0).id);
    press(Button::Edit);
    EXPECT_EQ(dialogs.errors().size(), 1u);
    EXPECT_EQ(view->state(), data::DataSetState::Browse);
}

}  // namespace
