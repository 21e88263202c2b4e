// The program as a desktop sees it: what an install puts where, its menu entry and icons, the
// launcher the menu runs, and the icon its window carries under a real X server.

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QPainter>
#include <QProcess>
#include <QSvgRenderer>
#include <QTemporaryDir>
#include <functional>
#include <map>

#include <gtest/gtest.h>
#include "app/artwork.h"
#include "data/schema.h"
#include "engine/alias.h"

namespace {

// The outcome of one child process: its exit status and what it wrote to both of its streams. A
// status of -1 marks a run that gave no result.
struct Finished {
    int exitCode;
    QString output;
};

// Runs a program to its end and blocks meanwhile, for at most three minutes. One that cannot be
// started also makes the wait fail, so it too comes back as -1 with "did not end" instead of
// stopping the test here; callers must check the exit code before they trust the output.
Finished runProgram(
    const QString& program, const QStringList& arguments,
    const QProcessEnvironment& environment = QProcessEnvironment::systemEnvironment()) {
    QProcess process;
    process.setProcessEnvironment(environment);
    // Error messages land in the same text as normal output, so callers search one string
    // whichever stream a program uses.
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, arguments);
    if (!process.waitForFinished(180000)) {
        process.kill();
        // The killed process is waited for, so that it has ended before the QProcess object is
        // destroyed.
        process.waitForFinished();
        return {-1, QStringLiteral("did not end")};
    }
    return {process.exitCode(), QString::fromUtf8(process.readAll())};
}

// The key=value lines of a desktop entry's main group.
std::map<QString, QString> desktopEntry(const QString& path) {
    QFile file(path);
    std::map<QString, QString> entries;
    // An unreadable file gives an empty map; the caller then notices through the values it expects
    // and does not find.
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) return entries;
    for (const QString& line : QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'))) {
        // Only the first '=' splits, so a value may hold others: "Exec=a b=c" gives the key "Exec"
        // and the value "a b=c". Group headers, blank lines and lines starting with '=' are
        // skipped.
        const qsizetype equals = line.indexOf(QLatin1Char('='));
        if (equals > 0) entries[line.left(equals)] = line.mid(equals + 1);
    }
    return entries;
}

// The picture that the installed PNG, the drawn SVG and the running window are all compared with.
// It is converted to ARGB32 because the images compared for equality must agree in format as well
// as in pixels.
QImage windowIconImage() {
    return artwork::render(artwork::windowIconDrawing(), 1)
        .toImage()
        .convertToFormat(QImage::Format_ARGB32);
}

// The mean difference per channel between two images of one size, 0 to 255.
double meanDifference(const QImage& first, const QImage& second) {
    // The loops follow the first image's size, so the second must be at least as large and neither
    // may be empty. Alpha counts like a colour: a shape present in only one image raises the mean
    // even where the colours agree.
    double total = 0;
    for (int y = 0; y < first.height(); ++y) {
        for (int x = 0; x < first.width(); ++x) {
            const QColor a = first.pixelColor(x, y), b = second.pixelColor(x, y);
            total += std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) +
                     std::abs(a.blue() - b.blue()) + std::abs(a.alpha() - b.alpha());
        }
    }
    // Each pixel adds four channels. For two 32 x 32 images the divisor is 4 x 32 x 32 = 4096, so
    // a total of 24576 gives a mean of 6.0.
    return total / (4.0 * first.width() * first.height());
}

// Installs the build tree under a temporary prefix, then follows the links a desktop would: from
// the menu entry to its command and icon name, and from that name to the icon files.
TEST(Install, PutsTheProgramsItsMenuEntryAndItsIconsWhereTheDesktopLooks) {
    QTemporaryDir prefix;
    const Finished install =
        runProgram(QStringLiteral(QUORVANE_CMAKE_COMMAND),
                   {QStringLiteral("--install"), QStringLiteral(QUORVANE_BINARY_DIR),
                    QStringLiteral("--prefix"), prefix.path(), QStringLiteral("--strip")});
    // Everything below reads the installed tree, so a failed install ends the test here with the
    // installer's own output.
    ASSERT_EQ(install.exitCode, 0) << install.output.toStdString();

    for (const char* program :
         {"bin/quorvane", "bin/quorvane-start", "bin/quorvane-db", "bin/quorvane-report"}) {
        SCOPED_TRACE(program);
        const QFileInfo installed(prefix.filePath(QString::fromLatin1(program)));
        EXPECT_TRUE(installed.isFile());
        EXPECT_TRUE(installed.isExecutable());
        // Stripped: neither symbols nor debugging information.
        const Finished sections = runProgram(
            QStringLiteral("readelf"),
            {QStringLiteral("--section-headers"), QStringLiteral("--wide"), installed.filePath()});
        // Without this check, an error message from readelf would hold neither section name and
        // the two expectations below would pass for nothing.
        ASSERT_EQ(sections.exitCode, 0) << sections.output.toStdString();
        EXPECT_FALSE(sections.output.contains(QStringLiteral(".debug_info")));
        EXPECT_FALSE(sections.output.contains(QStringLiteral(".symtab")));
    }

    const QString entryPath =
        prefix.filePath(QStringLiteral("share/applications/quorvane.desktop"));
    const Finished validate = runProgram(QStringLiteral("desktop-file-validate"), {entryPath});
    EXPECT_EQ(validate.exitCode, 0) << validate.output.toStdString();
    // The status alone is not enough: a remark printed along with a status of 0 must fail the test
    // too.
    EXPECT_TRUE(validate.output.trimmed().isEmpty()) << validate.output.toStdString();
    // The map is not const because operator[] is used to read it: a missing key yields an empty
    // string, which fails the comparison instead of throwing.
    std::map<QString, QString> entry = desktopEntry(entryPath);
    EXPECT_EQ(entry[QStringLiteral("Name")], QStringLiteral("QUORVANE"));
    EXPECT_FALSE(entry[QStringLiteral("Comment[pt_BR]")].isEmpty());
    EXPECT_EQ(entry[QStringLiteral("Categories")], QStringLiteral("Office;Finance;"));
    EXPECT_EQ(entry[QStringLiteral("Exec")], QStringLiteral("quorvane-start"));
    const QString iconName = entry[QStringLiteral("Icon")];
    EXPECT_EQ(iconName, QStringLiteral("quorvane"));

    // The 32 x 32 icon is the window icon's own drawing; the scalable one draws the same.
    const QString themeDirectory = prefix.filePath(QStringLiteral("share/icons/hicolor"));
    const QImage png(themeDirectory + QStringLiteral("/32x32/apps/") + iconName +
                     QStringLiteral(".png"));
    // A missing or unreadable file gives a null image, so this also proves that the icon is
    // installed under the name the menu entry uses.
    ASSERT_FALSE(png.isNull());
    EXPECT_EQ(png.convertToFormat(QImage::Format_ARGB32), windowIconImage());
    QSvgRenderer svg(themeDirectory + QStringLiteral("/scalable/apps/") + iconName +
                     QStringLiteral(".svg"));
    ASSERT_TRUE(svg.isValid());
    // With this view box, one unit of the drawing is one pixel of the 32 x 32 image it is rendered
    // into below.
    EXPECT_EQ(svg.viewBox(), QRect(0, 0, 32, 32));
    QImage drawn(32, 32, QImage::Format_ARGB32);
    // A new QImage holds undefined pixels, and the drawing need not cover them all.
    drawn.fill(Qt::transparent);
    {
        // The inner scope ends the painter before the image is read.
        QPainter painter(&drawn);
        svg.render(&painter);
    }
    // The vector drawing passes through a different renderer, so edge pixels may differ slightly;
    // a small mean difference is accepted where the PNG must match exactly.
    EXPECT_LT(meanDifference(drawn, windowIconImage()), 6.0);
}

// Configures a fresh build directory with tests and benchmarks off and asks for its list of
// targets. Nothing is compiled.
TEST(Install, TheProgramsAloneAreBuiltWithoutTestsAndBenchmarks) {
    QTemporaryDir build;
    const Finished configure = runProgram(
        QStringLiteral(QUORVANE_CMAKE_COMMAND),
        {QStringLiteral("-S"), QStringLiteral(QUORVANE_SOURCE_DIR), QStringLiteral("-B"),
         build.path(), QStringLiteral("-DCMAKE_BUILD_TYPE=Release"),
         QStringLiteral("-DQUORVANE_TESTS=OFF"), QStringLiteral("-DQUORVANE_BENCH=OFF")});
    ASSERT_EQ(configure.exitCode, 0) << configure.output.toStdString();
    const Finished targets = runProgram(QStringLiteral(QUORVANE_CMAKE_COMMAND),
                                        {QStringLiteral("--build"), build.path(),
                                         QStringLiteral("--target"), QStringLiteral("help")});
    ASSERT_EQ(targets.exitCode, 0) << targets.output.toStdString();
    QStringList programs;
    for (const QString& line : targets.output.split(QLatin1Char('\n'))) {
        // Reduces a listed line to its target name: "... all (the default if no target is
        // provided)" becomes "all". Names with a slash are paths, not programs, and are dropped.
        const QString target = line.trimmed().remove(QStringLiteral("... ")).section(' ', 0, 0);
        if (!target.isEmpty() && !target.contains(QLatin1Char('/'))) programs << target;
    }
    // These expectations also prove that the list was read properly; the loop after them would
    // pass on an empty one.
    for (const char* program : {"quorvane", "quorvane-start", "quorvane-db", "quorvane-report"})
        EXPECT_TRUE(programs.contains(QString::fromLatin1(program))) << program;
    for (const QString& target : programs) {
        EXPECT_FALSE(target.startsWith(QStringLiteral("test_")) ||
                     target.startsWith(QStringLiteral("bench_")) ||
                     target == QStringLiteral("clerk") || target == QStringLiteral("unit_poster"))
            << target.toStdString();
    }
}

// The launcher as the menu runs it, copied beside a stand-in for the program that says how it
// was started, lists the default alias directory and ends with the status it is given, on an
// account of its own.
class LauncherTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(QFile::copy(QStringLiteral(QUORVANE_BINARY_DIR "/quorvane-start"),
                                programs.filePath(QStringLiteral("quorvane-start"))));
        QFile program(programs.filePath(QStringLiteral("quorvane")));
        ASSERT_TRUE(program.open(QIODevice::WriteOnly));
        program.write(
            "#!/bin/sh\n"
            "echo \"quorvane started with: $*\"\n"
            "ls \"$XDG_DATA_HOME/quorvane/contabil\" 2>/dev/null | tr '\\n' ' '\n"
            "exit \"$PROGRAM_STATUS\"\n");
        // The script must be closed before it is run: closing writes out its text, and Linux
        // refuses to execute a file still open for writing.
        program.close();
        program.setPermissions(program.permissions() | QFileDevice::ExeOwner);
    }

    // Runs the launcher with `arguments` on the account; the program ends with `status`.
    Finished launch(const QStringList& arguments, int status) {
        // Starts from the real environment, so that PATH and the like remain, then points the
        // home, configuration and data directories into the temporary account to keep the user's
        // own files out of the test.
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("HOME"), home.path());
        environment.insert(QStringLiteral("XDG_CONFIG_HOME"), configHome());
        environment.insert(QStringLiteral("XDG_DATA_HOME"), dataHome());
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        environment.insert(QStringLiteral("PROGRAM_STATUS"), QString::number(status));
        return runProgram(programs.filePath(QStringLiteral("quorvane-start")), arguments,
                          environment);
    }

    QString configHome() const { return home.filePath(QStringLiteral("config")); }
    QString dataHome() const { return home.filePath(QStringLiteral("data")); }
    QString defaultAlias() const { return dataHome() + QStringLiteral("/quorvane/contabil"); }
    // An ASSERT in here leaves only this helper, not the test that called it. The file is closed
    // on return, so the launcher run afterwards sees the whole text.
    void writeAliases(const QString& text) {
        ASSERT_TRUE(QDir().mkpath(configHome() + QStringLiteral("/quorvane")));
        QFile file(configHome() + QStringLiteral("/quorvane/aliases.ini"));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(text.toUtf8());
    }

    QTemporaryDir programs;
    QTemporaryDir home;
};

TEST_F(LauncherTest, AFirstStartMakesTheDefaultAliasThenStartsTheProgram) {
    const Finished started = launch({QStringLiteral("-x"), QStringLiteral("um dois")}, 0);
    EXPECT_EQ(started.exitCode, 0) << started.output.toStdString();
    EXPECT_TRUE(
        started.output.contains(QStringLiteral("quorvane started with: -x um dois\n"
                                               "tabela.db tabela2.db tabela3.db "
                                               "tabela4.db")))
        << started.output.toStdString();
    EXPECT_FALSE(started.output.contains(QStringLiteral("Verifique")));
    // The files are the admin tool's: it finds them whole and the next start makes nothing.
    const Finished check = runProgram(
        QStringLiteral(QUORVANE_BINARY_DIR "/quorvane-db"), {QStringLiteral("check")}, [&] {
            // The check gets the same configuration and data directories as the launcher, so it
            // looks at the alias just made.
            QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
            environment.insert(QStringLiteral("XDG_CONFIG_HOME"), configHome());
            environment.insert(QStringLiteral("XDG_DATA_HOME"), dataHome());
            return environment;
        }());
    EXPECT_EQ(check.exitCode, 0) << check.output.toStdString();
    const Finished again = launch({}, 0);
    EXPECT_FALSE(again.output.contains(QStringLiteral("criando"))) << again.output.toStdString();
}

TEST_F(LauncherTest, MakesNothingWhereAnAliasIsAndSaysWhatToCheckWhenTheProgramCannotStart) {
    struct Case {
        const char* name;
        std::function<void()> prepare;
        QString directory;    // the alias's directory, left as it was: empty or absent
        bool directoryThere;  // whether it is there
        QString whatToCheck;  // the line after the program's own error
    };
    // Lies inside the temporary home but is never created, which is how an unmounted share looks
    // to the launcher.
    const QString share = home.filePath(QStringLiteral("servidor/contabil"));
    const QString aliasesIni = configHome() + QStringLiteral("/quorvane/aliases.ini");
    const Case cases[] = {
        {"the default alias directory is there, without its files",
         [&] { ASSERT_TRUE(QDir().mkpath(defaultAlias())); }, defaultAlias(), true,
         QStringLiteral("Verifique os arquivos do alias \"contabil\" em ") + defaultAlias() +
             QStringLiteral(": \"quorvane-db check\" mostra o que falta ou está danificado.")},
        {"aliases.ini names a share that is not mounted",
         [&] {
             writeAliases(QStringLiteral("[contabil]\ndriver = sqlite\npath = ") + share +
                          QStringLiteral("\n"));
         },
         share, false,
         QStringLiteral("Verifique o alias \"contabil\" em ") + aliasesIni +
             QStringLiteral(": o diretório ") + share +
             QStringLiteral(" precisa existir e estar acessível (um compartilhamento de rede, "
                            "montado); \"quorvane-db check\" mostra o que falta.")},
    };
    for (const Case& example : cases) {
        SCOPED_TRACE(example.name);
        // Each case begins with an empty account; otherwise the default directory made by the
        // first case would still be there in the second. The home directory itself is made again
        // because later paths are built on it.
        ASSERT_TRUE(QDir(home.path()).removeRecursively() && QDir().mkpath(home.path()));
        example.prepare();
        const Finished failed = launch({}, 1);
        EXPECT_EQ(failed.exitCode, 1);
        EXPECT_TRUE(failed.output.contains(QStringLiteral("quorvane started with:")));
        // An absent directory also counts as empty in the next check, so this one is needed to
        // tell whether the launcher created it.
        EXPECT_EQ(QDir(example.directory).exists(), example.directoryThere);
        EXPECT_TRUE(QDir(example.directory).isEmpty());
        // Matters most for the share: the launcher must not fall back to making files in the
        // default place when aliases.ini names another.
        EXPECT_FALSE(QFileInfo::exists(defaultAlias() + QStringLiteral("/tabela.db")));
        EXPECT_TRUE(failed.output.contains(example.whatToCheck)) << failed.output.toStdString();
    }
}

// The icons an X window carries in _NET_WM_ICON, by size, as xprop prints them in decimal.
std::map<int, QImage> iconsOf(const QString& xpropOutput) {
    // The property is a flat run of 32-bit numbers: width, height, then width x height ARGB pixels
    // row by row, repeated for each size. A 32 x 32 icon takes 2 + 1024 = 1026 numbers, so the
    // next one starts at index 1026.
    std::map<int, QImage> icons;
    const qsizetype equals = xpropOutput.indexOf(QLatin1Char('='));
    // Without an '=' the property was not printed, and the result is empty.
    if (equals < 0) return icons;
    std::vector<quint32> values;
    for (const QString& number :
         xpropOutput.mid(equals + 1).split(QLatin1Char(','), Qt::SkipEmptyParts))
        values.push_back(number.trimmed().toUInt());
    for (std::size_t at = 0; at + 2 <= values.size();) {
        const int width = static_cast<int>(values[at]), height = static_cast<int>(values[at + 1]);
        at += 2;
        // Sizes that are not positive, or that need more pixels than remain, end the reading, so
        // the copy below never runs past the values. The product is taken in size_t to keep it
        // from overflowing int.
        if (width <= 0 || height <= 0 || at + std::size_t(width) * height > values.size()) break;
        QImage image(width, height, QImage::Format_ARGB32);
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) image.setPixel(x, y, values[at++]);
        // Keyed by width alone: a later icon of the same width replaces the earlier one.
        icons[width] = image;
    }
    return icons;
}

TEST(RealDisplay, TheWindowCarriesItsIcon) {
    QTemporaryDir home;
    const QString dataHome = home.filePath(QStringLiteral("data"));
    // The tables are made in the default alias directory under the temporary data home before the
    // program starts, so that it has files to open.
    auto driver = engine::openAlias(engine::AliasConfig{
        "contabil", "sqlite", (dataHome + QStringLiteral("/quorvane/contabil")).toStdString()});
    for (const engine::TableSchema& schema : data::tableSchemas()) driver->create(schema);

    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // Replaces any platform set for the test run, such as offscreen, which would give no X window
    // to inspect.
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), home.filePath(QStringLiteral("config")));
    environment.insert(QStringLiteral("XDG_DATA_HOME"), dataHome);
    // The path reaches the script as a variable, so it needs no quoting inside the shell text.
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
    // The -a option picks a free display number, so other X servers on the machine do not get in
    // the way.
    const Finished run = runProgram(
        QStringLiteral("xvfb-run"),
        {QStringLiteral("-a"), QStringLiteral("sh"), QStringLiteral("-c"), script}, environment);
    ASSERT_EQ(run.exitCode, 0) << run.output.toStdString();
    const std::map<int, QImage> icons = iconsOf(run.output);
    // Stops before at(32) could throw. Only the start of the output is shown, since an icon prints
    // over a thousand numbers.
    ASSERT_TRUE(icons.count(32)) << run.output.left(300).toStdString();
    EXPECT_EQ(icons.at(32), windowIconImage());
}

}  // namespace
