#pragma once

// The window toolkit's controls as the program uses them, over Qt Widgets. Positions and sizes
// are pixels relative to the parent; nothing is anchored or laid out. Event handlers are plain
// functions run through the handler dispatcher; their sender is not passed.

#include <QCalendarWidget>
#include <QComboBox>
#include <QDate>
#include <QFrame>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QPushButton>
#include <QTabWidget>
#include <QWidget>
#include <functional>
#include <string>

namespace ui {

// Colours as the stored layout writes them: 0x00BBGGRR, or a system colour.
namespace colors {
inline constexpr int clBlack = 0x000000;
inline constexpr int clWhite = 0xFFFFFF;
inline constexpr int clNavy = 0x800000;
inline constexpr int clRed = 0x0000FF;
inline constexpr int clWindowText = -0x7FFFFFF8;     // system: window text
inline constexpr int clBtnText = -0x7FFFFFEE;        // system: button text
inline constexpr int clActiveCaption = -0x7FFFFFFE;  // system: active title bar
inline constexpr int clBtnFace = -0x7FFFFFF1;        // system: button face
}  // namespace colors
// The colour a stored colour value stands for; system colours get this desktop's usual ones.
QColor toQColor(int color);

// A font as the stored layout gives it: family, height in pixels (negative: character height),
// colour and style. Families are matched to installed metric stand-ins.
struct FontSpec {
    QString family = QStringLiteral("MS Sans Serif");
    int height = -11;
    int color = colors::clWindowText;
    bool bold = false;
    bool underline = false;
};
// The installed font that stands in for the look's family, at its character height and style.
QFont toQFont(const FontSpec& look);
// A font size in points as a height (negative: character height in pixels at 96 dots per inch),
// and back, each rounded to the nearest whole number: 8 points is -11, -11 is 8 points.
int heightOfPoints(int points);
int pointsOfHeight(int height);

// Applies a font (family, size, style, colour) to any control; its children inherit it unless
// they set their own.
void applyFont(QWidget* widget, const FontSpec& look);
// Background colour of a control (paints it opaquely).
void applyColor(QWidget* widget, int color);
// Places a control at left, top with width x height.
void place(QWidget* widget, int left, int top, int width, int height);

// Tells a click from a press and a release: both with the left button, the release over the
// control. Labels and pictures are clicked this way.
class ClickTracker {
public:
    void press(QMouseEvent* event);
    // True when this release completes a click on `control`.
    bool release(const QWidget* control, QMouseEvent* event);

private:
    bool pressed_ = false;
};

// A panel: colour, a single line border when asked, the platform's raised bevel inside it and
// its caption drawn as one line at its centre in its font, beneath its children and cut off at
// its edges when wider.
class Panel : public QFrame {
public:
    // A panel in button-face colour, no border, raised bevel, no caption.
    explicit Panel(QWidget* parent);
    // Shows `caption` centred; the caption it already shows changes nothing.
    void setCaption(const QString& caption);
    QString caption() const { return caption_; }
    // Takes family, height, colour and style from `look`; children inherit them.
    void setFontSpec(const FontSpec& look);
    const FontSpec& fontSpec() const { return font_; }
    // The font's size in points; setting it keeps family, colour and style.
    int FontSize() const { return pointsOfHeight(font_.height); }
    void setFontSize(int points);
    // Draws (or drops) the single line border.
    void setBorderSingle(bool single);
    // Draws (or drops) the raised bevel inside the border.
    void setBevelRaised(bool raised);
    // Paints the panel in this colour.
    void setColor(int color);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString caption_;
    FontSpec font_;
    bool borderSingle_ = false;
    bool bevelRaised_ = true;
};

// Sizes itself to its caption in its current font and style; left and top stay put.
// Takes no focus; OnMouseMove runs on every pointer movement over it, OnClick on a click.
class Label : public QLabel {
public:
    // A transparent label in the default font, sized to `caption`.
    Label(QWidget* parent, const QString& caption);
    // Shows `caption` and resizes to it.
    void setCaption(const QString& caption);
    // Takes family, height, colour and style from `look` and resizes to the caption.
    void setFontSpec(const FontSpec& look);
    const FontSpec& fontSpec() const { return font_; }
    // Sets the style to exactly these flags and resizes to the caption.
    void setFontStyle(bool bold, bool underline);
    // Paints the label opaquely in this colour; labels are transparent unless given one.
    void setOpaqueColor(int color);
    std::function<void()> OnClick;
    std::function<void()> OnMouseMove;

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;

private:
    void fitToCaption();
    FontSpec font_;
    ClickTracker clicks_;
};

// Shows its image at the image's own size from its top-left corner, clipped; takes no focus.
// OnMouseMove runs on every pointer movement over it, OnClick on a click.
class Picture : public QWidget {
public:
    // An empty picture.
    explicit Picture(QWidget* parent);
    // Shows `image` unscaled from the top-left corner.
    void setImage(const QPixmap& image);
    const QPixmap& image() const { return image_; }
    std::function<void()> OnClick;
    std::function<void()> OnMouseMove;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;

private:
    QPixmap image_;
    ClickTracker clicks_;
};

// A plain edit box. OnChange runs only when the text really changes, by typing or by setText.
// Typing runs OnChange through dispatchEvent; setText from a running handler runs it directly, so
// its failure stops that handler.
class EditBox : public QLineEdit {
public:
    // An empty, editable box.
    explicit EditBox(QWidget* parent);
    // The text shown, as UTF-8.
    std::string Text() const;
    // Shows `text` (UTF-8); runs OnChange only when it differs from the text shown.
    void setText(const std::string& text);
    bool ReadOnly() const { return isReadOnly(); }
    void setReadOnly(bool readOnly) { QLineEdit::setReadOnly(readOnly); }
    // Paints the box's background in this colour.
    void setColor(int color);
    std::function<void()> OnChange;
};

// A drop-down list with an editable text area and auto-completion to its items, ignoring case
// and keeping the typed characters. OnClick runs when an item is chosen (mouse or arrow keys)
// and when a keystroke completes the text to an item that was not selected before.
// Choosing the item already selected from the list raises OnClick again; completing to it does
// not. Backspace and Delete never complete; emptying the text leaves no item selected.
class ComboBox : public QComboBox {
public:
    // An editable box with no items and an empty text.
    explicit ComboBox(QWidget* parent);
    // The text of the editable area, as UTF-8.
    std::string Text() const;
    // Sets the editable text without raising OnClick; the empty text selects no item.
    void setText(const std::string& text);
    // Replaces the list; the text stays empty and no item is selected.
    void setItems(const QStringList& items);
    // Paints the box's background in this colour.
    void setColor(int color);
    std::function<void()> OnClick;

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    void complete();
};

// A frame without a caption that holds other controls.
class GroupBox : public QGroupBox {
public:
    // An empty frame.
    explicit GroupBox(QWidget* parent);
};

// A separator line or a lowered frame.
class Bevel : public QFrame {
public:
    enum class Shape { Frame, TopLine };
    // A lowered frame round its bounds, or a lowered line along its top edge.
    Bevel(QWidget* parent, Shape shape);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    Shape shape_;
};

// Its weekday headings are the locale's short day names without their abbreviation dot
// ("dom", "seg", ... "sáb"), drawn to fit their columns, so that no two of them read alike.
class MonthCalendar : public QCalendarWidget {
public:
    // A calendar with `date` selected and its month shown; the user browses it freely.
    MonthCalendar(QWidget* parent, const QDate& date);
    // The heading shown above the column of `day`.
    QString weekdayHeading(Qt::DayOfWeek day) const;
    // The column that shows `day`, counted from the left.
    int weekdayColumn(Qt::DayOfWeek day) const;
};

// Pages are plain widgets; PageIndex is the page in front.
class TabbedNotebook : public QTabWidget {
public:
    // A notebook without pages.
    explicit TabbedNotebook(QWidget* parent);
    // Adds a page with this tab caption and returns it as the parent for its controls.
    QWidget* addPage(const QString& caption);
    int PageIndex() const { return currentIndex(); }
    void setPageIndex(int index) { setCurrentIndex(index); }
};

// The grey form of a glyph that a disabled button shows: the same shape, etched in greys.
QPixmap disabledGlyph(const QPixmap& glyph);

// A push button with a picture; takes the focus before its OnClick runs, so a box being left
// writes its text first. When that box refuses its text and keeps the focus, the click is dropped.
class BitBtn : public QPushButton {
public:
    // A button with this caption and no picture.
    BitBtn(QWidget* parent, const QString& caption);
    // Shows `glyph` beside the caption, and a grey form of it made here while disabled.
    void setGlyph(const QPixmap& glyph);
    // Shows `glyph` beside the caption, and `disabled` while the button is disabled.
    void setGlyph(const QPixmap& glyph, const QPixmap& disabled);
    std::function<void()> OnClick;

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void clicked();
    bool focusTakenOnPress_ = false;
};

}  // namespace ui
