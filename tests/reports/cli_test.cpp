// quorvane-report run as a script runs it: its exit status, its messages and the file it leaves.

#include <gtest/gtest.h>

#include <QDir>
#include <QProcess>
#include <QTemporaryDir>

#include "report_fixture.h"

namespace {

// Starts the built command-line tool as a child process and compares its exit status, its two
// output streams and the files it leaves with what is expected. A test first stores the rows it
// needs in the fixture's alias directory, then calls run, which writes an alias file under a
// temporary home, points the child's environment there and gathers the outcome in one RunResult.
// Refusals are told by status 1 and the beginning of standard error, while successful exports are
// read back from the path given on the command line.
struct RunResult {
    int exitCode;
    std::string standardOutput;
    std::string standardError;
};

class CommandLineTest : public ReportTest {
protected:
    // Runs the tool with the alias "contabil" configured to the fixture's alias directory, with
    // `settings` in its section, and "vazio" to a directory that does not exist.
    RunResult run(const QStringList& arguments, const std::string& settings = "") {
        // The alias file is written again on each call, so settings given to one run do not reach
        // the next run in the same test.
        const QString config = home_.filePath(QStringLiteral("config"));
        QDir().mkpath(config + QStringLiteral("/quorvane"));
        // The settings are pasted between the path line and "[vazio]", so a non-empty text has to
        // end in a newline, or the next section header would run on from its last line.
        writeFile((config + QStringLiteral("/quorvane/aliases.ini")).toStdString(),
                  "[contabil]\npath = " + aliasDirectory() + "\n" + settings + "[vazio]\npath = " +
                      home_.filePath(QStringLiteral("nada")).toStdString() + "\n");
        // The child gets the whole environment of the test process; only the two XDG variables are
        // replaced, which keeps the aliases and data of whoever runs the tests out of the results.
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("XDG_CONFIG_HOME"), config);
        environment.insert(QStringLiteral("XDG_DATA_HOME"), home_.filePath(QStringLiteral("data")));
        QProcess process;
        process.setProcessEnvironment(environment);
        // The arguments go as a list with no shell between, so accents, blanks and an empty
        // argument would reach the tool as they are.
        process.start(QStringLiteral(QUORVANE_BINARY_DIR "/quorvane-report"), arguments);
        // The wait also fails when the program could not be started, not only after two minutes.
        // Both give -1, which no test expects, so neither passes for a refusal.
        if (!process.waitForFinished(120000)) {
            process.kill();
            process.waitForFinished();
            return {-1, "", "did not end"};
        }
        return {process.exitCode(), process.readAllStandardOutput().toStdString(),
                process.readAllStandardError().toStdString()};
    }

    // Removed with its contents when the fixture object goes; googletest makes a new one for each
    // test. The "nada" directory that "vazio" names is not created here.
    QTemporaryDir home_;
};

QString q(const std::string& text) {
    return QString::fromStdString(text);
}

TEST_F(CommandLineTest, RefusalsExitWithOneAndSayWhyLeavingNoFile) {
    // The cases share this path, and it could be written to, so a missing file comes from the
    // refusal and not from the place.
    const std::string out = outputPath("saida.csv");
    const struct {
        const char* what;
        QStringList arguments;
        std::string message;
    } cases[] = {
        {"alias not defined",
         {"fornecedores", "--csv", q(out), "outro"},
         "quorvane-report: Alias \"outro\" não definido em "},
        {"alias directory missing",
         {"produtos", "--pdf", q(out), "vazio"},
         "quorvane-report: Diretório do alias não encontrado: "},
        {"unknown report",
         {"clientes", "--csv", q(out)},
         "quorvane-report: relatório desconhecido \"clientes\"; use fornecedores, produtos, "
         "estoques ou resultado"},
        {"unwritable file",
         {"estoques", "--csv", q(outputPath("faltando/saida.csv"))},
         "quorvane-report: Não foi possível criar o arquivo \"" + outputPath("faltando/saida.csv") +
             "\": a pasta não existe"},
        {"unknown format", {"estoques", "--xls", q(out)}, "uso: quorvane-report"},
        {"file missing", {"estoques"}, "uso: quorvane-report"},
        {"two files", {"estoques", "--csv", q(out), "--pdf", q(out)}, "uso: quorvane-report"},
        {"a limit without its date", {"estoques", "--csv", q(out), "--de"}, "uso: quorvane-report"},
        {"a limit twice",
         {"estoques", "--csv", q(out), "--de", "01/06/2004", "--de", "02/06/2004"},
         "uso: quorvane-report"},
        {"a report without dates",
         {"fornecedores", "--csv", q(out), "--de", "01/06/2004"},
         "quorvane-report: O relatório fornecedores não se limita a um período: o arquivo "
         "tabela.DB não tem o campo \"Data\" (um período serve a estoques e resultado)"},
        {"a date that is none",
         {"estoques", "--pdf", q(out), "--ate", "31/06/2004"},
         "quorvane-report: Data final inválida: \"31/06/2004\"; escreva DD/MM/AAAA, como "
         "02/06/2004"},
        {"a period that ends before it begins",
         {"resultado", "--csv", q(out), "--de", "02/06/2004", "--ate", "01/06/2004"},
         "quorvane-report: O período termina (01/06/2004) antes de começar (02/06/2004)"},
    };
    for (const auto& entry : cases) {
        const RunResult result = run(entry.arguments);
        EXPECT_EQ(result.exitCode, 1) << entry.what;
        // Searching backwards from position 0 can match only at the start, so this is a "begins
        // with" test: messages that go on with a path or a longer usage text need only their
        // opening listed.
        EXPECT_EQ(result.standardError.rfind(entry.message, 0), 0u)
            << entry.what << ": " << result.standardError;
        // Looked at after each run, so the first case named in the failures is the one that left a
        // file.
        EXPECT_TRUE(outputFiles().empty()) << entry.what;
    }
}

TEST_F(CommandLineTest, WritesEachFormatAndSaysSo) {
    storeRow("tabela.db", {{"Nome", text("Ana")}, {"Produtos", text("Sal")}});
    storeRow("tabela.db", {{"Nome", text("Bia")}, {"Produtos", text("Açúcar")}});
    for (const char* format : {"csv", "pdf"}) {
        const std::string path = outputPath(std::string("fornecedores.") + format);
        const RunResult result = run({"fornecedores", QStringLiteral("--") + format, q(path)});
        EXPECT_EQ(result.exitCode, 0) << result.standardError;
        // The whole output is compared: the title in capitals, the number of rows without the
        // header, and the path just as it was given.
        EXPECT_EQ(result.standardOutput, "FORNECEDORES: 2 linhas em " + path + "\n");
        const std::string content = readFile(path);
        // The CSV is compared byte for byte, with its byte-order mark and CRLF line ends. Ana has
        // no address, CNPJ or IE, hence the four semicolons between "Ana" and "Sal".
        if (std::string(format) == "csv") {
            EXPECT_EQ(content,
                      "\xEF\xBB\xBFNome;Endereço;CNPJ;IE;Produtos\r\nAna;;;;Sal\r\n"
                      "Bia;;;;Açúcar\r\n");
        } else {
            // A PDF is searched through its extracted text; the accented word belongs to the
            // second row, so it also shows that the export went past the first.
            EXPECT_NE(pdfText(path).find("Açúcar"), std::string::npos);
        }
    }
}

TEST_F(CommandLineTest, HelpPrintsTheUsageOnStandardOutput) {
    for (const char* option : {"--help", "-h"}) {
        const RunResult result = run({option});
        EXPECT_EQ(result.exitCode, 0) << option;
        EXPECT_EQ(result.standardOutput.rfind("uso: quorvane-report RELATÓRIO --pdf ARQUIVO", 0),
                  0u)
            << result.standardOutput;
        EXPECT_NE(result.standardOutput.find("--de"), std::string::npos);
        // Asked for, the usage is a success on standard output; after wrong arguments the same
        // opening goes to standard error with status 1.
        EXPECT_EQ(result.standardError, "");
        EXPECT_TRUE(outputFiles().empty());
    }
}

TEST_F(CommandLineTest, APeriodLimitsTheRowsAndSaysWhatItLeftOut) {
    // One date before the period, one on each limit, one after it and one text that is no date.
    // Both limits count as inside, so two rows remain.
    for (const char* date : {"31/05/2004", "01/06/2004", "30/06/2004", "1/7/2004", "junho"})
        storeRow("tabela2.db", {{"Data", text(date)}, {"Produto", text(date)}});
    const std::string path = outputPath("estoques.csv");
    const RunResult result =
        run({"estoques", "--csv", q(path), "--de", "01/06/2004", "--ate", "30/06/2004"});
    EXPECT_EQ(result.exitCode, 0) << result.standardError;
    EXPECT_EQ(result.standardOutput,
              "ESTOQUES: 2 linhas em " + path + " (Período: 01/06/2004 a 30/06/2004)\n");
    // Only "junho" is counted: "1/7/2004" is read as a date despite its single digits and is left
    // out without a warning. The warning does not change the exit status, which stays 0.
    EXPECT_EQ(result.standardError,
              "quorvane-report: aviso: 1 linha com \"Data\" que não é uma data (DD/MM/AAAA) ficou "
              "fora do período.\n");
    EXPECT_EQ(readFile(path),
              "\xEF\xBB\xBF"
              "Data;C.U.;Quantidade;Total;Produto\r\n01/06/2004;;;;01/06/2004\r\n"
              "30/06/2004;;;;30/06/2004\r\n");
}

TEST_F(CommandLineTest, PdfHeadingNamesTheCompanyOfTheAliasSection) {
    storeRow("tabela.db", {{"Nome", text("Ana")}, {"Produtos", text("Sal")}});
    const std::string path = outputPath("fornecedores.pdf");
    // The setting holds 14 bare digits and the heading shows them punctuated, with the leading
    // zero kept: 01234567000195 becomes 01.234.567/0001-95.
    const RunResult named = run({"fornecedores", "--pdf", q(path)},
                                "empresa = Comércio São João Ltda\ncnpj = 01234567000195\n");
    EXPECT_EQ(named.exitCode, 0) << named.standardError;
    EXPECT_NE(pdfText(path).find("Comércio São João Ltda — CNPJ 01.234.567/0001-95"),
              std::string::npos)
        << pdfText(path);

    // This run has no company name and a CNPJ of four digits. The path already holds the PDF of
    // the run before, so only the status and the message are checked.
    const RunResult refused = run({"fornecedores", "--pdf", q(path)}, "cnpj = 1234\n");
    EXPECT_EQ(refused.exitCode, 1);
    EXPECT_EQ(
        refused.standardError.rfind("quorvane-report: CNPJ \"1234\" do alias \"contabil\"", 0), 0u)
        << refused.standardError;
    // A CSV has no heading: the setting does not stop it.
    const RunResult csv = run({"fornecedores", "--csv", q(outputPath("f.csv"))}, "cnpj = 1234\n");
    EXPECT_EQ(csv.exitCode, 0) << csv.standardError;
}

}  // namespace
