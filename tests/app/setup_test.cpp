// What ./run and ./test install and build: scripts/setup.sh run against stand-ins for dpkg-query,
// apt-get and cmake that say every package is missing and record what they are asked.

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// Writes an executable shell script `name` into `directory`.
void writeScript(const QTemporaryDir& directory, const QString& name, const QByteArray& body) {
    // The script lands in the directory that is put first on PATH, under the name of the tool it
    // replaces.
    QFile script(directory.filePath(name));
    ASSERT_TRUE(script.open(QIODevice::WriteOnly));
    script.write("#!/bin/sh\n" + body);
    script.close();
    script.setPermissions(script.permissions() | QFileDevice::ExeOwner);
}

QString readAll(const QString& path) {
    QFile file(path);
    // A log that was never written reads as empty text, so the test then fails on the packages and
    // arguments it lists.
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

TEST(Setup, RunInstallsAndBuildsWhatRunningNeedsAndTestAddsWhatTestingNeeds) {
    struct Case {
        const char* purpose;
        QStringList installed;     // among the packages asked for
        QStringList notInstalled;  // never asked for
        QStringList configured;    // among cmake's arguments
    };
    const QStringList running{
        QStringLiteral("qt6-base-dev"),      QStringLiteral("libpq-dev"),
        QStringLiteral("pxlib-dev"),         QStringLiteral("qt6-translations-l10n"),
        QStringLiteral("postgresql-client"), QStringLiteral("fonts-dejavu-core")};
    const QStringList testing{QStringLiteral("postgresql"),   QStringLiteral("clang"),
                              QStringLiteral("libgtest-dev"), QStringLiteral("libbenchmark-dev"),
                              QStringLiteral("xvfb"),         QStringLiteral("poppler-utils")};
    // Each group is checked from both sides: "run" must ask for the running packages and for none
    // of the testing ones, while "test" must ask for both groups and so has nothing to exclude.
    const Case cases[] = {
        {"run",
         running,
         testing,
         {QStringLiteral("-DQUORVANE_TESTS=OFF"), QStringLiteral("-DQUORVANE_BENCH=OFF")}},
        {"test",
         running + testing,
         {},
         {QStringLiteral("-DQUORVANE_TESTS=ON"), QStringLiteral("-DQUORVANE_BENCH=ON")}},
    };
    for (const Case& example : cases) {
        SCOPED_TRACE(example.purpose);
        QTemporaryDir tools;
        const QString log = tools.filePath(QStringLiteral("log"));
        writeScript(tools, QStringLiteral("dpkg-query"), "exit 1\n");
        writeScript(tools, QStringLiteral("sudo"), "exec \"$@\"\n");
        // An update is left out of the log because it names no packages; any other call is
        // appended as one line. Both branches end with status 0, so the caller sees success.
        writeScript(tools, QStringLiteral("apt-get"),
                    "[ \"$1\" = update ] || echo \"apt-get $*\" >>\"$LOG\"\n");
        writeScript(tools, QStringLiteral("cmake"), "echo \"cmake $*\" >>\"$LOG\"\n");
        QProcess setup;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("PATH"),
                           tools.path() + QStringLiteral(":") + environment.value("PATH"));
        environment.insert(QStringLiteral("LOG"), log);
        environment.insert(QStringLiteral("QUORVANE_BUILD_DIR"), tools.filePath("build"));
        setup.setProcessEnvironment(environment);
        setup.setProcessChannelMode(QProcess::MergedChannels);
        // After -c and its command text, bash takes the next argument as $0 and the one after as
        // $1. The command therefore sources setup.sh with "run" or "test" as the script's own
        // first argument.
        setup.start(QStringLiteral("bash"),
                    {QStringLiteral("-c"), QStringLiteral("source \"$0\" \"$1\""),
                     QStringLiteral(QUORVANE_SOURCE_DIR "/scripts/setup.sh"),
                     QString::fromLatin1(example.purpose)});
        ASSERT_TRUE(setup.waitForFinished(60000));
        EXPECT_EQ(setup.exitCode(), 0) << setup.readAll().toStdString();

        QStringList asked, arguments;
        // Only apt-get and cmake write to the log. A line "apt-get install -y xvfb" adds just xvfb
        // to the packages, as options and the word install are dropped; the arguments of all cmake
        // calls are gathered in one list.
        for (const QString& line : readAll(log).split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
            const QStringList words = line.split(QLatin1Char(' '), Qt::SkipEmptyParts);
            if (words.value(0) == QLatin1String("apt-get")) {
                for (const QString& word : words.mid(1))
                    if (!word.startsWith(QLatin1Char('-')) && word != QLatin1String("install"))
                        asked << word;
            } else {
                arguments << words.mid(1);
            }
        }
        for (const QString& package : example.installed)
            EXPECT_TRUE(asked.contains(package)) << package.toStdString();
        for (const QString& package : example.notInstalled)
            EXPECT_FALSE(asked.contains(package)) << package.toStdString();
        for (const QString& argument : example.configured)
            EXPECT_TRUE(arguments.contains(argument)) << argument.toStdString();
    }
}

}  // namespace
