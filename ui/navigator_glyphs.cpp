#include "ui/navigator_glyphs.h"

#include <QPixmap>
#include <algorithm>
#include <cmath>

#include "ui/palette.h"

namespace ui {

namespace {

using namespace ui::palette;

// Draws one button picture on a `size` x `size` square of logical pixels: moving arrows and the
// edit sign in blue outlined in ink, what adds in green, what removes or drops in red. Straight
// edges lie on whole or half pixels so that they stay sharp at 1x and 2x.
void drawGlyph(QPainter& painter, DBNavigator::Button which, int size) {
    const qreal s = size;
    const qreal middle = s / 2;
    const qreal top = 1.5;
    const qreal bottom = s - 1.5;
    // Arrows are half as wide as they are tall and stand a little right or left of the centre.
    const qreal arrowWidth = std::round((bottom - top) / 2);
    const auto arrow = [&](qreal tipX, bool pointsLeft) {
        const qreal baseX = pointsLeft ? tipX + arrowWidth : tipX - arrowWidth;
        painter.drawPolygon(QPolygonF{{baseX, top}, {baseX, bottom}, {tipX, middle}});
    };
    const qreal bar = size >= 12 ? 2 : 1;
    const qreal stroke = size >= 12 ? 2 : 1.6;
    painter.setPen(QPen(kInk, kLineWidth, Qt::SolidLine, Qt::SquareCap, Qt::MiterJoin));
    painter.setBrush(kBlue);
    switch (which) {
        case DBNavigator::First:
            painter.drawRect(QRectF(1.5, top, bar, bottom - top));
            arrow(1.5 + bar + 1, true);
            break;
        case DBNavigator::Prior:
            arrow(std::round(middle - arrowWidth / 2) + 0.5, true);
            break;
        case DBNavigator::Next:
            arrow(std::round(middle + arrowWidth / 2) - 0.5, false);
            break;
        case DBNavigator::Last:
            painter.drawRect(QRectF(s - 1.5 - bar, top, bar, bottom - top));
            arrow(s - 1.5 - bar - 1, false);
            break;
        case DBNavigator::Insert:
            painter.setPen(Qt::NoPen);
            painter.setBrush(kGreen);
            painter.drawRect(QRectF(middle - 1, 1, 2, s - 2));
            painter.drawRect(QRectF(1, middle - 1, s - 2, 2));
            break;
        case DBNavigator::Delete:
            painter.setPen(Qt::NoPen);
            painter.setBrush(kRed);
            painter.drawRect(QRectF(1, middle - 1, s - 2, 2));
            break;
        case DBNavigator::Edit:
            painter.drawPolygon(
                QPolygonF{{top, bottom - 1}, {bottom, bottom - 1}, {middle, top + 1}});
            break;
        case DBNavigator::Post:
            painter.setPen(QPen(kGreen, stroke, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
            painter.setBrush(Qt::NoBrush);
            painter.drawPolyline(
                QPolygonF{{top, middle}, {s * 0.4, bottom - 0.5}, {bottom, top + 0.5}});
            break;
        case DBNavigator::Cancel:
            painter.setPen(QPen(kRed, stroke, Qt::SolidLine, Qt::RoundCap));
            painter.drawLine(QPointF(top + 0.5, top + 0.5), QPointF(bottom - 0.5, bottom - 0.5));
            painter.drawLine(QPointF(bottom - 0.5, top + 0.5), QPointF(top + 0.5, bottom - 0.5));
            break;
        case DBNavigator::Refresh: {
            // A circle left open at the top right, its end turned into an arrow head.
            const qreal radius = middle - 1.5;
            painter.setPen(QPen(kBlue, stroke, Qt::SolidLine, Qt::FlatCap));
            painter.setBrush(Qt::NoBrush);
            painter.drawArc(QRectF(middle - radius, middle - radius, 2 * radius, 2 * radius),
                            90 * 16, 280 * 16);
            painter.setPen(Qt::NoPen);
            painter.setBrush(kInk);
            const qreal head = s * 0.28;
            painter.drawPolygon(QPolygonF{{middle - 0.5, middle - radius - head},
                                          {middle + head + 0.5, middle - radius},
                                          {middle - 0.5, middle - radius + head}});
            break;
        }
    }
}

QPixmap renderGlyph(DBNavigator::Button which, int size, int scale) {
    QPixmap pixmap(size * scale, size * scale);
    pixmap.setDevicePixelRatio(scale);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    drawGlyph(painter, which, size);
    return pixmap;
}

}  // namespace

QIcon navigatorGlyph(DBNavigator::Button which, int size) {
    QIcon icon;
    for (int scale : {1, 2}) icon.addPixmap(renderGlyph(which, size, scale));
    return icon;
}

void drawRowMark(QPainter& painter, const QRect& cell, RowMark mark) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    const QPointF centre = QRectF(cell).center();
    const qreal half = std::min<qreal>(4, (std::min(cell.width(), cell.height()) - 2) / 2.0);
    painter.setPen(Qt::NoPen);
    painter.setBrush(kInk);
    switch (mark) {
        case RowMark::Browse:
            // A triangle pointing at the row.
            painter.drawPolygon(QPolygonF{{centre.x() - half / 2, centre.y() - half},
                                          {centre.x() - half / 2, centre.y() + half},
                                          {centre.x() + half / 2 + 1, centre.y()}});
            break;
        case RowMark::Edit: {
            // A text cursor: a stem with short bars at both ends.
            const qreal x = std::floor(centre.x());
            painter.drawRect(QRectF(x, centre.y() - half, 1, 2 * half));
            painter.drawRect(QRectF(x - 2, centre.y() - half, 5, 1));
            painter.drawRect(QRectF(x - 2, centre.y() + half - 1, 5, 1));
            break;
        }
        case RowMark::Insert: {
            // An asterisk.
            painter.setPen(QPen(kInk, 1.3, Qt::SolidLine, Qt::RoundCap));
            for (int spoke = 0; spoke < 3; ++spoke) {
                const qreal angle = spoke * M_PI / 3 + M_PI / 2;
                const QPointF reach(std::cos(angle) * (half - 0.5), std::sin(angle) * (half - 0.5));
                painter.drawLine(centre - reach, centre + reach);
            }
            break;
        }
    }
    painter.restore();
}

}  // namespace ui
