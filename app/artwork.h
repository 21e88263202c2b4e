#pragma once

// The program's pictures, drawn in code with the one palette and line weight of ui/palette.h, so
// that no image file ships with the program. Each picture has its own size in pixels at 96 dots
// per inch and is painted at the device pixel ratio of the screen, so it stays sharp at 2x.

#include <QIcon>
#include <QPainter>
#include <QPixmap>
#include <QSize>
#include <QString>
#include <functional>
#include <vector>

namespace artwork {

// A picture as code: its own size and what paints it, in pixels at 96 dots per inch.
struct Drawing {
    QSize size;
    std::function<void(QPainter&)> paint;
};

// Paints `drawing` into a transparent pixmap of `ratio` device pixels per pixel; the pixmap's
// device-independent size is the drawing's size.
QPixmap render(const Drawing& drawing, qreal ratio);
// The device pixel ratio pictures are made for: the application's, 1 without one.
qreal screenRatio();

// A named picture, for the artwork sheet and the tests.
struct CatalogueEntry {
    QString name;
    Drawing drawing;
};
// Every picture the program shows, each at the size its screen gives it.
std::vector<CatalogueEntry> catalogue();

// --- The main window ----------------------------------------------------------------------
Drawing windowIconDrawing();  // 32 x 32: the program's emblem
QIcon windowIcon();           // the emblem at 16, 32, 48 and 64 pixels
QPixmap menuBar();            // 729 x 33: background of the menu bar
QPixmap sideColumn();         // 209 x 337: decorative picture of the left column
QPixmap brandStrip();         // 289 x 33: the product name in the bottom bar
QPixmap calculatorIcon();     // 41 x 33
QPixmap exitIcon();           // 41 x 33
QPixmap progressBlock();      // 25 x 17: one block of the progress box

// --- Welcome screen -------------------------------------------------------------------------
QPixmap ruleStrip();     // 477 x 33: ornamental rule above and below the banner
QPixmap creditBullet();  // 25 x 13: bullet of a credit line

// --- Titles and buttons ---------------------------------------------------------------------
// A screen's title picture of `width` x `height`. A caption in capitals (PREÇO DE VENDA,
// ESTOQUES, RELATÓRIOS) stands in a rounded frame filling the picture; any other (Cadastro,
// Aquisição de Mercadorias) is a heading resting on a rule along the bottom edge.
QPixmap heading(int width, int height, const QString& caption);
// A rounded button of `width` x `height` reading `caption` (GRAVAR).
QPixmap roundButton(int width, int height, const QString& caption);

// --- Decorative drawings --------------------------------------------------------------------
QPixmap runningManWithBox();    // 208 x 146; shown in 209 x 129 boxes, so nothing lies below 129
QPixmap moneyBag();             // 73 x 73
QPixmap registrationDrawing();  // 145 x 113: a supplier's form on a clipboard with its goods
QPixmap acquisitionDrawing();   // 105 x 201: boxes of goods on a hand truck with the invoice

// --- Bitmap-button glyphs, 16 x 16, normal form (ui::BitBtn makes the grey one) --------------
QPixmap magnifierGlyph(bool plus);  // magnifier with a red plus or minus sign
QPixmap calculatorGlyph();          // pocket calculator
QPixmap handWritingGlyph();         // hand writing on a sheet
QPixmap sheetIntoTrayGlyph();       // sheet with a red arrow pointing down into a tray
QPixmap barChartGlyph();            // bar chart with red, yellow and blue bars
QPixmap sheetStackGlyph();          // stack of white sheets with blue edges
QPixmap sheetWithRaysGlyph();       // sheet with a folded corner and yellow rays

}  // namespace artwork
