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
inline constexpr int clWindowText = -0x7FFFFFF8;      // system: window text
inline constexpr int clBtnText = -0x7FFFFFEE;         // system: button text
inline constexpr int clActiveCaption = -0x7FFFFFFE;   // system: active title bar
inline constexpr int clBtnFace = -0x7FFFFFF1;         // system: button face
}  // namespace colors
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
QFont toQFont(const FontSpec& spec);

// Applies a font (family, size, style, colour) to any control.
void applyFont(QWidget* widget, const FontSpec& spec);
// Background colour of a control (paints it opaquely).
void applyColor(QWidget* widget, int color);
// Places a control at left, top with width x height.
void place(QWidget* widget, int left, int top, int width, int height);

class Panel : public QFrame {
public:
    explicit Panel(QWidget* parent);
    void setCaption(const QString& caption);  // centred
    QString caption() const { return caption_; }
    void setBorderSingle(bool single);
    void setColor(int color);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString caption_;
};

// Sizes itself to its caption in its current font and style; left and top stay put.
class Label : public QLabel {
public:
    Label(QWidget* parent, const QString& caption);
    void setCaption(const QString& caption);
    void setFontSpec(const FontSpec& spec);
    const FontSpec& fontSpec() const { return font_; }
    void setFontStyle(bool bold, bool underline);
    void setOpaqueColor(int color);  // labels are transparent unless given one
    std::function<void()> OnClick;
    std::function<void()> OnMouseMove;

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;

private:
    void fitToCaption();
    FontSpec font_;
    bool pressed_ = false;
};

// Shows its image at the image's own size from its top-left corner, clipped; takes no focus.
class Picture : public QWidget {
public:
    explicit Picture(QWidget* parent);
    void setImage(const QPixmap& image);
    std::function<void()> OnClick;
    std::function<void()> OnMouseMove;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;

private:
    QPixmap image_;
    bool pressed_ = false;
};

// A plain edit box. OnChange runs only when the text really changes, by typing or by setText.
class EditBox : public QLineEdit {
public:
    explicit EditBox(QWidget* parent);
    std::string Text() const;  // UTF-8
    void setText(const std::string& text);
    bool ReadOnly() const { return isReadOnly(); }
    void setReadOnly(bool readOnly) { QLineEdit::setReadOnly(readOnly); }
    void setColor(int color);
    std::function<void()> OnChange;
};

// A drop-down list with an editable text area and auto-completion to its items, ignoring case
// and keeping the typed characters. OnClick runs when an item is chosen (mouse or arrow keys)
// and when a keystroke completes the text to an item that was not selected before.
class ComboBox : public QComboBox {
public:
    explicit ComboBox(QWidget* parent);
    std::string Text() const;
    void setText(const std::string& text);
    void setItems(const QStringList& items);
    void setColor(int color);
    std::function<void()> OnClick;
};

class GroupBox : public QGroupBox {
public:
    explicit GroupBox(QWidget* parent);
};

// A separator line or a lowered frame.
class Bevel : public QFrame {
public:
    enum class Shape { Frame, TopLine };
    Bevel(QWidget* parent, Shape shape);
};

class MonthCalendar : public QCalendarWidget {
public:
    MonthCalendar(QWidget* parent, const QDate& date);
};

// Pages are plain widgets; PageIndex is the page in front.
class TabbedNotebook : public QTabWidget {
public:
    explicit TabbedNotebook(QWidget* parent);
    QWidget* addPage(const QString& caption);
    int PageIndex() const { return currentIndex(); }
    void setPageIndex(int index) { setCurrentIndex(index); }
};

// A push button with a picture; takes the focus before its OnClick runs, so a box being left
// writes its text first.
class BitBtn : public QPushButton {
public:
    BitBtn(QWidget* parent, const QString& caption);
    void setGlyph(const QPixmap& glyph);
    std::function<void()> OnClick;
};

}  // namespace ui
