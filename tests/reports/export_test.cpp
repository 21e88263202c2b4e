// What both file formats promise: a file appears whole or not at all, and a file that cannot be
// written says why.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include <QDateTime>
#include <filesystem>
#include <functional>
#include <optional>

#include "data/errors.h"
#include "data/schema.h"
#include "report_fixture.h"
#include "reports/csv.h"
#include "reports/definitions.h"
#include "reports/paged/page_layout.h"
#include "support/child_process.h"

namespace {

using Export = std::function<reports::ExportSummary(engine::Driver&, const std::string& path,
                                                    const reports::Progress&)>;

// Both writers stand behind one signature, so a test can loop over the formats. The name serves as
// the file extension and as the label of a failure, and the cancel test compares it to pick out
// the PDF.
const struct Format {
    const char* name;
    Export write;
} kFormats[] = {
    {"csv",
     [](engine::Driver& driver, const std::string& path, const reports::Progress& progress) {
         return reports::writeCsv(driver, *reports::findReport("estoques"), path, progress);
     }},
    {"pdf",
     [](engine::Driver& driver, const std::string& path, const reports::Progress& progress) {
         // The heading takes the current time, so two PDFs of the same rows can differ; the tests
         // that use this table check names, messages and old contents, not the text of a page.
         return reports::writePdf(driver, *reports::findReport("estoques"), path,
                                  {"contabil", QDateTime::currentDateTime()}, progress);
     }},
};

class ExportTest : public ReportTest {
protected:
    // A stock file of several batches.
    void fill(MemoryDriver& memory, int rows = 1200) {
        // The amounts follow the place, so rows differ: row 4 has Quantidade 4 and Total 6.
        for (int place = 1; place <= rows; ++place)
            memory.append("tabela2.db", {{"Data", text("02/06/2004")},
                                         {"Produto", text("Arroz")},
                                         {"Quantidade", number(place)},
                                         {"Total", number(place * 1.5)}});
    }

    // The message of the export's failure; empty when it did not fail.
    static std::string failure(const std::function<void()>& work) {
        // Only exceptions derived from std::exception become text; anything else passes through
        // and fails the test in the runner.
        try {
            work();
        } catch (const std::exception& error) {
            return error.what();
        }
        return "";
    }
};

TEST_F(ExportTest, CancelledExportLeavesNothingAndKeepsTheOldFile) {
    constexpr std::size_t rows = 1200;
    // When the clerk cancels: at the first batch, once every row is written (the last pass of
    // a PDF), or (a PDF only) once the painting has begun.
    const struct {
        const char* when;
        bool pdfOnly;
        // Answering false cancels the export. With 1200 rows, `done < total` lets every step pass
        // until one reports done equal to total, so that cancel comes at the last possible moment
        // of the pass.
        reports::Progress goOn;
    } moments[] = {
        {"first batch", false, [](const reports::ExportProgress&) { return false; }},
        {"every row written", false,
         [](const reports::ExportProgress& step) { return step.done < step.total; }},
        {"while painting", true, [](const reports::ExportProgress& step) { return !step.paging; }},
    };
    for (const Format& format : kFormats) {
        for (const auto& moment : moments) {
            // The CSV has no painting to wait for, so it runs two moments and the PDF three, each
            // with and without an old file: ten exports in all.
            if (moment.pdfOnly && std::string(format.name) != "pdf") continue;
            for (bool oldFileThere : {false, true}) {
                SCOPED_TRACE(std::string(format.name) + ", " + moment.when +
                             (oldFileThere ? ", over an old file" : ""));
                MemoryDriver memory;
                fill(memory, static_cast<int>(rows));
                const std::string path = outputPath(std::string("relatorio.") + format.name);
                if (oldFileThere) writeFile(path, "antigo");
                // A cancel comes back as an outcome and is not thrown, unlike the failures tested
                // below.
                EXPECT_EQ(format.write(memory, path, moment.goOn).outcome,
                          reports::Outcome::Cancelled);
                if (oldFileThere) {
                    // The listing must hold the old name alone: a temporary file left beside it
                    // would show up as a second entry.
                    EXPECT_EQ(outputFiles(),
                              std::vector<std::string>{"relatorio." + std::string(format.name)});
                    // The comparison sits inside EXPECT_TRUE so that a failure prints this message
                    // and not the bytes of a whole PDF.
                    EXPECT_TRUE(readFile(path) == "antigo") << "the old file was replaced";
                } else {
                    EXPECT_TRUE(outputFiles().empty());
                }
                ::unlink(path.c_str());
            }
        }
    }
}

TEST_F(ExportTest, UnwritableTargetSaysWhyAndLeavesNothing) {
    const std::string folder = outputPath("pasta");
    ASSERT_EQ(::mkdir(folder.c_str(), 0755), 0);
    // Two targets that cannot be created for different reasons: one whose parent folder is
    // missing, and one that is itself an existing folder.
    const struct {
        std::string path;
        std::string message;
    } cases[] = {
        {outputPath("faltando/relatorio"), "Não foi possível criar o arquivo \"" +
                                               outputPath("faltando/relatorio") +
                                               "\": a pasta não existe"},
        {folder, "Não foi possível criar o arquivo \"" + folder + "\": é uma pasta"},
    };
    for (const Format& format : kFormats) {
        for (const auto& entry : cases) {
            MemoryDriver memory;
            fill(memory, 10);
            EXPECT_EQ(failure([&] { format.write(memory, entry.path, nullptr); }), entry.message)
                << format.name;
            // "pasta" is the folder made above. Seeing it alone also shows that the missing
            // "faltando" was not created on the way.
            EXPECT_EQ(outputFiles(), std::vector<std::string>{"pasta"}) << format.name;
        }
    }
}

// POSIX lets a file be replaced by a rename if its folder is writable, whatever the file's own
// mode. The 0444 therefore does not stop a replacement by itself, and the export has to respect
// it.
TEST_F(ExportTest, ReadOnlyFileIsNotReplaced) {
    const std::string path = outputPath("relatorio");
    writeFile(path, "antigo");
    ASSERT_EQ(::chmod(path.c_str(), 0444), 0);
    // Root writes any file: as root the exports run as a user whom the permission bits stop.
    const std::optional<std::string> refusals = test_support::runWithoutPrivileges(
        [&] {
            // The work returns its messages as text, one line per format, so the checks are made
            // in the test itself after it ends.
            std::string said;
            for (const Format& format : kFormats) {
                MemoryDriver memory;
                fill(memory, 10);
                said += failure([&] { format.write(memory, path, nullptr); }) + "\n";
            }
            return said;
        },
        {std::filesystem::path(path).parent_path().string(), path});
    if (!refusals) GTEST_SKIP() << "root here cannot become an unprivileged user";
    std::string expected;
    // Both formats write to the same path and give the same reason, so the expected text is one
    // line repeated once per format.
    for (std::size_t format = 0; format < std::size(kFormats); ++format)
        expected +=
            "Não foi possível gravar o arquivo \"" + path + "\": sem permissão de escrita\n";
    EXPECT_EQ(*refusals, expected);
    EXPECT_EQ(readFile(path), "antigo");
    EXPECT_EQ(outputFiles(), std::vector<std::string>{"relatorio"});
}

TEST_F(ExportTest, FileThatOutgrowsTheDiskSaysWhyAndLeavesNothing) {
    // A cap on the size of the files this process writes fails the writes as a full disk would.
    MemoryDriver memory;
    // A CSV row here takes at least 11 bytes (four separators, "Arroz" and the line end), so 5000
    // rows pass 55,000 bytes, far over the cap of 16,384.
    fill(memory, 5000);
    // By default SIGXFSZ ends the process. Ignored, it lets the write fail with EFBIG, which the
    // export can report.
    const auto previousSignal = ::signal(SIGXFSZ, SIG_IGN);
    rlimit previous{};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &previous), 0);
    for (const Format& format : kFormats) {
        const std::string path = outputPath(std::string("relatorio.") + format.name);
        // Only the soft limit is lowered. The hard limit stays as it was, so the process may raise
        // the soft one again without privileges.
        rlimit capped = previous;
        capped.rlim_cur = 16 * 1024;
        ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &capped), 0);
        // The cap covers every file the process writes, so it is lifted right after the export and
        // before the checks, whose own output could otherwise hit it.
        const std::string message = failure([&] { format.write(memory, path, nullptr); });
        ::setrlimit(RLIMIT_FSIZE, &previous);
        EXPECT_EQ(message, "Não foi possível gravar o arquivo \"" + path +
                               "\": o arquivo passa do tamanho permitido")
            << format.name;
        EXPECT_TRUE(outputFiles().empty()) << format.name;
    }
    ::signal(SIGXFSZ, previousSignal);
}

TEST_F(ExportTest, FileThatLacksAFieldIsRefusedAsItsViewRefusesIt) {
    // "Impostos" is no column of the result report's view, yet its total is printed: the PDF
    // needs it, the CSV does not.
    engine::TableSchema withoutTaxes;
    for (const engine::TableSchema& schema : data::tableSchemas())
        if (schema.fileName == "tabela3.db") withoutTaxes = schema;
    std::erase_if(withoutTaxes.columns,
                  [](const engine::ColumnSpec& column) { return column.name == "Impostos"; });
    // The fixture's table goes first, so that the one created next, without the column, takes its
    // place.
    ASSERT_EQ(::unlink((aliasDirectory() + "/tabela3.db").c_str()), 0);
    driver().create(withoutTaxes);
    const reports::ReportDefinition& result = *reports::findReport("resultado");

    EXPECT_EQ(failure([&] {
                  reports::writePdf(driver(), result, outputPath("r.pdf"),
                                    {"contabil", QDateTime::currentDateTime()}, nullptr);
              }),
              "Table11: Field 'Impostos' not found");
    // An empty message means that the CSV was written, as the listing below confirms: "r.csv" is
    // there and the refused PDF left nothing.
    EXPECT_EQ(failure([&] { reports::writeCsv(driver(), result, outputPath("r.csv"), nullptr); }),
              "");
    EXPECT_EQ(outputFiles(), std::vector<std::string>{"r.csv"});

    // The file removed ends in ".db" while the message names "tabela2.DB": the expected text keeps
    // the capitals of the name in the message, not those on the disk.
    ASSERT_EQ(::unlink((aliasDirectory() + "/tabela2.db").c_str()), 0);
    EXPECT_EQ(failure([&] {
                  reports::writeCsv(driver(), *reports::findReport("estoques"), outputPath("e.csv"),
                                    nullptr);
              }),
              "Arquivo de tabela não encontrado: " + aliasDirectory() + "/tabela2.DB");
}

}  // namespace
