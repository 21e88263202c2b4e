#pragma once

// The pictures of the navigator buttons and of a grid's current-row marks, drawn in code with the
// program's palette and line weight (ui/palette.h) so that they stay crisp at 1x and 2x.

#include <QIcon>
#include <QPainter>
#include <QRect>

#include "ui/dbedit.h"

namespace ui {

// The picture of a navigator button, `size` pixels square, with its 1x and 2x forms; the grey
// disabled form is made from it.
QIcon navigatorGlyph(DBNavigator::Button which, int size);

// The mark of a grid's current row: browsing it, editing it, or a new row.
enum class RowMark { Browse, Edit, Insert };

// Draws `mark` centred in `cell` of the indicator column.
void drawRowMark(QPainter& painter, const QRect& cell, RowMark mark);

}  // namespace ui
