#pragma once

// The program's pictures, drawn at start-up so that no image file has to ship with it.

#include <QPixmap>
#include <QString>

namespace artwork {

QPixmap menuBar(int width, int height);     // background of the menu bar
QPixmap sideColumn(int width, int height);  // decorative picture of the left column
QPixmap brandStrip(int width, int height);  // product name strip of the bottom bar
QPixmap calculatorIcon(int width, int height);
QPixmap exitIcon(int width, int height);
QPixmap progressBlock(int width, int height);  // one block of the progress box
QPixmap roundButton(int width, int height, const QString& caption);  // GRAVAR
QPixmap heading(int width, int height, const QString& caption);      // screen headings
QPixmap decoration(int width, int height, int seed);                 // decorative drawings
QPixmap magnifierGlyph(bool plus);  // magnifier with a red plus or minus sign

}  // namespace artwork
