#include "ui/controls.h"

#include <QApplication>
#include <QFontMetrics>
#include <QIcon>
#include <QImage>
#include <QKeyEvent>
#include <QLocale>
#include <QMouseEvent>
#include <QPainter>
#include <QSignalBlocker>
#include <QStyledItemDelegate>
#include <QTableView>
#include <cmath>

#include "ui/dispatch.h"
#include "ui/palette.h"

namespace ui {

namespace {

QColor systemColor(int index) {
    switch (index) {
        case 2:  // active caption: a title-bar blue on which white bold text reads
            return palette::kTitleBlue;
        case 5:  // window
            return Qt::white;
        case 15:  // button face
            return QColor(240, 240, 240);
        case 16:  // button shadow
            return QColor(160, 160, 160);
        case 8:   // window text
        case 18:  // button text
        default:
            return Qt::black;
    }
}

// Runs a control's handler for an input event; the handler may destroy the control, so it runs
// from a copy.
void runHandler(const std::function<void()>& handler) {
    if (!handler) return;
    const std::function<void()> copy = handler;
    dispatchEvent(copy);
}

void setRoleColor(QWidget* widget, std::initializer_list<QPalette::ColorRole> roles,
                  const QColor& color) {
    QPalette palette = widget->palette();
    for (QPalette::ColorRole role : roles) palette.setColor(role, color);
    widget->setPalette(palette);
}

}  // namespace

QColor toQColor(int color) {
    if (color < 0) return systemColor(color & 0xFF);
    return QColor(color & 0xFF, (color >> 8) & 0xFF, (color >> 16) & 0xFF);
}

QFont toQFont(const FontSpec& look) {
    QFont font;
    const QString family = look.family.toLower();
    QStringList families;
    if (family == QLatin1String("times new roman"))
        families = {QStringLiteral("Liberation Serif"), QStringLiteral("DejaVu Serif")};
    else if (family == QLatin1String("courier new"))
        families = {QStringLiteral("Liberation Mono"), QStringLiteral("DejaVu Sans Mono")};
    else if (family == QLatin1String("ms sans serif") && look.bold && look.height == -11)
        // At 8 points its bold is much narrower than DejaVu Sans Bold, whose captions would run
        // into the boxes beside them; Liberation Sans Bold comes close at the same height.
        families = {QStringLiteral("Liberation Sans"), QStringLiteral("DejaVu Sans")};
    else if (family == QLatin1String("ms sans serif"))
        // DejaVu Sans comes within a pixel or two of its caption widths; Liberation Sans is
        // narrower.
        families = {QStringLiteral("DejaVu Sans"), QStringLiteral("Liberation Sans")};
    else  // Arial (Liberation Sans shares its metrics), Arial Black and anything unknown
        families = {QStringLiteral("Liberation Sans"), QStringLiteral("DejaVu Sans")};
    font.setFamilies(families);
    const bool heavy = family == QLatin1String("arial black");
    font.setWeight(heavy ? QFont::Black : look.bold ? QFont::Bold : QFont::Normal);
    font.setUnderline(look.underline);
    if (look.height < 0) {
        font.setPixelSize(-look.height);
    } else if (look.height > 0) {
        // A positive height is the whole cell, leading included.
        font.setPixelSize(look.height);
        const int cell = QFontMetrics(font).height();
        if (cell > look.height) font.setPixelSize(std::max(1, look.height * look.height / cell));
    }
    return font;
}

int heightOfPoints(int points) {
    return -static_cast<int>(std::lround(points * 96.0 / 72.0));
}

int pointsOfHeight(int height) {
    return -static_cast<int>(std::lround(height * 72.0 / 96.0));
}

void applyFont(QWidget* widget, const FontSpec& look) {
    widget->setFont(toQFont(look));
    setRoleColor(widget, {QPalette::WindowText, QPalette::Text, QPalette::ButtonText},
                 toQColor(look.color));
}

void applyColor(QWidget* widget, int color) {
    setRoleColor(widget, {QPalette::Window}, toQColor(color));
    widget->setAutoFillBackground(true);
}

void place(QWidget* widget, int left, int top, int width, int height) {
    widget->setGeometry(left, top, width, height);
}

// --- ClickTracker ------------------------------------------------------------------------

void ClickTracker::press(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) pressed_ = true;
    event->accept();
}

bool ClickTracker::release(const QWidget* control, QMouseEvent* event) {
    const bool clicked = pressed_ && event->button() == Qt::LeftButton &&
                         control->rect().contains(event->position().toPoint());
    pressed_ = false;
    event->accept();
    return clicked;
}

// --- Panel ---------------------------------------------------------------------------------

Panel::Panel(QWidget* parent) : QFrame(parent) {
    setFrameShape(QFrame::NoFrame);
    applyColor(this, colors::clBtnFace);
}

void Panel::setCaption(const QString& caption) {
    if (caption == caption_) return;
    caption_ = caption;
    update();
}

void Panel::setFontSpec(const FontSpec& look) {
    font_ = look;
    applyFont(this, font_);
    update();
}

void Panel::setFontSize(int points) {
    FontSpec look = font_;
    look.height = heightOfPoints(points);
    setFontSpec(look);
}

void Panel::setBorderSingle(bool single) {
    borderSingle_ = single;
    update();
}

void Panel::setBevelRaised(bool raised) {
    bevelRaised_ = raised;
    update();
}

void Panel::setColor(int color) {
    applyColor(this, color);
}

void Panel::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    QRect edge = rect().adjusted(0, 0, -1, -1);
    if (borderSingle_) {
        painter.setPen(Qt::black);
        painter.drawRect(edge);
        edge.adjust(1, 1, -1, -1);
    }
    if (bevelRaised_ && edge.width() > 0 && edge.height() > 0) {
        painter.setPen(Qt::white);
        painter.drawLine(edge.topLeft(), edge.topRight());
        painter.drawLine(edge.topLeft(), edge.bottomLeft());
        painter.setPen(QColor(160, 160, 160));
        painter.drawLine(edge.bottomLeft(), edge.bottomRight());
        painter.drawLine(edge.topRight(), edge.bottomRight());
    }
    if (!caption_.isEmpty()) {
        // One line, centred on the panel; a wider caption is cut off at both edges.
        painter.setPen(palette().color(QPalette::WindowText));
        painter.setFont(font());
        painter.drawText(rect(), Qt::AlignCenter | Qt::TextSingleLine, caption_);
    }
}

// --- Label ---------------------------------------------------------------------------------

Label::Label(QWidget* parent, const QString& caption) : QLabel(parent) {
    setTextFormat(Qt::PlainText);
    setMargin(0);
    setIndent(0);
    setAlignment(Qt::AlignLeft | Qt::AlignTop);
    setFocusPolicy(Qt::NoFocus);
    setMouseTracking(true);
    applyFont(this, font_);
    setCaption(caption);
}

void Label::setCaption(const QString& caption) {
    setText(caption);
    fitToCaption();
}

void Label::setFontSpec(const FontSpec& look) {
    font_ = look;
    applyFont(this, font_);
    fitToCaption();
}

void Label::setFontStyle(bool bold, bool underline) {
    font_.bold = bold;
    font_.underline = underline;
    applyFont(this, font_);
    fitToCaption();
}

void Label::setOpaqueColor(int color) {
    applyColor(this, color);
}

void Label::fitToCaption() {
    const QFontMetrics metrics(font());
    resize(metrics.horizontalAdvance(text()), metrics.height());
}

void Label::mousePressEvent(QMouseEvent* event) {
    clicks_.press(event);
}

void Label::mouseReleaseEvent(QMouseEvent* event) {
    if (clicks_.release(this, event)) runHandler(OnClick);
}

void Label::mouseMoveEvent(QMouseEvent* event) {
    event->accept();
    runHandler(OnMouseMove);
}

// --- Picture -------------------------------------------------------------------------------

Picture::Picture(QWidget* parent) : QWidget(parent) {
    setFocusPolicy(Qt::NoFocus);
    setMouseTracking(true);
}

void Picture::setImage(const QPixmap& image) {
    image_ = image;
    update();
}

void Picture::paintEvent(QPaintEvent*) {
    if (image_.isNull()) return;
    QPainter painter(this);
    painter.drawPixmap(0, 0, image_);
}

void Picture::mousePressEvent(QMouseEvent* event) {
    clicks_.press(event);
}

void Picture::mouseReleaseEvent(QMouseEvent* event) {
    if (clicks_.release(this, event)) runHandler(OnClick);
}

void Picture::mouseMoveEvent(QMouseEvent* event) {
    event->accept();
    runHandler(OnMouseMove);
}

// --- EditBox -------------------------------------------------------------------------------

EditBox::EditBox(QWidget* parent) : QLineEdit(parent) {
    connect(this, &QLineEdit::textEdited, this, [this] { runHandler(OnChange); });
}

std::string EditBox::Text() const {
    return text().toStdString();
}

void EditBox::setText(const std::string& text) {
    const QString shown = QString::fromStdString(text);
    if (shown == QLineEdit::text()) return;
    QLineEdit::setText(shown);
    // Called from code: inside a handler a failure of OnChange stops that handler.
    if (OnChange) {
        const std::function<void()> handler = OnChange;
        dispatch(handler);
    }
}

void EditBox::setColor(int color) {
    setRoleColor(this, {QPalette::Base}, toQColor(color));
}

// --- ComboBox ------------------------------------------------------------------------------

ComboBox::ComboBox(QWidget* parent) : QComboBox(parent) {
    setEditable(true);
    setInsertPolicy(QComboBox::NoInsert);
    // Completion is done here, not by Qt's completer, and a typed text never picks an item by
    // itself when the box is left or Enter is pressed.
    setCompleter(nullptr);
    setDuplicatesEnabled(true);
    QObject::disconnect(lineEdit(), &QLineEdit::editingFinished, this, nullptr);
    QObject::disconnect(lineEdit(), &QLineEdit::returnPressed, this, nullptr);
    // Qt reports a choice from the list or by the arrow keys as activated, after the text has
    // been set to the item.
    connect(this, qOverload<int>(&QComboBox::activated), this,
            [this](int) { runHandler(OnClick); });
}

std::string ComboBox::Text() const {
    return lineEdit()->text().toStdString();
}

void ComboBox::setText(const std::string& text) {
    const QString shown = QString::fromStdString(text);
    if (shown.isEmpty()) {
        const QSignalBlocker blocker(this);
        setCurrentIndex(-1);
    }
    lineEdit()->setText(shown);
}

void ComboBox::setItems(const QStringList& items) {
    const QSignalBlocker blocker(this);
    clear();
    addItems(items);
    setCurrentIndex(-1);
    lineEdit()->clear();
}

void ComboBox::setColor(int color) {
    setRoleColor(this, {QPalette::Base, QPalette::Button}, toQColor(color));
}

void ComboBox::keyPressEvent(QKeyEvent* event) {
    const QString before = lineEdit()->text();
    QComboBox::keyPressEvent(event);
    const QString after = lineEdit()->text();
    if (after == before) return;
    if (after.isEmpty()) {
        const QSignalBlocker blocker(this);
        setCurrentIndex(-1);
        return;
    }
    const bool typedCharacter = !event->text().isEmpty() && event->text().front().isPrint() &&
                                !(event->modifiers() & (Qt::ControlModifier | Qt::AltModifier));
    if (typedCharacter) complete();
}

void ComboBox::complete() {
    QLineEdit* edit = lineEdit();
    const QString typed = edit->text();
    if (edit->hasSelectedText() || edit->cursorPosition() != typed.size()) return;
    int match = -1;
    for (int index = 0; index < count(); ++index) {
        if (itemText(index).startsWith(typed, Qt::CaseInsensitive)) {
            match = index;
            break;
        }
    }
    if (match < 0) return;
    const QString completed = typed + itemText(match).mid(typed.size());
    const bool newlySelected = match != currentIndex();
    {
        // Selecting the item would put its own capitals into the text.
        const QSignalBlocker blocker(this);
        setCurrentIndex(match);
    }
    edit->setText(completed);
    edit->setSelection(typed.size(), completed.size() - typed.size());
    if (newlySelected) runHandler(OnClick);
}

// --- GroupBox, Bevel, MonthCalendar, TabbedNotebook ----------------------------------------

GroupBox::GroupBox(QWidget* parent) : QGroupBox(parent) {
    setTitle(QString());
}

Bevel::Bevel(QWidget* parent, Shape shape) : QFrame(parent), shape_(shape) {
    setFrameShape(QFrame::NoFrame);
}

void Bevel::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const QColor shadow(160, 160, 160);
    const QRect edge = rect().adjusted(0, 0, -1, -1);
    if (shape_ == Shape::TopLine) {
        painter.setPen(shadow);
        painter.drawLine(0, 0, width() - 1, 0);
        painter.setPen(Qt::white);
        painter.drawLine(0, 1, width() - 1, 1);
        return;
    }
    painter.setPen(shadow);
    painter.drawLine(edge.topLeft(), edge.topRight());
    painter.drawLine(edge.topLeft(), edge.bottomLeft());
    painter.setPen(Qt::white);
    painter.drawLine(edge.bottomLeft(), edge.bottomRight());
    painter.drawLine(edge.topRight(), edge.bottomRight());
}

namespace {

// Paints the heading row of a month calendar with the calendar's own weekday headings, centred
// over the whole column; every other cell is left to the calendar's own delegate.
class WeekdayHeadingDelegate : public QStyledItemDelegate {
public:
    WeekdayHeadingDelegate(const MonthCalendar* calendar, QAbstractItemDelegate* dayCells,
                           QObject* parent)
        : QStyledItemDelegate(parent), calendar_(calendar), dayCells_(dayCells) {}

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override {
        if (index.row() != 0) {
            dayCells_->paint(painter, option, index);
            return;
        }
        const QVariant background = index.data(Qt::BackgroundRole);
        painter->fillRect(option.rect, background.canConvert<QBrush>()
                                           ? background.value<QBrush>()
                                           : option.palette.brush(QPalette::Base));
        const QVariant font = index.data(Qt::FontRole);
        const QVariant color = index.data(Qt::ForegroundRole);
        painter->save();
        painter->setFont(font.canConvert<QFont>() ? font.value<QFont>() : option.font);
        painter->setPen(color.canConvert<QColor>() ? color.value<QColor>()
                                                   : option.palette.color(QPalette::Text));
        painter->drawText(option.rect, Qt::AlignCenter,
                          calendar_->weekdayHeading(dayOfColumn(index.column())));
        painter->restore();
    }

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        return dayCells_->sizeHint(option, index);
    }

private:
    Qt::DayOfWeek dayOfColumn(int column) const {
        return static_cast<Qt::DayOfWeek>((calendar_->firstDayOfWeek() - 1 + column) % 7 + 1);
    }

    const MonthCalendar* calendar_;
    QAbstractItemDelegate* dayCells_;
};

QTableView* calendarView(const QCalendarWidget* calendar) {
    return calendar->findChild<QTableView*>(QStringLiteral("qt_calendar_calendarview"));
}

}  // namespace

MonthCalendar::MonthCalendar(QWidget* parent, const QDate& date) : QCalendarWidget(parent) {
    // Without regional settings the program speaks Brazilian Portuguese.
    if (QLocale().language() == QLocale::C)
        setLocale(QLocale(QLocale::Portuguese, QLocale::Brazil));
    setVerticalHeaderFormat(QCalendarWidget::NoVerticalHeader);
    setSelectedDate(date);
    setCurrentPage(date.year(), date.month());
    // The calendar's own headings are cut to their first letter in a column this narrow, which
    // makes Friday and Saturday, or Wednesday and Thursday, read alike.
    if (QTableView* view = calendarView(this))
        view->setItemDelegate(new WeekdayHeadingDelegate(this, view->itemDelegate(), view));
}

QString MonthCalendar::weekdayHeading(Qt::DayOfWeek day) const {
    QString name = locale().dayName(day, QLocale::ShortFormat);
    if (name.endsWith(QLatin1Char('.'))) name.chop(1);
    return name;
}

int MonthCalendar::weekdayColumn(Qt::DayOfWeek day) const {
    return (day - firstDayOfWeek() + 7) % 7;
}

TabbedNotebook::TabbedNotebook(QWidget* parent) : QTabWidget(parent) {}

QWidget* TabbedNotebook::addPage(const QString& caption) {
    auto* page = new QWidget;
    addTab(page, caption);
    return page;
}

// --- BitBtn --------------------------------------------------------------------------------

BitBtn::BitBtn(QWidget* parent, const QString& caption) : QPushButton(caption, parent) {
    setFocusPolicy(Qt::StrongFocus);
    connect(this, &QPushButton::clicked, this, [this] { clicked(); });
}

void BitBtn::mousePressEvent(QMouseEvent* event) {
    // The press has already moved the focus here, or a box refused to let it go.
    focusTakenOnPress_ = true;
    QPushButton::mousePressEvent(event);
}

void BitBtn::mouseReleaseEvent(QMouseEvent* event) {
    QPushButton::mouseReleaseEvent(event);  // emits clicked when released over the button
    focusTakenOnPress_ = false;
}

void BitBtn::clicked() {
    // Taking the focus makes a box being left write its text before the handler reads it; a box
    // that refused once is not asked twice for the same click.
    if (!focusTakenOnPress_) setFocus(Qt::OtherFocusReason);
    focusTakenOnPress_ = false;
    const QWidget* focus = QApplication::focusWidget();
    if (focus && focus != this && focus->window() == window()) return;
    runHandler(OnClick);
}

void BitBtn::setGlyph(const QPixmap& glyph) {
    setGlyph(glyph, disabledGlyph(glyph));
}

void BitBtn::setGlyph(const QPixmap& glyph, const QPixmap& disabled) {
    QIcon icon;
    icon.addPixmap(glyph, QIcon::Normal);
    icon.addPixmap(disabled, QIcon::Disabled);
    setIcon(icon);
    setIconSize(glyph.deviceIndependentSize().toSize());
}

QPixmap disabledGlyph(const QPixmap& glyph) {
    const QImage source = glyph.toImage().convertToFormat(QImage::Format_ARGB32);
    QImage grey(source.size(), QImage::Format_ARGB32);
    QImage etch(source.size(), QImage::Format_ARGB32);
    for (int y = 0; y < source.height(); ++y) {
        for (int x = 0; x < source.width(); ++x) {
            const QRgb pixel = source.pixel(x, y);
            // Dark ink becomes a middle grey and white paper a light one.
            const int level = 128 + qGray(pixel) * 96 / 255;
            grey.setPixel(x, y, qRgba(level, level, level, qAlpha(pixel)));
            etch.setPixel(x, y, qRgba(255, 255, 255, qAlpha(pixel)));
        }
    }
    QImage result(source.size(), QImage::Format_ARGB32_Premultiplied);
    result.fill(Qt::transparent);
    {
        // A white copy one pixel lower and to the right etches the shape into the button.
        QPainter painter(&result);
        const int offset = std::max(1, static_cast<int>(std::lround(glyph.devicePixelRatio())));
        painter.drawImage(offset, offset, etch);
        painter.drawImage(0, 0, grey);
    }
    result.setDevicePixelRatio(glyph.devicePixelRatio());
    return QPixmap::fromImage(result);
}

}  // namespace ui
