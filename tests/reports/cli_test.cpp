// quorvane-report run as a script runs it: its exit status, its messages and the file it leaves.

#include <gtest/gtest.h>

#include <QDir>
#include <QProcess>
#include <QTemporaryDir>

#include "report_fixture.h"

namespace {

struct RunResult {
    int exitCode;
    std::string standardOutput;
    std::string standardError;
};

class CommandLineTest : public ReportTest {
protected:
    // Runs the tool with the alias "contabil" configured to the fixture's alias directory and
    // "vazio" to a directory that does not exist.
    RunResult run(const QStringList& arguments) {
        const QString config = home_.filePath(QStringLiteral("config"));
        QDir().mkpath(config + QStringLiteral("/quorvane"));
        writeFile((config + QStringLiteral("/quorvane/aliases.ini")).toStdString(),
                  "[contabil]\npath = " + aliasDirectory() + "\n[vazio]\npath = " +
                      home_.filePath(QStringLiteral("nada")).toStdString() + "\n");
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("XDG_CONFIG_HOME"), config);
        environment.insert(QStringLiteral("XDG_DATA_HOME"), home_.filePath(QStringLiteral("data")));
        QProcess process;
        process.setProcessEnvironment(environment);
        process.start(QStringLiteral(QUORVANE_BINARY_DIR "/quorvane-report"), arguments);
        if (!process.waitForFinished(120000)) {
            process.kill();
            process.waitForFinished();
            return {-1, "", "did not end"};
        }
        return {process.exitCode(), process.readAllStandardOutput().toStdString(),
                process.readAllStandardError().toStdString()};
    }

    QTemporaryDir home_;
};

QString q(const std::string& text) {
    return QString::fromStdString(text);
}

TEST_F(CommandLineTest, RefusalsExitWithOneAndSayWhyLeavingNoFile) {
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
    };
    for (const auto& entry : cases) {
        const RunResult result = run(entry.arguments);
        EXPECT_EQ(result.exitCode, 1) << entry.what;
        EXPECT_EQ(result.standardError.rfind(entry.message, 0), 0u)
            << entry.what << ": " << result.standardError;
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
        EXPECT_EQ(result.standardOutput, "FORNECEDORES: 2 linhas em " + path + "\n");
        const std::string content = readFile(path);
        if (std::string(format) == "csv") {
            EXPECT_EQ(content,
                      "\xEF\xBB\xBFNome;Endereço;CNPJ;IE;Produtos\r\nAna;;;;Sal\r\n"
                      "Bia;;;;Açúcar\r\n");
        } else {
            EXPECT_NE(pdfText(path).find("Açúcar"), std::string::npos);
        }
    }
}

}  // namespace
