#include "app/artwork.h"

#include <QFont>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

namespace artwork {
namespace {

const QColor kNavy(0, 0, 128);
const QColor kSky(120, 160, 215);
const QColor kPale(232, 238, 248);

QPixmap blank(int width, int height) {
    QPixmap pixmap(width, height);
    pixmap.fill(Qt::transparent);
    return pixmap;
}

QFont boldFont(int pixelSize, bool italic = false) {
    QFont font(QStringLiteral("Liberation Sans"));
    font.setPixelSize(pixelSize);
    font.setBold(true);
    font.setItalic(italic);
    return font;
}

}  // namespace

QPixmap menuBar(int width, int height) {
    QPixmap pixmap = blank(width, height);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    QLinearGradient gradient(0, 0, 0, height);
    gradient.setColorAt(0, QColor(249, 249, 249));
    gradient.setColorAt(1, QColor(214, 224, 240));
    QPainterPath path;
    path.addRoundedRect(QRectF(0.5, 0.5, width - 1, height - 1), height / 2.0, height / 2.0);
    painter.fillPath(path, gradient);
    painter.setPen(QPen(kSky, 1));
    painter.drawPath(path);
    return pixmap;
}

QPixmap sideColumn(int width, int height) {
    QPixmap pixmap = blank(width, height);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    QLinearGradient gradient(0, 0, width, height);
    gradient.setColorAt(0, kPale);
    gradient.setColorAt(1, QColor(190, 208, 235));
    painter.fillRect(pixmap.rect(), gradient);
    painter.setPen(Qt::NoPen);
    for (int ring = 0; ring < 6; ++ring) {
        painter.setBrush(QColor(255, 255, 255, 60 - ring * 8));
        const int size = 40 + ring * 34;
        painter.drawEllipse(QPoint(width / 3, height / 3), size, size);
    }
    painter.setPen(kNavy);
    painter.setFont(boldFont(22, true));
    painter.drawText(QRect(0, 20, width, 40), Qt::AlignCenter, QStringLiteral("QUORVANE"));
    painter.setFont(boldFont(11));
    painter.drawText(QRect(0, 56, width, 20), Qt::AlignCenter, QStringLiteral("Contabilidade"));
    return pixmap;
}

QPixmap brandStrip(int width, int height) {
    QPixmap pixmap = blank(width, height);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(kSky, 2));
    painter.drawLine(4, height / 2, width / 4, height / 2);
    painter.drawLine(width * 3 / 4, height / 2, width - 4, height / 2);
    painter.setPen(kNavy);
    painter.setFont(boldFont(16, true));
    painter.drawText(pixmap.rect(), Qt::AlignCenter, QStringLiteral("QUORVANE ||"));
    return pixmap;
}

QPixmap calculatorIcon(int width, int height) {
    QPixmap pixmap = blank(width, height);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF body(width / 2.0 - 11, 2, 22, height - 4);
    painter.setBrush(QColor(70, 80, 100));
    painter.setPen(Qt::NoPen);
    painter.drawRoundedRect(body, 3, 3);
    painter.setBrush(QColor(190, 220, 190));
    painter.drawRect(QRectF(body.left() + 3, body.top() + 3, body.width() - 6, 7));
    painter.setBrush(QColor(230, 230, 230));
    for (int row = 0; row < 3; ++row)
        for (int column = 0; column < 3; ++column)
            painter.drawRect(QRectF(body.left() + 3 + column * 6, body.top() + 13 + row * 5, 4, 3));
    return pixmap;
}

QPixmap exitIcon(int width, int height) {
    QPixmap pixmap = blank(width, height);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    const QPointF centre(width / 2.0, height / 2.0);
    painter.setBrush(QColor(200, 40, 40));
    painter.setPen(Qt::NoPen);
    painter.drawEllipse(centre, 13, 13);
    painter.setPen(QPen(Qt::white, 3, Qt::SolidLine, Qt::RoundCap));
    painter.drawLine(centre + QPointF(-5, -5), centre + QPointF(5, 5));
    painter.drawLine(centre + QPointF(5, -5), centre + QPointF(-5, 5));
    return pixmap;
}

QPixmap progressBlock(int width, int height) {
    QPixmap pixmap = blank(width, height);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    QLinearGradient gradient(0, 0, 0, height);
    gradient.setColorAt(0, QColor(90, 140, 230));
    gradient.setColorAt(1, QColor(20, 50, 150));
    painter.setBrush(gradient);
    painter.setPen(Qt::NoPen);
    painter.drawRoundedRect(QRectF(1, 1, width - 3, height - 2), 3, 3);
    return pixmap;
}

QPixmap roundButton(int width, int height, const QString& caption) {
    QPixmap pixmap = blank(width, height);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    QLinearGradient gradient(0, 0, 0, height);
    gradient.setColorAt(0, QColor(110, 150, 220));
    gradient.setColorAt(1, QColor(20, 40, 120));
    QPainterPath path;
    path.addRoundedRect(QRectF(1, 1, width - 2, height - 2), height / 2.0 - 1, height / 2.0 - 1);
    painter.fillPath(path, gradient);
    painter.setPen(Qt::white);
    painter.setFont(boldFont(14));
    painter.drawText(pixmap.rect(), Qt::AlignCenter, caption);
    return pixmap;
}

QPixmap heading(int width, int height, const QString& caption) {
    QPixmap pixmap = blank(width, height);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    QLinearGradient gradient(0, 0, width, 0);
    gradient.setColorAt(0, QColor(20, 40, 120));
    gradient.setColorAt(1, QColor(249, 249, 249, 0));
    painter.fillRect(QRect(0, height - 4, width, 3), gradient);
    painter.setPen(kNavy);
    painter.setFont(boldFont(height > 28 ? 17 : 15, true));
    painter.drawText(QRect(6, 0, width - 6, height - 4), Qt::AlignLeft | Qt::AlignVCenter, caption);
    return pixmap;
}

QPixmap decoration(int width, int height, int seed) {
    QPixmap pixmap = blank(width, height);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    // Stacked boxes of goods, a little different for each seed.
    const int boxes = 3 + seed % 3;
    const int boxWidth = width * 2 / 3;
    const int boxHeight = std::max(12, height / (boxes + 1));
    for (int box = 0; box < boxes; ++box) {
        const int left = (width - boxWidth) / 2 + ((box + seed) % 2 ? 6 : -6);
        const int top = height - (box + 1) * boxHeight - 2;
        painter.setBrush(QColor(200 - box * 12, 160 - box * 8, 100));
        painter.drawRoundedRect(QRect(left, top, boxWidth, boxHeight - 3), 2, 2);
        painter.setBrush(QColor(255, 255, 255, 90));
        painter.drawRect(QRect(left + boxWidth / 2 - 3, top, 6, boxHeight - 3));
    }
    return pixmap;
}

QPixmap magnifierGlyph(bool plus) {
    QPixmap pixmap = blank(20, 20);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(QColor(60, 60, 60), 2));
    painter.setBrush(QColor(220, 235, 250));
    painter.drawEllipse(QRectF(2, 2, 11, 11));
    painter.setPen(QPen(QColor(90, 60, 30), 3, Qt::SolidLine, Qt::RoundCap));
    painter.drawLine(QPointF(12, 12), QPointF(17, 17));
    painter.setPen(QPen(Qt::red, 2));
    painter.drawLine(QPointF(5, 7.5), QPointF(10, 7.5));
    if (plus) painter.drawLine(QPointF(7.5, 5), QPointF(7.5, 10));
    return pixmap;
}

}  // namespace artwork
