/*
 * Paints the application's pictures with QPainter code instead of loading image files. A Drawing
 * pairs a logical size with a paint callable; render() turns one into a transparent pixmap at a
 * given pixel ratio, and the public picture functions pass theirs through onScreen(), which
 * supplies the screen's ratio. Paint functions work in logical coordinates fixed to the size
 * registered for them, so the two must change together. They share the small helpers at the top,
 * which leave the painter's pen and brush altered. Nothing is cached: a call paints its picture
 * again.
 */
#include "app/artwork.h"

#include <QFont>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QLinearGradient>
#include <QPainterPath>
#include <QRadialGradient>
#include <cmath>

#include "ui/palette.h"

namespace artwork {
namespace {

using namespace ui::palette;

// --- Drawing helpers ----------------------------------------------------------------------

QPen outline(const QColor& color = kInk) {
    // Round joins and caps keep corners and line ends soft; the pen width is shared, so drawings
    // made with this pen match in weight.
    QPen pen(color, kLineWidth);
    pen.setJoinStyle(Qt::RoundJoin);
    pen.setCapStyle(Qt::RoundCap);
    return pen;
}

// A rectangle whose one-pixel outline falls on whole pixels.
QRectF onPixels(double left, double top, double width, double height) {
    // Half a pixel is added to the origin and a whole one taken from the size, because a pen
    // straddles its path. For example, (0, 0, 729, 33) becomes 0.5 to 728.5 across and 0.5 to 32.5
    // down, so the stroke stays inside the area asked for.
    return QRectF(left + 0.5, top + 0.5, width - 1, height - 1);
}

// Sizes are in pixels, not points, so the text does not depend on the screen's DPI and keeps its
// place among the hard-coded coordinates. The second family is the fallback for the first. Hinting
// is turned off so that letter shapes scale evenly with the device ratio.
QFont lettering(int pixelSize, bool italic = false) {
    QFont font;
    font.setFamilies({QStringLiteral("Liberation Sans"), QStringLiteral("DejaVu Sans")});
    font.setPixelSize(pixelSize);
    font.setBold(true);
    font.setItalic(italic);
    font.setHintingPreference(QFont::PreferNoHinting);
    return font;
}

// True when the caption is written in capitals only (a screen title).
bool inCapitals(const QString& caption) {
    // A caption without any letters, or an empty one, also counts as capitals, since upper-casing
    // leaves it unchanged.
    return caption == caption.toUpper();
}

// A cardboard box seen from the front and a little from above and the right: `front` is its
// front face, `depth` how far its top and side recede.
void cardboardBox(QPainter& painter, const QRectF& front, double depth) {
    // The shift from the front face to the back one. A depth of 16 moves 16 to the right and 9.6
    // up, so the box takes that much room beyond `front`, which the caller has to leave free.
    const QPointF back(depth, -depth * 0.6);
    QPainterPath top;
    top.moveTo(front.topLeft());
    top.lineTo(front.topLeft() + back);
    top.lineTo(front.topRight() + back);
    top.lineTo(front.topRight());
    top.closeSubpath();
    QPainterPath side;
    side.moveTo(front.topRight());
    side.lineTo(front.topRight() + back);
    side.lineTo(front.bottomRight() + back);
    side.lineTo(front.bottomRight());
    side.closeSubpath();
    painter.setPen(outline());
    painter.setBrush(kKraft);
    painter.drawRect(front);
    painter.setBrush(kKraftLight);
    painter.drawPath(top);
    painter.setBrush(kKraft.darker(125));
    painter.drawPath(side);
    // The tape across the lid and down the front.
    const double tape = std::max(3.0, front.width() / 8);
    // The tape is an eighth of the front's width but at least 3, so it stays visible on small
    // boxes. A front 64 wide gets a tape of 8, one 40 wide a tape of 5.
    const double middle = front.center().x();
    painter.setPen(Qt::NoPen);
    // Slightly transparent, so that the darker cardboard tints the tape.
    painter.setBrush(QColor(kKraftLight.red(), kKraftLight.green(), kKraftLight.blue(), 200));
    painter.drawRect(QRectF(middle - tape / 2, front.top() + 0.5, tape, front.height() / 3));
    QPainterPath lidTape;
    lidTape.moveTo(middle - tape / 2, front.top());
    lidTape.lineTo(middle - tape / 2 + back.x(), front.top() + back.y());
    lidTape.lineTo(middle + tape / 2 + back.x(), front.top() + back.y());
    lidTape.lineTo(middle + tape / 2, front.top());
    // The lid is already in the light colour, so its tape takes the darker one to stand out.
    painter.setBrush(kKraft);
    painter.drawPath(lidTape);
    // A "this side up" mark.
    painter.setPen(outline(kKraft.darker(160)));
    // The middle of the arrow's shaft, a quarter of the way across and 30 percent up from the
    // bottom. The shaft reaches `arrow` above and below it, and the two barbs start at its upper
    // end.
    const QPointF mark(front.left() + front.width() * 0.25, front.bottom() - front.height() * 0.3);
    const double arrow = std::max(2.0, front.height() / 8);
    painter.drawLine(mark + QPointF(0, arrow), mark - QPointF(0, arrow));
    painter.drawLine(mark - QPointF(0, arrow), mark + QPointF(-arrow * 0.6, -arrow * 0.3));
    painter.drawLine(mark - QPointF(0, arrow), mark + QPointF(arrow * 0.6, -arrow * 0.3));
}

// A gold coin seen from the front, with its rim.
void coin(QPainter& painter, const QPointF& centre, double radius) {
    // Leaves the painter without a brush and with a dark gold pen, so a caller that draws on
    // afterwards has to set its own.
    painter.setPen(outline());
    painter.setBrush(kGold);
    painter.drawEllipse(centre, radius, radius);
    painter.setPen(outline(kGold.darker(140)));
    painter.setBrush(Qt::NoBrush);
    painter.drawEllipse(centre, radius * 0.65, radius * 0.65);
}

// A stack of coins seen from the side: `count` discs standing on `bottom`.
void coinStack(QPainter& painter, const QPointF& bottom, double width, int count) {
    // Discs are drawn from the bottom up, so each one covers the upper face of the disc below and
    // only the top face stays whole. With a width of 26 the thickness is 5.2; five discs reach (5
    // + 1) * 5.2 = 31.2 above `bottom`, the extra step being the far half of the top ellipse.
    const double thickness = std::max(2.0, width / 5);
    for (int disc = 0; disc < count; ++disc) {
        // The ellipse is two thicknesses high. The side drawn under it takes only the lower half,
        // from the ellipse's middle to its lowest point.
        const QRectF rim(bottom.x() - width / 2, bottom.y() - (disc + 1) * thickness - thickness,
                         width, thickness * 2);
        painter.setPen(outline());
        painter.setBrush(kGold.darker(115));
        painter.drawRoundedRect(rim.adjusted(0, thickness, 0, 0), thickness / 2, thickness / 2);
        painter.setBrush(kGold);
        painter.drawEllipse(rim);
    }
}

// A sheet of paper with a folded top-right corner and ruled lines.
void sheet(QPainter& painter, const QRectF& bounds, double fold, int lines) {
    // With a fold of 0 the two points at the cut corner coincide, which gives a plain rectangle.
    // With 0 lines nothing is ruled, and callers use that to draw their own rows.
    QPainterPath page;
    page.moveTo(bounds.topLeft());
    page.lineTo(bounds.right() - fold, bounds.top());
    page.lineTo(bounds.right(), bounds.top() + fold);
    page.lineTo(bounds.bottomRight());
    page.lineTo(bounds.bottomLeft());
    page.closeSubpath();
    painter.setPen(outline());
    painter.setBrush(kPaper);
    painter.drawPath(page);
    if (fold > 0) {
        QPainterPath corner;
        corner.moveTo(bounds.right() - fold, bounds.top());
        corner.lineTo(bounds.right() - fold, bounds.top() + fold);
        corner.lineTo(bounds.right(), bounds.top() + fold);
        corner.closeSubpath();
        painter.setBrush(kSilver);
        painter.drawPath(corner);
    }
    // This pen is still set when the function returns, and the brush is then the paper or fold
    // colour. Some callers go on drawing with them, so a change here can recolour what they draw
    // next.
    painter.setPen(outline(kSteel));
    // Spreads the lines evenly below the fold, leaving 4 spare at the foot. A sheet 20 high with a
    // fold of 5 and 3 lines has a gap of (20 - 5 - 4) / 4 = 2.75.
    const double gap = (bounds.height() - fold - 4) / (lines + 1);
    for (int line = 1; line <= lines; ++line) {
        // Flooring and adding a half puts the line in the middle of a pixel row, so it stays
        // crisp. With the sheet's top at 62.5, a fold of 5 and a gap of 2.75, the lines fall on
        // 70.5, 73.5 and 75.5.
        const double y = std::floor(bounds.top() + fold + line * gap) + 0.5;
        painter.drawLine(QPointF(bounds.left() + 3, y), QPointF(bounds.right() - 3, y));
    }
}

// --- Main window --------------------------------------------------------------------------

// The emblem: a blue tile with three rising white bars and a gold arrow climbing over them.
void paintEmblem(QPainter& painter) {
    // Drawn on a 32 by 32 grid. Other drawings reuse it at other sizes by scaling the painter
    // first, so it must keep to these coordinates.
    QLinearGradient tile(0, 0, 0, 32);
    tile.setColorAt(0, kBlue);
    tile.setColorAt(1, kTitleBlue);
    painter.setPen(outline());
    painter.setBrush(tile);
    painter.drawRoundedRect(onPixels(1, 1, 30, 30), 6, 6);
    painter.setBrush(kPaper);
    const struct { double left, top; } bars[] = {{6, 19}, {13, 14}, {20, 9}};
    // The height is derived from the top so that the bars share one foot at 26: tops of 19, 14 and
    // 9 give heights of 7, 12 and 17. They are 6 wide and start 7 apart, which leaves one clear
    // pixel between them.
    for (const auto& bar : bars) painter.drawRect(onPixels(bar.left, bar.top, 6, 26 - bar.top));
    painter.setPen(outline(kPaper));
    painter.drawLine(QPointF(4, 25.5), QPointF(28, 25.5));
    QPainterPath arrow;
    arrow.moveTo(5, 17);
    arrow.lineTo(12, 10);
    arrow.lineTo(16, 13);
    // The shaft ends just inside the arrowhead's base, so the head, painted afterwards, hides its
    // round end.
    arrow.lineTo(23, 6);
    QPen climb(kGold, 2.5);
    climb.setCapStyle(Qt::RoundCap);
    climb.setJoinStyle(Qt::RoundJoin);
    painter.setPen(climb);
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(arrow);
    QPainterPath head;
    head.moveTo(27, 3);
    head.lineTo(26, 10);
    head.lineTo(20, 4);
    head.closeSubpath();
    painter.setPen(outline(kInk));
    painter.setBrush(kGold);
    painter.drawPath(head);
}

void paintMenuBar(QPainter& painter) {
    // The size must equal the one registered in kMenuBar, because the bands and end studs below
    // are placed by the same numbers.
    const QRectF bar = onPixels(0, 0, 729, 33);
    painter.setPen(outline(kTitleBlue));
    painter.setBrush(kScreen);
    painter.drawRoundedRect(bar, 16, 16);
    // A blue band along the foot of the bar and a light one along its top.
    painter.setPen(Qt::NoPen);
    painter.setBrush(kTitleBlue);
    // The bands run from 16 to 713, which leaves out the rounded corners of radius 16 at either
    // end; a longer band would stick out past the curve.
    painter.drawRect(QRectF(16, 27, 697, 3));
    painter.setBrush(kSky);
    painter.drawRect(QRectF(16, 3, 697, 2));
    for (double end : {8.0, 720.0}) {
        painter.setPen(outline());
        painter.setBrush(kGold);
        painter.drawEllipse(QPointF(end, 16.5), 3.5, 3.5);
    }
}

void paintSideColumn(QPainter& painter) {
    // The wash covers the whole 209 by 337 area, so this picture has an opaque background wherever
    // the two wash colours are opaque. The content is centred on x = 100 rather than on the middle
    // of the column.
    QLinearGradient wash(0, 0, 0, 337);
    wash.setColorAt(0, kMist);
    wash.setColorAt(1, kSky);
    painter.fillRect(QRectF(0, 0, 209, 337), wash);
    painter.setPen(outline(kTitleBlue));
    painter.drawLine(QPointF(0, 0.5), QPointF(209, 0.5));

    // The emblem, twice its size, under the product name.
    painter.save();
    // Scaled by two, the emblem fills 68 to 132 across and 14 to 78 down, centred on x = 100 like
    // the text below it, which starts at 82. The save and restore keep the scaling from reaching
    // the text.
    painter.translate(68, 14);
    painter.scale(2, 2);
    paintEmblem(painter);
    painter.restore();
    painter.setPen(kInk);
    painter.setFont(lettering(24, true));
    painter.drawText(QRectF(0, 82, 200, 30), Qt::AlignCenter, QStringLiteral("QUORVANE"));
    painter.setPen(kTitleBlue);
    painter.setFont(lettering(11));
    painter.drawText(QRectF(0, 110, 200, 16), Qt::AlignCenter,
                     QString::fromUtf8("Contabilidade e Estoque"));

    // An open ledger with its columns of figures, a coin stack and a pen.
    QPainterPath leftPage;
    // Only the left page is written out. Its right edge on x = 100 is the spine, about which the
    // page is mirrored.
    leftPage.moveTo(100, 158);
    leftPage.cubicTo(80, 150, 55, 150, 30, 156);
    leftPage.lineTo(30, 226);
    leftPage.cubicTo(55, 220, 80, 220, 100, 228);
    leftPage.closeSubpath();
    QTransform mirror;
    // The scaling acts on a point before the translation, so x becomes 200 - x: the outer edge at
    // 30 lands on 170, and the spine at 100 stays where it is.
    mirror.translate(200, 0);
    mirror.scale(-1, 1);
    const QPainterPath rightPage = mirror.map(leftPage);
    painter.setPen(outline());
    painter.setBrush(kTitleBlue);
    // The cover is painted before the pages and is a little larger, so only its rim shows around
    // them.
    painter.drawRoundedRect(QRectF(24.5, 160.5, 151, 73), 4, 4);
    painter.setBrush(kPaper);
    painter.drawPath(leftPage);
    painter.drawPath(rightPage);
    painter.setPen(outline(kSky));
    for (int line = 0; line < 6; ++line) {
        // Six rows from 166.5 to 211.5. The ends near the spine lie one unit lower, following the
        // dip of the pages.
        const double y = 166.5 + line * 9;
        painter.drawLine(QPointF(38, y), QPointF(92, y + 1));
        painter.drawLine(QPointF(108, y + 1), QPointF(162, y));
    }
    painter.setPen(outline(kRed));
    // Both red rules stand 48 in from the left edge of their own page (30 + 48 and 100 + 48), so
    // they are not mirror images of each other.
    painter.drawLine(QPointF(78, 160), QPointF(78, 222));
    painter.drawLine(QPointF(148, 160), QPointF(148, 222));
    coinStack(painter, QPointF(160, 262), 26, 5);
    coinStack(painter, QPointF(132, 266), 26, 3);
    coin(painter, QPointF(48, 254), 11);

    // A pen lying across the ledger.
    painter.save();
    // The pen is drawn along the x axis around its own origin and then placed. A negative angle
    // turns it anticlockwise, so the nib on the positive side points up and to the right.
    painter.translate(120, 200);
    painter.rotate(-35);
    painter.setPen(outline());
    painter.setBrush(kInk);
    painter.drawRoundedRect(QRectF(-30, -3, 48, 6), 2, 2);
    painter.setBrush(kGold);
    painter.drawRect(QRectF(10, -3, 4, 6));
    QPainterPath nib;
    nib.moveTo(18, -3);
    nib.lineTo(27, 0);
    nib.lineTo(18, 3);
    nib.closeSubpath();
    painter.setBrush(kSilver);
    painter.drawPath(nib);
    painter.restore();

    // A wave along the foot of the picture.
    QPainterPath wave;
    wave.moveTo(0, 300);
    wave.cubicTo(60, 280, 130, 320, 209, 296);
    wave.lineTo(209, 337);
    wave.lineTo(0, 337);
    wave.closeSubpath();
    painter.setPen(outline(kTitleBlue));
    // Mostly transparent, so the background wash shows through the wave.
    painter.setBrush(QColor(kBlue.red(), kBlue.green(), kBlue.blue(), 70));
    painter.drawPath(wave);
}

void paintBrandStrip(QPainter& painter) {
    painter.save();
    // At half size the emblem takes 44 to 60 across and 8 to 24 down, just before the name that
    // begins at 64.
    painter.translate(44, 8);
    painter.scale(0.5, 0.5);
    paintEmblem(painter);
    painter.restore();
    painter.setPen(kInk);
    painter.setFont(lettering(20, true));
    painter.drawText(QRectF(64, 0, 140, 33), Qt::AlignVCenter | Qt::AlignLeft,
                     QStringLiteral("QUORVANE"));
    // The fade is laid out in the strip's coordinates, not along a single line, so the three lines
    // below share it. The full colour holds from about 35 to 254; the short line starting at 4
    // therefore grows stronger towards its right end, and the one ending at 285 dies away.
    QLinearGradient fade(0, 0, 289, 0);
    fade.setColorAt(0, QColor(kTitleBlue.red(), kTitleBlue.green(), kTitleBlue.blue(), 0));
    fade.setColorAt(0.12, kTitleBlue);
    fade.setColorAt(0.88, kTitleBlue);
    fade.setColorAt(1, QColor(kTitleBlue.red(), kTitleBlue.green(), kTitleBlue.blue(), 0));
    painter.setPen(QPen(QBrush(fade), kLineWidth));
    painter.drawLine(QPointF(0, 27.5), QPointF(289, 27.5));
    painter.drawLine(QPointF(4, 16.5), QPointF(38, 16.5));
    painter.drawLine(QPointF(206, 16.5), QPointF(285, 16.5));
}

void paintCalculatorIcon(QPainter& painter) {
    painter.setPen(outline());
    painter.setBrush(kSteel);
    painter.drawRoundedRect(onPixels(10, 2, 21, 29), 3, 3);
    painter.setBrush(kMist);
    painter.drawRect(onPixels(13, 5, 15, 7));
    painter.setPen(kInk);
    painter.setFont(lettering(7));
    painter.drawText(QRectF(13, 5, 14, 7), Qt::AlignRight | Qt::AlignVCenter,
                     QStringLiteral("123"));
    painter.setPen(Qt::NoPen);
    for (int row = 0; row < 4; ++row) {
        for (int column = 0; column < 4; ++column) {
            const bool equals = row == 3 && column == 3;
            painter.setBrush(equals ? kRed : kPaper);
            // Keys are 3 wide on a pitch of 4, so four of them span 13 to 28, the same as the
            // display above. Without a pen they fill whole pixels and keep a clear one between
            // them.
            painter.drawRect(QRectF(13 + column * 4, 14 + row * 4, 3, 3));
        }
    }
}

void paintExitIcon(QPainter& painter) {
    // A door ajar with a red arrow leaving through it.
    painter.setPen(outline());
    painter.setBrush(kSilver);
    // The frame and the door share the left edge at 8.5, which acts as the hinge.
    painter.drawRect(onPixels(8, 3, 18, 28));
    QPainterPath door;
    door.moveTo(8.5, 3.5);
    // The free edge runs from 6.5 to 28.5 while the hinge edge runs from 3.5 to 30.5; the shorter
    // side is what makes the door look turned away.
    door.lineTo(19.5, 6.5);
    door.lineTo(19.5, 33.5 - 5);
    door.lineTo(8.5, 30.5);
    door.closeSubpath();
    painter.setBrush(kKraft);
    painter.drawPath(door);
    painter.setBrush(kGold);
    painter.drawEllipse(QPointF(17, 18), 1.2, 1.2);
    QPainterPath arrow;
    arrow.moveTo(20, 15);
    arrow.lineTo(30, 15);
    arrow.lineTo(30, 11);
    arrow.lineTo(37, 17.5);
    arrow.lineTo(30, 24);
    arrow.lineTo(30, 20);
    arrow.lineTo(20, 20);
    arrow.closeSubpath();
    painter.setBrush(kRed);
    // Painted last, so the arrow crosses over both the door and the right side of the frame.
    painter.drawPath(arrow);
}

void paintProgressBlock(QPainter& painter) {
    QLinearGradient fill(0, 2, 0, 15);
    fill.setColorAt(0, kBlue);
    fill.setColorAt(1, kTitleBlue);
    painter.setPen(outline());
    painter.setBrush(fill);
    // The block covers 1 to 23 by 1 to 16 inside a 25 by 17 picture; the rest stays transparent as
    // a margin around it.
    painter.drawRoundedRect(onPixels(1, 1, 22, 15), 2, 2);
    painter.setPen(outline(kSky));
    painter.drawLine(QPointF(4, 3.5), QPointF(20, 3.5));
}

// --- Welcome screen -----------------------------------------------------------------------

void paintRuleStrip(QPainter& painter) {
    const auto faded = [](const QColor& color) {
        // The gradient spans the full 477 of the strip, so a pen made here fades only at the
        // strip's outer ends. The left line is solid from about 119 to its inner end at 202, where
        // it stops short for the ornament.
        QLinearGradient fade(0, 0, 477, 0);
        fade.setColorAt(0, QColor(color.red(), color.green(), color.blue(), 0));
        fade.setColorAt(0.25, color);
        fade.setColorAt(0.75, color);
        fade.setColorAt(1, QColor(color.red(), color.green(), color.blue(), 0));
        return QPen(QBrush(fade), kLineWidth);
    };
    // Two lines, broken in the middle for the ornament; the rest stays clear, so that a banner
    // behind the strip shows through.
    for (const auto& [from, to] : {std::pair{0.0, 202.0}, std::pair{275.0, 477.0}}) {
        painter.setPen(faded(kTitleBlue));
        painter.drawLine(QPointF(from, 14.5), QPointF(to, 14.5));
        painter.setPen(faded(kSky));
        painter.drawLine(QPointF(from, 18.5), QPointF(to, 18.5));
    }
    // A gold lozenge in the middle between two smaller ones.
    const auto lozenge = [&](double centre, double half) {
        QPainterPath shape;
        shape.moveTo(centre, 16.5 - half);
        // A lozenge is 1.6 times as wide as it is high. The large one reaches 11.2 to either side
        // of 238.5 and the small ones 5.6, so together they span about 209 to 268 and stay within
        // the gap between 202 and 275.
        shape.lineTo(centre + half * 1.6, 16.5);
        shape.lineTo(centre, 16.5 + half);
        shape.lineTo(centre - half * 1.6, 16.5);
        shape.closeSubpath();
        painter.setPen(outline());
        painter.setBrush(kGold);
        painter.drawPath(shape);
    };
    lozenge(238.5, 7);
    lozenge(214.5, 3.5);
    lozenge(262.5, 3.5);
}

void paintCreditBullet(QPainter& painter) {
    // A blue arrowhead pointing at the credit, with a gold spark behind it.
    QPainterPath head;
    head.moveTo(9.5, 1.5);
    head.lineTo(22.5, 6.5);
    head.lineTo(9.5, 11.5);
    // This point lies inside the back edge and gives the arrowhead its notch.
    head.lineTo(12.5, 6.5);
    head.closeSubpath();
    painter.setPen(outline());
    painter.setBrush(kTitleBlue);
    painter.drawPath(head);
    painter.setBrush(kGold);
    painter.drawEllipse(QPointF(5, 6.5), 2.5, 2.5);
}

// --- Titles and buttons -------------------------------------------------------------------

void paintFramedTitle(QPainter& painter, QSizeF size, const QString& caption) {
    // Draws the double frame first and then the caption, whose size is found by trial. The inner
    // frame is 3 in from the outer one, with a radius smaller by 2 so that the curves look
    // parallel.
    QLinearGradient fill(0, 0, 0, size.height());
    fill.setColorAt(0, kPaper);
    fill.setColorAt(1, kSky);
    // A third of the height, but no more than 10: a frame 39 high gets 10, one 25 high about 8.3.
    const double radius = std::min(10.0, size.height() / 3);
    painter.setPen(outline(kTitleBlue));
    painter.setBrush(fill);
    painter.drawRoundedRect(onPixels(0, 0, size.width(), size.height()), radius, radius);
    painter.setBrush(Qt::NoBrush);
    painter.drawRoundedRect(onPixels(3, 3, size.width() - 6, size.height() - 6), radius - 2,
                            radius - 2);
    // The largest lettering up to half the frame's height that fits between its sides.
    QFont font;
    // Starts from half the height, capped at 20, and goes down to 7. A frame 39 high starts at 19.
    // If the caption is too wide even at 7, that size is used all the same. The height has to be
    // at least 14 for the loop to choose a font at all.
    for (int pixels = std::min(20, static_cast<int>(size.height() / 2)); pixels > 6; --pixels) {
        font = lettering(pixels);
        // The spacing grows with the letters and must be set before measuring, since it is part of
        // the advance. The limit of 16 below leaves 8 on either side, clear of the inner frame.
        font.setLetterSpacing(QFont::AbsoluteSpacing, pixels / 12.0);
        if (QFontMetricsF(font).horizontalAdvance(caption) <= size.width() - 16) break;
    }
    painter.setFont(font);
    painter.setPen(kInk);
    painter.drawText(QRectF(QPointF(0, 0), size), Qt::AlignCenter, caption);
}

void paintUnderlinedHeading(QPainter& painter, QSizeF size, const QString& caption) {
    // The caption rests on a rule along the foot, so a heading placed partly above its page
    // keeps what matters.
    painter.setPen(kTitleBlue);
    painter.setFont(lettering(17, true));
    // Unlike the framed title, this one keeps a fixed letter size and does not measure the
    // caption, so the caller must pass a width that suits the text.
    painter.drawText(QRectF(6, 0, size.width() - 6, size.height() - 4),
                     Qt::AlignLeft | Qt::AlignBottom, caption);
    QLinearGradient fade(0, 0, size.width(), 0);
    fade.setColorAt(0, kTitleBlue);
    fade.setColorAt(0.7, kTitleBlue);
    fade.setColorAt(1, QColor(kTitleBlue.red(), kTitleBlue.green(), kTitleBlue.blue(), 0));
    painter.setPen(QPen(QBrush(fade), kLineWidth));
    // The rule and the gold tab are placed from the bottom edge. For a height of 25 the rule lies
    // at 22.5, the tab covers 23 to 25, and the text box ends at 21.
    painter.drawLine(QPointF(0, size.height() - 2.5), QPointF(size.width(), size.height() - 2.5));
    painter.setPen(Qt::NoPen);
    painter.setBrush(kGold);
    painter.drawRect(QRectF(0, size.height() - 2, 40, 2));
}

void paintRoundButton(QPainter& painter, QSizeF size, const QString& caption) {
    const QRectF pill = onPixels(0, 0, size.width(), size.height());
    // Half the outline's height makes the ends full semicircles: a button 33 high has an outline
    // 32 high and a radius of 16.
    const double radius = pill.height() / 2;
    QLinearGradient fill(0, 0, 0, size.height());
    fill.setColorAt(0, kBlue);
    fill.setColorAt(0.55, kTitleBlue);
    fill.setColorAt(1, kInk);
    painter.setPen(outline());
    painter.setBrush(fill);
    painter.drawRoundedRect(pill, radius, radius);
    // A light sheen over the upper half.
    QLinearGradient sheen(0, 1, 0, size.height() / 2);
    sheen.setColorAt(0, QColor(255, 255, 255, 110));
    sheen.setColorAt(1, QColor(255, 255, 255, 0));
    painter.setPen(Qt::NoPen);
    painter.setBrush(sheen);
    painter.drawRoundedRect(QRectF(radius / 2, 2, size.width() - radius, size.height() / 2 - 1),
                            radius / 2, radius / 2);
    QFont font = lettering(14);
    font.setLetterSpacing(QFont::AbsoluteSpacing, 1.5);
    painter.setFont(font);
    painter.setPen(kPaper);
    painter.drawText(QRectF(QPointF(0, 0), size), Qt::AlignCenter, caption);
}

// --- Decorative drawings ------------------------------------------------------------------

void paintRunningManWithBox(QPainter& painter) {
    // Everything stands above row 129: the box that shows the drawing cuts the rows below.
    painter.setPen(Qt::NoPen);
    // The translucent shadow comes first, so the figure stands on top of it.
    painter.setBrush(QColor(kSteel.red(), kSteel.green(), kSteel.blue(), 70));
    painter.drawEllipse(QRectF(44, 116, 120, 10));
    painter.setPen(outline(kSky));
    for (const double y : {52.0, 64.0, 76.0, 88.0})
        painter.drawLine(QPointF(10 + (y - 52) / 3, y + 0.5), QPointF(44 + (y - 52) / 4, y + 0.5));

    // Strokes the same path twice: once in ink, wider by a line width on either side, and then in
    // the colour, which leaves an even outline around the whole limb. The list must hold at least
    // one point, as the first is read without a check. It leaves a thick coloured pen and no
    // brush, which is why an outline pen and a brush are set again before the next filled shape.
    const auto limb = [&](const QColor& color, double width, std::initializer_list<QPointF> at) {
        QPainterPath path;
        auto point = at.begin();
        path.moveTo(*point);
        for (++point; point != at.end(); ++point) path.lineTo(*point);
        QPen ink(kInk, width + 2 * kLineWidth, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
        painter.setPen(ink);
        painter.setBrush(Qt::NoBrush);
        painter.drawPath(path);
        painter.setPen(QPen(color, width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        painter.drawPath(path);
    };
    // Back leg and arm first, the box, then the body and the front limbs over them.
    limb(kTitleBlue.darker(130), 9, {{86, 76}, {66, 90}, {46, 92}});
    painter.setPen(outline());
    painter.setBrush(kInk);
    painter.drawRoundedRect(QRectF(34, 88, 16, 8), 3, 3);
    limb(kRed.darker(130), 6, {{100, 42}, {118, 52}, {128, 42}});

    // Painted between the two arms: the box hides the end of the back arm, while the front hand
    // comes later and lies over the box's left edge at 116.5.
    cardboardBox(painter, QRectF(116.5, 18.5, 64, 52), 16);

    limb(kTitleBlue, 9, {{88, 76}, {108, 94}, {104, 116}});
    painter.setPen(outline());
    painter.setBrush(kInk);
    painter.drawRoundedRect(QRectF(100, 111, 20, 8), 3, 3);

    QPainterPath torso;
    torso.moveTo(82, 80);
    torso.lineTo(92, 40);
    torso.quadTo(100, 34, 108, 40);
    torso.lineTo(98, 82);
    torso.closeSubpath();
    painter.setPen(outline());
    painter.setBrush(kRed);
    painter.drawPath(torso);
    painter.setBrush(kTitleBlue);
    // The belt covers the lower part of the torso and the upper ends of both legs, which start at
    // y = 76.
    painter.drawRect(QRectF(81.5, 74.5, 17, 8));

    painter.setBrush(kSkin);
    painter.drawEllipse(QPointF(104, 26), 10, 11);
    QPainterPath hair;
    hair.moveTo(94, 24);
    hair.quadTo(96, 12, 108, 15);
    hair.quadTo(114, 18, 113, 22);
    hair.quadTo(104, 18, 94, 24);
    painter.setBrush(kInk);
    painter.drawPath(hair);
    painter.drawEllipse(QPointF(109, 25), 1.2, 1.5);
    painter.setPen(outline());
    // Arc angles are in sixteenths of a degree and run anticlockwise from three o'clock. From 200
    // through 120 degrees is the lower part of the ellipse, a smile.
    painter.drawArc(QRectF(103, 27, 9, 6), 200 * 16, 120 * 16);

    limb(kRed, 6, {{100, 46}, {114, 62}, {122, 60}});
    painter.setPen(outline());
    painter.setBrush(kSkin);
    painter.drawEllipse(QPointF(124, 59), 4, 4);
}

void paintMoneyBag(QPainter& painter) {
    QPainterPath bag;
    bag.moveTo(28, 22);
    bag.cubicTo(8, 34, 6, 66, 22, 68);
    bag.lineTo(50, 68);
    bag.cubicTo(66, 66, 64, 34, 44, 22);
    bag.closeSubpath();
    // The light centre sits above and to the left of the bag's middle, which makes it look round.
    QRadialGradient fill(QPointF(30, 40), 36);
    fill.setColorAt(0, kKraftLight);
    fill.setColorAt(1, kKraft);
    painter.setPen(outline());
    painter.setBrush(fill);
    painter.drawPath(bag);
    QPainterPath neck;
    neck.moveTo(28, 22);
    // The neck starts and ends on the points where the bag closes, (28, 22) and (44, 22). The red
    // tie, from 19.5 to 24.5, is painted afterwards and hides that seam.
    neck.cubicTo(22, 14, 24, 6, 30, 10);
    neck.lineTo(36, 5);
    neck.lineTo(42, 10);
    neck.cubicTo(48, 6, 50, 14, 44, 22);
    neck.closeSubpath();
    painter.setBrush(kKraftLight);
    painter.drawPath(neck);
    painter.setBrush(kRed);
    painter.drawRoundedRect(QRectF(25.5, 19.5, 21, 5), 2, 2);
    painter.setPen(kInk);
    painter.setFont(lettering(18));
    painter.drawText(QRectF(12, 32, 48, 30), Qt::AlignCenter, QStringLiteral("R$"));
    coinStack(painter, QPointF(60, 71), 16, 3);
    coin(painter, QPointF(9, 63), 7);
}

void paintRegistrationDrawing(QPainter& painter) {
    // A clipboard with a supplier's form being filled in, and the goods it is for.
    cardboardBox(painter, QRectF(92.5, 72.5, 40, 32), 10);
    painter.setPen(outline());
    painter.setBrush(kKraft.darker(115));
    painter.drawRoundedRect(onPixels(16, 8, 72, 100), 4, 4);
    // Called without a fold or lines, because the form's rows are drawn below with their own check
    // boxes.
    sheet(painter, onPixels(22, 16, 60, 86), 0, 0);
    painter.setBrush(kSilver);
    // No pen is set here, so the clip is outlined with the one sheet() left behind. It is centred
    // on x = 52, like the board.
    painter.drawRoundedRect(onPixels(38, 3, 28, 12), 3, 3);
    painter.setBrush(kSteel);
    painter.drawEllipse(QPointF(52, 6.5), 2, 2);
    for (int row = 0; row < 5; ++row) {
        const double y = 28.5 + row * 14;
        painter.setPen(outline());
        painter.setBrush(kPaper);
        painter.drawRect(QRectF(27.5, y - 4, 7, 7));
        painter.setPen(outline(kSteel));
        painter.drawLine(QPointF(39, y + 2), QPointF(76, y + 2));
        if (row < 3) {
            painter.setPen(QPen(kGreen, 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
            // The last point lies above and to the right of the check box, so the tick sticks out
            // of its corner.
            painter.drawPolyline(QPolygonF{{28.5, y - 0.5}, {31, y + 2}, {35.5, y - 5}});
        }
    }
    // A pencil writing on the fourth line.
    painter.save();
    // The pencil is drawn along the x axis with its point on the negative side. Turned by -50
    // degrees, the point at -9 lands near (78, 79) and the red end rises to the upper right.
    painter.translate(84, 72);
    painter.rotate(-50);
    painter.setPen(outline());
    painter.setBrush(kGold);
    painter.drawRect(QRectF(0, -3.5, 34, 7));
    painter.setBrush(kRed);
    painter.drawRoundedRect(QRectF(34, -3.5, 6, 7), 1.5, 1.5);
    QPainterPath tip;
    tip.moveTo(0, -3.5);
    tip.lineTo(-9, 0);
    tip.lineTo(0, 3.5);
    tip.closeSubpath();
    painter.setBrush(kKraftLight);
    painter.drawPath(tip);
    painter.setBrush(kInk);
    painter.drawEllipse(QPointF(-7.5, 0), 1.2, 1.2);
    painter.restore();
}

void paintAcquisitionDrawing(QPainter& painter) {
    // Boxes of goods on a hand truck, the invoice taped to the top one.
    painter.setPen(QPen(kInk, 5 + 2 * kLineWidth, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.setBrush(Qt::NoBrush);
    QPainterPath frame;
    frame.moveTo(8, 14);
    frame.quadTo(14, 8, 18, 18);
    frame.lineTo(18, 180);
    frame.lineTo(88, 180);
    painter.drawPath(frame);
    painter.setPen(QPen(kRed, 5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    // The same path is stroked again with a thinner pen, so the ink from the first pass remains as
    // an outline.
    painter.drawPath(frame);

    // The stack is painted from the bottom up. A box stands at the back edge of the lid below, so
    // the lids stay visible: the lowest lid ends at 134.5 - 0.6 * 12 = 127.3, and the next front
    // reaches down to 127.5. Changing a depth or a height means moving the boxes above as well.
    cardboardBox(painter, QRectF(22.5, 134.5, 60, 43), 12);
    cardboardBox(painter, QRectF(24.5, 93.5, 54, 34), 11);
    cardboardBox(painter, QRectF(26.5, 58.5, 48, 28), 10);
    // The invoice lies within the front of the top box, so it has to be drawn after that box.
    sheet(painter, QRectF(34.5, 62.5, 24, 20), 5, 3);

    painter.setPen(outline());
    painter.setBrush(kInk);
    painter.drawEllipse(QPointF(24, 187), 12, 12);
    painter.setBrush(kSilver);
    painter.drawEllipse(QPointF(24, 187), 4.5, 4.5);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(kSteel.red(), kSteel.green(), kSteel.blue(), 70));
    // The shadow is translucent and painted last, so it also darkens the foot of the wheel.
    painter.drawEllipse(QRectF(30, 193, 70, 6));
}

// --- Glyphs -------------------------------------------------------------------------------

void paintMagnifier(QPainter& painter, bool plus) {
    painter.setPen(QPen(kInk, 3, Qt::SolidLine, Qt::RoundCap));
    // The handle comes before the lens, which covers its inner round end.
    painter.drawLine(QPointF(11, 11), QPointF(14.5, 14.5));
    painter.setPen(outline());
    painter.setBrush(kMist);
    painter.drawEllipse(QPointF(7, 7), 5.5, 5.5);
    painter.setPen(Qt::NoPen);
    painter.setBrush(kRed);
    painter.drawRect(QRectF(4, 6, 6, 2));
    // The upright bar crosses the other one at (7, 7), the centre of the lens. Without it the sign
    // is a minus.
    if (plus) painter.drawRect(QRectF(6, 4, 2, 6));
}

void paintCalculatorGlyph(QPainter& painter) {
    painter.setPen(outline());
    painter.setBrush(kSteel);
    painter.drawRoundedRect(onPixels(2, 0, 12, 16), 1.5, 1.5);
    painter.setBrush(kMist);
    painter.drawRect(onPixels(4, 2, 8, 4));
    painter.setPen(Qt::NoPen);
    for (int row = 0; row < 3; ++row) {
        for (int column = 0; column < 3; ++column) {
            painter.setBrush(row == 2 && column == 2 ? kRed : kPaper);
            // Keys are 2 wide on a pitch of 3, so three of them span 4 to 12, exactly the width of
            // the display.
            painter.drawRect(QRectF(4 + column * 3, 7 + row * 3, 2, 2));
        }
    }
}

void paintHandWriting(QPainter& painter) {
    sheet(painter, onPixels(1, 1, 10, 14), 0, 0);
    painter.setPen(outline(kSteel));
    for (const double y : {4.5, 7.5, 10.5}) painter.drawLine(QPointF(3, y), QPointF(8, y));
    // The pencil from the hand to the last line.
    painter.setPen(QPen(kInk, 3, Qt::SolidLine, Qt::RoundCap));
    painter.drawLine(QPointF(7, 12), QPointF(13, 4));
    painter.setPen(QPen(kGold, 1.5, Qt::SolidLine, Qt::RoundCap));
    // The gold line is thinner and shorter than the ink one beneath it, which leaves a dark
    // outline and dark tips at both ends.
    painter.drawLine(QPointF(8, 10.7), QPointF(12.6, 4.6));
    painter.setPen(outline());
    painter.setBrush(kSkin);
    painter.drawEllipse(QPointF(11.5, 11.5), 3.5, 3);
}

void paintSheetIntoTray(QPainter& painter) {
    sheet(painter, onPixels(4, 0, 8, 9), 0, 0);
    painter.setPen(outline());
    painter.setBrush(kSky);
    QPainterPath tray;
    tray.moveTo(0.5, 9.5);
    tray.lineTo(4.5, 9.5);
    tray.lineTo(5.5, 11.5);
    tray.lineTo(10.5, 11.5);
    tray.lineTo(11.5, 9.5);
    tray.lineTo(15.5, 9.5);
    tray.lineTo(15.5, 15.5);
    tray.lineTo(0.5, 15.5);
    tray.closeSubpath();
    // The rim dips to 11.5 in the middle. The arrow, painted last, ends at 10.5 within that dip,
    // so it seems to enter the tray.
    painter.drawPath(tray);
    QPainterPath arrow;
    arrow.moveTo(7, 1);
    arrow.lineTo(9, 1);
    arrow.lineTo(9, 6);
    arrow.lineTo(11.5, 6);
    arrow.lineTo(8, 10.5);
    arrow.lineTo(4.5, 6);
    arrow.lineTo(7, 6);
    arrow.closeSubpath();
    painter.setPen(Qt::NoPen);
    painter.setBrush(kRed);
    painter.drawPath(arrow);
}

void paintBarChart(QPainter& painter) {
    painter.setPen(outline());
    painter.drawLine(QPointF(0.5, 1), QPointF(0.5, 15.5));
    painter.drawLine(QPointF(0.5, 15.5), QPointF(16, 15.5));
    const struct {
        double left, top;
        const QColor& color;
    } bars[] = {{2, 8, kRed}, {7, 3, kGold}, {12, 6, kBlue}};
    for (const auto& bar : bars) {
        painter.setBrush(bar.color);
        // The height is again derived from the top, so the bars' lower outlines fall on 15.5,
        // right on the horizontal axis.
        painter.drawRect(onPixels(bar.left, bar.top, 4, 16 - bar.top));
    }
}

void paintSheetStack(QPainter& painter) {
    painter.setPen(outline(kBlue));
    painter.setBrush(kPaper);
    // Painted from back to front: a sheet lies 2 further right and 2 higher than the one before
    // and covers most of it.
    for (const double offset : {0.0, 2.0, 4.0})
        painter.drawRect(onPixels(offset, 4 - offset, 11, 12));
    painter.setPen(outline(kSky));
    for (const double y : {6.5, 8.5, 10.5, 12.5}) painter.drawLine(QPointF(6, y), QPointF(13, y));
}

void paintSheetWithRays(QPainter& painter) {
    sheet(painter, onPixels(5, 3, 11, 13), 4, 0);
    painter.setPen(outline(kSteel));
    for (const double y : {9.5, 11.5, 13.5}) painter.drawLine(QPointF(7, y), QPointF(13, y));
    QPen ray(kGold, 1.5, Qt::SolidLine, Qt::RoundCap);
    painter.setPen(ray);
    const QPointF centre(4, 4);
    // Rays go only left, down and to the diagonals between or beside them; the directions right,
    // up and upper right are left out. They are painted over the sheet, and the sun's disc
    // afterwards covers their inner ends.
    for (const double degrees : {180.0, 225.0, 270.0, 135.0, 315.0}) {
        const double radians = degrees * M_PI / 180;
        // The sine is negated because y grows downwards on the painter, so that angles run
        // anticlockwise. 270 degrees gives (0, 1), a ray from (4, 5.5) down to (4, 7.8).
        const QPointF direction(std::cos(radians), -std::sin(radians));
        painter.drawLine(centre + direction * 1.5, centre + direction * 3.8);
    }
    painter.setPen(outline(kGold.darker(130)));
    painter.setBrush(kGold);
    painter.drawEllipse(centre, 1.5, 1.5);
}

// --- Fixed drawings -----------------------------------------------------------------------

Drawing drawingOf(int width, int height, void (*paint)(QPainter&)) {
    // The size is the logical area the paint function was written for; nothing checks that its
    // coordinates fit, and whatever falls outside is cut off by the pixmap.
    return Drawing{QSize(width, height), paint};
}

Drawing glyph(void (*paint)(QPainter&)) {
    return drawingOf(16, 16, paint);
}

Drawing magnifier(bool plus) {
    return Drawing{QSize(16, 16), [plus](QPainter& painter) { paintMagnifier(painter, plus); }};
}

// The caption and size are captured by value, as the drawing may be painted long after this call
// returns. The caption's spelling picks the style: "ESTOQUES" gets the frame, "Cadastro" the
// underline.
Drawing headingDrawing(int width, int height, const QString& caption) {
    return Drawing{QSize(width, height),
                   [caption, size = QSizeF(width, height)](QPainter& painter) {
                       if (inCapitals(caption))
                           paintFramedTitle(painter, size, caption);
                       else
                           paintUnderlinedHeading(painter, size, caption);
                   }};
}

Drawing roundButtonDrawing(int width, int height, const QString& caption) {
    return Drawing{QSize(width, height),
                   [caption, size = QSizeF(width, height)](QPainter& painter) {
                       paintRoundButton(painter, size, caption);
                   }};
}

// These constants hold only a size and a function, so they can be built before the application
// object exists. Pixmaps need that object, and none is made until render() runs.
const Drawing kMenuBar = drawingOf(729, 33, paintMenuBar);
const Drawing kSideColumn = drawingOf(209, 337, paintSideColumn);
const Drawing kBrandStrip = drawingOf(289, 33, paintBrandStrip);
const Drawing kCalculatorIcon = drawingOf(41, 33, paintCalculatorIcon);
const Drawing kExitIcon = drawingOf(41, 33, paintExitIcon);
const Drawing kProgressBlock = drawingOf(25, 17, paintProgressBlock);
const Drawing kRuleStrip = drawingOf(477, 33, paintRuleStrip);
const Drawing kCreditBullet = drawingOf(25, 13, paintCreditBullet);
const Drawing kRunningManWithBox = drawingOf(208, 146, paintRunningManWithBox);
const Drawing kMoneyBag = drawingOf(73, 73, paintMoneyBag);
const Drawing kRegistrationDrawing = drawingOf(145, 113, paintRegistrationDrawing);
const Drawing kAcquisitionDrawing = drawingOf(105, 201, paintAcquisitionDrawing);

QPixmap onScreen(const Drawing& drawing) {
    return render(drawing, screenRatio());
}

}  // namespace

QPixmap render(const Drawing& drawing, qreal ratio) {
    // The scaled size is rounded to whole pixels: 25 by 17 at a ratio of 1.5 gives 38 by 26.
    QPixmap pixmap(drawing.size * ratio);
    // Must come before the painter is opened, so that paint functions can go on using logical
    // coordinates at any ratio.
    pixmap.setDevicePixelRatio(ratio);
    // A new pixmap has undefined contents, and most drawings leave parts of their area unpainted.
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    drawing.paint(painter);
    return pixmap;
}

qreal screenRatio() {
    const auto* application = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
    // The cast gives null both when there is no application object and when it is one without a
    // GUI; 1.0 is used then. With several screens Qt reports the highest ratio, so pictures stay
    // sharp on the densest one.
    return application ? application->devicePixelRatio() : 1.0;
}

std::vector<CatalogueEntry> catalogue() {
    // Hands out drawings rather than pixmaps, so the caller chooses the ratio for render(). The
    // headings and the button are samples with sizes of their own; a new fixed picture has to be
    // added here by hand to be listed.
    return {
        {QStringLiteral("window icon"), windowIconDrawing()},
        {QStringLiteral("menu bar"), kMenuBar},
        {QStringLiteral("left column"), kSideColumn},
        {QStringLiteral("brand strip"), kBrandStrip},
        {QStringLiteral("calculator icon"), kCalculatorIcon},
        {QStringLiteral("exit icon"), kExitIcon},
        {QStringLiteral("progress block"), kProgressBlock},
        {QStringLiteral("rule strip"), kRuleStrip},
        {QStringLiteral("credit bullet"), kCreditBullet},
        {QStringLiteral("Cadastro"), headingDrawing(145, 25, QStringLiteral("Cadastro"))},
        {QString::fromUtf8("Aquisição de Mercadorias"),
         headingDrawing(289, 33, QString::fromUtf8("Aquisição de Mercadorias"))},
        {QString::fromUtf8("PREÇO DE VENDA"),
         headingDrawing(207, 39, QString::fromUtf8("PREÇO DE VENDA"))},
        {QStringLiteral("ESTOQUES"), headingDrawing(207, 39, QStringLiteral("ESTOQUES"))},
        {QString::fromUtf8("RELATÓRIOS"), headingDrawing(207, 39, QString::fromUtf8("RELATÓRIOS"))},
        {QStringLiteral("GRAVAR"), roundButtonDrawing(125, 33, QStringLiteral("GRAVAR"))},
        {QStringLiteral("running man with a box"), kRunningManWithBox},
        {QStringLiteral("money bag"), kMoneyBag},
        {QStringLiteral("registration drawing"), kRegistrationDrawing},
        {QStringLiteral("acquisition drawing"), kAcquisitionDrawing},
        {QStringLiteral("magnifier plus"), magnifier(true)},
        {QStringLiteral("magnifier minus"), magnifier(false)},
        {QStringLiteral("calculator"), glyph(paintCalculatorGlyph)},
        {QStringLiteral("hand writing"), glyph(paintHandWriting)},
        {QStringLiteral("sheet into tray"), glyph(paintSheetIntoTray)},
        {QStringLiteral("bar chart"), glyph(paintBarChart)},
        {QStringLiteral("sheet stack"), glyph(paintSheetStack)},
        {QStringLiteral("sheet with rays"), glyph(paintSheetWithRays)},
    };
}

Drawing windowIconDrawing() {
    return drawingOf(32, 32, paintEmblem);
}

QIcon windowIcon() {
    QIcon icon;
    for (const int size : {16, 32, 48, 64}) {
        // The emblem is painted afresh for each size instead of scaling one image. As the drawing
        // is 32 wide, a size of 16 gives a ratio of 0.5 and 48 gives 1.5.
        QPixmap pixmap = render(windowIconDrawing(), size / 32.0);
        // Without this reset the pixmaps would keep their ratios and all count as 32 logical
        // pixels wide, so the icon could not tell them apart by size.
        pixmap.setDevicePixelRatio(1);
        icon.addPixmap(pixmap);
    }
    return icon;
}

// Needs a running GUI application, as do the other functions here that return a pixmap. The ratio
// is read at the time of the call, so a picture kept by the caller does not follow a later change
// of screen.
QPixmap menuBar() {
    return onScreen(kMenuBar);
}
QPixmap sideColumn() {
    return onScreen(kSideColumn);
}
QPixmap brandStrip() {
    return onScreen(kBrandStrip);
}
QPixmap calculatorIcon() {
    return onScreen(kCalculatorIcon);
}
QPixmap exitIcon() {
    return onScreen(kExitIcon);
}
QPixmap progressBlock() {
    return onScreen(kProgressBlock);
}
QPixmap ruleStrip() {
    return onScreen(kRuleStrip);
}
QPixmap creditBullet() {
    return onScreen(kCreditBullet);
}

// Width and height are logical; the pixmap holds more pixels on a dense screen but is laid out at
// this size.
QPixmap heading(int width, int height, const QString& caption) {
    return onScreen(headingDrawing(width, height, caption));
}

// The letters stay at 14 pixels whatever the button's size, so the width must leave room for the
// caption.
QPixmap roundButton(int width, int height, const QString& caption) {
    return onScreen(roundButtonDrawing(width, height, caption));
}

QPixmap runningManWithBox() {
    return onScreen(kRunningManWithBox);
}
QPixmap moneyBag() {
    return onScreen(kMoneyBag);
}
QPixmap registrationDrawing() {
    return onScreen(kRegistrationDrawing);
}
QPixmap acquisitionDrawing() {
    return onScreen(kAcquisitionDrawing);
}

// The drawing is built anew for this call because its lambda carries the flag, unlike the fixed
// pictures above.
QPixmap magnifierGlyph(bool plus) {
    return onScreen(magnifier(plus));
}
// This and the glyphs below share a 16 by 16 area, so they can stand in for one another without
// changing a layout.
QPixmap calculatorGlyph() {
    return onScreen(glyph(paintCalculatorGlyph));
}
QPixmap handWritingGlyph() {
    return onScreen(glyph(paintHandWriting));
}
QPixmap sheetIntoTrayGlyph() {
    return onScreen(glyph(paintSheetIntoTray));
}
QPixmap barChartGlyph() {
    return onScreen(glyph(paintBarChart));
}
QPixmap sheetStackGlyph() {
    return onScreen(glyph(paintSheetStack));
}
QPixmap sheetWithRaysGlyph() {
    return onScreen(glyph(paintSheetWithRays));
}

}  // namespace artwork
