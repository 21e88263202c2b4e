// quorvane-icon DIR: writes the program's icon, from the same drawing as its window icon, as
// DIR/quorvane.svg (scalable) and DIR/quorvane.png (32 x 32) for the desktop's icon theme.

#include <QDir>
#include <QGuiApplication>
#include <QPainter>
#include <QSvgGenerator>
#include <iostream>

#include "app/artwork.h"

// Paints one drawing twice, as vector commands into the SVG and then as pixels into the PNG. A
// wrong argument count exits with 2 and a failed write with 1; the paths are printed only once
// both files are done, though a PNG failure leaves the SVG behind.
int main(int argc, char** argv) {
    // Must come before the application object, which picks its platform plugin when constructed; a
    // value already set is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication application(argc, argv);
    if (argc != 2) {
        std::cerr << "usage: quorvane-icon DIR\n";
        return 2;
    }
    const QDir directory(QString::fromLocal8Bit(argv[1]));
    // Also succeeds when the directory already exists.
    if (!directory.mkpath(QStringLiteral("."))) {
        std::cerr << "cannot create " << argv[1] << "\n";
        return 1;
    }
    const artwork::Drawing icon = artwork::windowIconDrawing();

    const QString svgPath = directory.filePath(QStringLiteral("quorvane.svg"));
    QSvgGenerator svg;
    svg.setFileName(svgPath);
    svg.setSize(icon.size);
    svg.setViewBox(QRect(QPoint(0, 0), icon.size));
    svg.setResolution(96);
    svg.setTitle(QStringLiteral("QUORVANE"));
    {
        // The block ends the painter's life, and with it the SVG output, before the PNG is begun.
        QPainter painter;
        if (!painter.begin(&svg)) {
            std::cerr << "cannot write " << svgPath.toStdString() << "\n";
            return 1;
        }
        painter.setRenderHint(QPainter::Antialiasing);
        icon.paint(painter);
    }

    const QString pngPath = directory.filePath(QStringLiteral("quorvane.png"));
    if (!artwork::render(icon, 1).save(pngPath)) {
        std::cerr << "cannot write " << pngPath.toStdString() << "\n";
        return 1;
    }
    std::cout << svgPath.toStdString() << "\n" << pngPath.toStdString() << "\n";
    return 0;
}
