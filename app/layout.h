#pragma once

// Small builders for the stored layout: each makes one control at its place with its look, so
// the screens read as tables of controls.

#include <initializer_list>
#include <string>

#include "ui/controls.h"
#include "ui/dbedit.h"

namespace layout {

// The colour of the screens and of the captions standing on them: RGB 249, 249, 249.
inline constexpr int kScreenColor = 16382457;
// The menu entries' and the credit lines' font: MS Sans Serif, 10 point, bold.
inline const ui::FontSpec kBoldCaptionFont{QStringLiteral("MS Sans Serif"), -13,
                                           ui::colors::clWindowText, true, false};

ui::Picture* picture(QWidget* parent, int left, int top, int width, int height,
                     const QPixmap& image);
// A label sized to its caption; `color` < 0 leaves it transparent.
ui::Label* label(QWidget* parent, const QString& caption, int left, int top,
                 const ui::FontSpec& font, int color = -1);
ui::Bevel* bevel(QWidget* parent, ui::Bevel::Shape shape, int left, int top, int width, int height);

struct BoxLook {
    int color = -1;  // background; < 0 keeps the default
    bool readOnly = false;
    bool visible = true;
    int maxLength = 0;   // 0: the field's size
    int textColor = -1;  // < 0 keeps the font's colour
    bool enabled = true;
};
ui::DBEdit* dbEdit(QWidget* parent, data::DataSource* source, const std::string& fieldName,
                   int left, int top, int width, int height, const BoxLook& look = {});

// Makes the keyboard go through `widgets` (and the focusable controls inside each) in this order.
void chainTabOrder(std::initializer_list<QWidget*> widgets);

}  // namespace layout
