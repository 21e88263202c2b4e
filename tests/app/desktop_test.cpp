// The program as a desktop sees it: what an install puts where, its menu entry and icons, and
// the icon its window carries under a real X server.

#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QPainter>
#include <QProcess>
#include <QSvgRenderer>
#include <QTemporaryDir>
#include <map>

#include <gtest/gtest.h>
#include "app/artwork.h"
#include "data/schema.h"
#include "engine/alias.h"

namespace {

struct Finished {
    int exitCode;
    QString output;
};

Finished runProgram(
    const QString& program, const QStringList& arguments,
    const QProcessEnvironment& environment = QProcessEnvironment::systemEnvironment()) {
    QProcess process;
    process.setProcessEnvironment(environment);
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, arguments);
    if (!process.waitForFinished(180000)) {
        process.kill();
        process.waitForFinished();
        return {-1, QStringLiteral("did not end")};
    }
    return {process.exitCode(), QString::fromUtf8(process.readAll())};
}

// The key=value lines of a desktop entry's main group.
std::map<QString, QString> desktopEntry(const QString& path) {
    QFile file(path);
    std::map<QString, QString> entries;
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) return entries;
    for (const QString& line : QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'))) {
        const qsizetype equals = line.indexOf(QLatin1Char('='));
        if (equals > 0) entries[line.left(equals)] = line.mid(equals + 1);
    }
    return entries;
}

QImage windowIconImage() {
    return artwork::render(artwork::windowIconDrawing(), 1)
        .toImage()
        .convertToFormat(QImage::Format_ARGB32);
}

// The mean difference per channel between two images of one size, 0 to 255.
double meanDifference(const QImage& first, const QImage& second) {
    double total = 0;
    for (int y = 0; y < first.height(); ++y) {
        for (int x = 0; x < first.width(); ++x) {
            const QColor a = first.pixelColor(x, y), b = second.pixelColor(x, y);
            total += std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) +
                     std::abs(a.blue() - b.blue()) + std::abs(a.alpha() - b.alpha());
        }
    }
    return total / (4.0 * first.width() * first.height());
}

TEST(Install, PutsTheProgramsItsMenuEntryAndItsIconsWhereTheDesktopLooks) {
    QTemporaryDir prefix;
    const Finished install =
        runProgram(QStringLiteral(QUORVANE_CMAKE_COMMAND),
                   {QStringLiteral("--install"), QStringLiteral(QUORVANE_BINARY_DIR),
                    QStringLiteral("--prefix"), prefix.path()});
    ASSERT_EQ(install.exitCode, 0) << install.output.toStdString();

    for (const char* program : {"bin/quorvane", "bin/quorvane-db", "bin/quorvane-report"}) {
        SCOPED_TRACE(program);
        const QFileInfo installed(prefix.filePath(QString::fromLatin1(program)));
        EXPECT_TRUE(installed.isFile());
        EXPECT_TRUE(installed.isExecutable());
    }

    const QString entryPath =
        prefix.filePath(QStringLiteral("share/applications/quorvane.desktop"));
    const Finished validate = runProgram(QStringLiteral("desktop-file-validate"), {entryPath});
    EXPECT_EQ(validate.exitCode, 0) << validate.output.toStdString();
    EXPECT_TRUE(validate.output.trimmed().isEmpty()) << validate.output.toStdString();
    std::map<QString, QString> entry = desktopEntry(entryPath);
    EXPECT_EQ(entry[QStringLiteral("Name")], QStringLiteral("QUORVANE"));
    EXPECT_FALSE(entry[QStringLiteral("Comment[pt_BR]")].isEmpty());
    EXPECT_EQ(entry[QStringLiteral("Categories")], QStringLiteral("Office;Finance;"));
    EXPECT_EQ(entry[QStringLiteral("Exec")], QStringLiteral("quorvane"));
    const QString iconName = entry[QStringLiteral("Icon")];
    EXPECT_EQ(iconName, QStringLiteral("quorvane"));

    // The 32 x 32 icon is the window icon's own drawing; the scalable one draws the same.
    const QString themeDirectory = prefix.filePath(QStringLiteral("share/icons/hicolor"));
    const QImage png(themeDirectory + QStringLiteral("/32x32/apps/") + iconName +
                     QStringLiteral(".png"));
    ASSERT_FALSE(png.isNull());
    EXPECT_EQ(png.convertToFormat(QImage::Format_ARGB32), windowIconImage());
    QSvgRenderer svg(themeDirectory + QStringLiteral("/scalable/apps/") + iconName +
                     QStringLiteral(".svg"));
    ASSERT_TRUE(svg.isValid());
    EXPECT_EQ(svg.viewBox(), QRect(0, 0, 32, 32));
    QImage drawn(32, 32, QImage::Format_ARGB32);
    drawn.fill(Qt::transparent);
    {
        QPainter painter(&drawn);
        svg.render(&painter);
    }
    EXPECT_LT(meanDifference(drawn, windowIconImage()), 6.0);
}

// The icons an X window carries in _NET_WM_ICON, by size, as xprop prints them in decimal.
std::map<int, QImage> iconsOf(const QString& xpropOutput) {
    std::map<int, QImage> icons;
    const qsizetype equals = xpropOutput.indexOf(QLatin1Char('='));
    if (equals < 0) return icons;
    std::vector<quint32> values;
    for (const QString& number :
         xpropOutput.mid(equals + 1).split(QLatin1Char(','), Qt::SkipEmptyParts))
        values.push_back(number.trimmed().toUInt());
    for (std::size_t at = 0; at + 2 <= values.size();) {
        const int width = static_cast<int>(values[at]), height = static_cast<int>(values[at + 1]);
        at += 2;
        if (width <= 0 || height <= 0 || at + std::size_t(width) * height > values.size()) break;
        QImage image(width, height, QImage::Format_ARGB32);
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) image.setPixel(x, y, values[at++]);
        icons[width] = image;
    }
    return icons;
}

TEST(RealDisplay, TheWindowCarriesItsIcon) {
    QTemporaryDir home;
    const QString dataHome = home.filePath(QStringLiteral("data"));
    auto driver = engine::openAlias(engine::AliasConfig{
        "contabil", "sqlite", (dataHome + QStringLiteral("/quorvane/contabil")).toStdString()});
    for (const engine::TableSchema& schema : data::tableSchemas()) driver->create(schema);

    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), home.filePath(QStringLiteral("config")));
    environment.insert(QStringLiteral("XDG_DATA_HOME"), dataHome);
    environment.insert(QStringLiteral("QUORVANE"), QStringLiteral(QUORVANE_BINARY_DIR "/quorvane"));
    // Starts the program, waits for its window to carry an icon, prints it and ends the program.
    const QString script = QStringLiteral(R"(
        "$QUORVANE" & program=$!
        for attempt in $(seq 1200); do
          window=$(xwininfo -root -tree 2>/dev/null | grep -F QUORVANE | awk 'NR==1 {print $1}')
          if [ -n "$window" ] && xprop -id "$window" _NET_WM_ICON | grep -q '='; then break; fi
          kill -0 $program 2>/dev/null || exit 3
          sleep 0.1
        done
        xprop -id "$window" -notype -f _NET_WM_ICON 32c _NET_WM_ICON
        kill $program
    )");
    const Finished run = runProgram(
        QStringLiteral("xvfb-run"),
        {QStringLiteral("-a"), QStringLiteral("sh"), QStringLiteral("-c"), script}, environment);
    ASSERT_EQ(run.exitCode, 0) << run.output.toStdString();
    const std::map<int, QImage> icons = iconsOf(run.output);
    ASSERT_TRUE(icons.count(32)) << run.output.left(300).toStdString();
    EXPECT_EQ(icons.at(32), windowIconImage());
}

}  // namespace
