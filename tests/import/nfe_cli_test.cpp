// quorvane-db import-nfe run as a clerk or a script runs it over a month's folder: summaries,
// warnings, exit status and the alias named last.

#include <gtest/gtest.h>

#include <fstream>

#include "data/data_fixtures.h"
#include "nfe_files.h"
#include "support/run_program.h"

namespace {

namespace fs = std::filesystem;

// Runs the quorvane-db program on a temporary home folder and checks what a user sees: exit
// status, output and error text. Three invoices, one of them an entry to be refused, go into a
// month's folder beside a text file, and an aliases.ini names two databases. One table of command
// lines is then run in order against that same home, so what one command stores decides what the
// next one answers. Text is matched by fragments, which leaves the rest of each line free to
// change.
bool contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

TEST(ImportNfeCommand, AFoldersInvoicesEachStoredOnceWithSummariesAndExitStatus) {
    data_test::TemporaryDirectory home;
    const fs::path folder = fs::path(home.path()) / "maio";
    fs::create_directories(folder);
    fs::create_directories(fs::path(home.path()) / "config/quorvane");
    // The stream is a temporary, closed at the end of this statement, so the aliases are on disk
    // before the program starts. The program finds them because run() points XDG_CONFIG_HOME at
    // this config folder.
    std::ofstream(fs::path(home.path()) / "config/quorvane/aliases.ini")
        << "[contabil]\npath = " << home / "contabil"
        << "\n[loja2]\npath = " << home / "loja2"
        << "\n";
    nfe_test::TestInvoice first;
    first.items = {{"ARZ01", "Arroz Tipo 1 5kg", "UN", "12", "25", "300.00",
                    nfe_test::icms00("300.00", "18.00", "54.00"), "<vFrete>10.00</vFrete>"}};
    first.icmsTotal = "54.00";
    first.moreTotals = "<vFrete>10.00</vFrete>";
    // A copy with its own number gets its own access key. Quantity, value and ICMS shrink together
    // so that the unit cost stays the same: (300 - 54) / 12 and (75 - 13.50) / 3 are both 20.50.
    nfe_test::TestInvoice second = first;
    second.number = "1300";
    second.items[0].quantity = "3";
    second.items[0].value = "75.00";
    second.items[0].icms = nfe_test::icms00("75.00", "18.00", "13.50");
    nfe_test::TestInvoice entry = first;
    entry.number = "1301";
    entry.operation = "0";
    // In name order: the entry is refused between the two that are stored.
    first.writeTo(folder / "a-1234.xml");
    // The upper-case extension must be picked up too: the summaries count three files read.
    entry.writeTo(folder / "b-1301.XML");
    second.writeTo(folder / "c-1300.xml");
    // Not an .xml file, so it must not add to the three counted.
    std::ofstream(folder / "leia-me.txt") << "notas de maio\n";

    // Kiritimati is 14 hours ahead of UTC, so the issue time is 15:40 on 1 June there; 31/05/2024
    // in the output has to come from the date as written.
    const auto run = [&](const std::vector<std::string>& arguments) {
        // The issue date is the issuer's own day whatever this machine's time zone: 22:40 at
        // -03:00 on the 31st is already June in Kiritimati.
        return test_support::runProgram(
            QUORVANE_BINARY_DIR "/quorvane-db", arguments,
            {{"XDG_CONFIG_HOME", home / "config"}, {"TZ", "Pacific/Kiritimati"}});
    };
    // The order matters. The dry run needs an alias still without tables, the folder run creates
    // them, and the repeat is refused because the folder run stored that key. The same file then
    // goes into loja2, which shows that a key counts as imported per alias.
    const struct {
        const char* what;
        std::vector<std::string> arguments;
        // One refused invoice is enough for 1, even when the others in the folder are stored.
        int exitCode;
        std::vector<std::string> standardOutput;
        std::vector<std::string> standardError;
    } cases[] = {
        {"a dry run on an alias without its tables",
         {"import-nfe", "--dry-run", folder.string()},
         1,
         {"O alias ainda não tem as tabelas",
          "a-1234.xml: NF-e " + first.key() + ", nº 1234 de 31/05/2024",
          "fornecedor Casa Norte Distribuidora Ltda (CNPJ "
          "04252011000110), novo",
          "seria gravada", "frete R$ 10,00: listados, não somados",
          "NF-e: 3 lidas, 2 seriam gravadas, 1 recusadas; 2 itens, 1 produtos novos",
          "Simulação (--dry-run): nada foi gravado"},
         {"b-1301.XML: recusada: é uma nota de entrada (tpNF 0)"}},
        {"the folder",
         {"import-nfe", folder.string()},
         1,
         {"Criadas 4 tabelas", "a-1234.xml: NF-e",
          "item 1: Arroz Tipo 1 5kg (produto novo), 12 "
          "por R$ 300,00, ICMS R$ 54,00 (ICMS00), C.U. R$ 20,50, custo R$ 246,00; estoque 12 / "
          "R$ 246,00",
          "c-1300.xml: NF-e",
          "item 1: Arroz Tipo 1 5kg, 3 por R$ 75,00, ICMS R$ "
          "13,50 (ICMS00), C.U. R$ 20,50, custo R$ 61,50; estoque 15 / R$ 307,50",
          "  gravada", "NF-e: 3 lidas, 2 gravadas, 1 recusadas"},
         {"b-1301.XML: recusada"}},
        {"one of them again",
         {"import-nfe", (folder / "a-1234.xml").string()},
         1,
         {"a-1234.xml: recusada, nada foi gravado", "NF-e: 1 lidas, 0 gravadas, 1 recusadas"},
         {"a-1234.xml: recusada: esta NF-e já foi importada em "}},
        {"into another alias, named last",
         {"import-nfe", (folder / "a-1234.xml").string(), (folder / "c-1300.xml").string(),
          "loja2"},
         0,
         {"Alias \"loja2\"", "NF-e: 2 lidas, 2 gravadas, 0 recusadas"},
         {}},
        {"a folder without invoices",
         {"import-nfe", home / "config"},
         1,
         {"NF-e: 0 lidas"},
         {"nenhum arquivo .xml na pasta"}},
        {"no file", {"import-nfe"}, 1, {}, {"uso: quorvane-db"}},
        {"an option it does not know", {"import-nfe", "--depressa", folder}, 1, {}, {"uso:"}},
    };
    for (const auto& command : cases) {
        SCOPED_TRACE(command.what);
        const test_support::ProgramRun result = run(command.arguments);
        EXPECT_EQ(result.exitCode, command.exitCode) << result.standardError;
        // Each fragment is searched for on its own, so their order in the output is not checked.
        for (const std::string& part : command.standardOutput)
            EXPECT_TRUE(contains(result.standardOutput, part)) << part << "\n"
                                                               << result.standardOutput;
        for (const std::string& part : command.standardError)
            EXPECT_TRUE(contains(result.standardError, part)) << part << "\n"
                                                              << result.standardError;
        // An empty list is a strict expectation, not a missing one: the run into loja2 refuses
        // nothing and must leave standard error blank.
        if (command.standardError.empty()) {
            EXPECT_EQ(result.standardError, "");
        }
    }
}

}  // namespace
