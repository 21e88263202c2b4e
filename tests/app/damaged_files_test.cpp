// A damaged table file, one cut short, an empty one, a text file, another program's SQLite file
// or one holding another program's trigger or view where the suppliers' file should be: the admin
// tool's check, the window opening and the clerk reading every row each refuse with a clear
// message and exit status, never crash, and never change a byte or a time of the alias directory.

#include <functional>
#include <random>
#include <sstream>

#include "program_alias.h"

namespace {

using program_test::kAdminTool;
using program_test::kClerk;
using program_test::kProgram;
using test_support::readFile;
using test_support::writeFile;

constexpr std::size_t kPageSize = 4096;

struct DamageCase {
    const char* name;
    std::function<void(const std::string& path)> damage;  // done to the suppliers' file
    const char* message;  // what every refusal says, the file's path after it
    // Whether the window can never be made on it: else the damage may lie where opening does not
    // read, and is met when the rows are read.
    bool refusedAtOpening;
};

class DamagedFile : public program_test::ProgramAlias,
                    public testing::WithParamInterface<DamageCase> {
protected:
    void SetUp() override {
        ProgramAlias::SetUp();
        // Suppliers over many pages, and a row in every other file, so that no file is new.
        std::vector<program_test::SeedRow> rows;
        for (int supplier = 0; supplier < 300; ++supplier)
            rows.push_back({"tabela.db",
                            {{"Nome", "Fornecedor " + std::to_string(supplier)},
                             {"Endereço", std::string(30, 'r')},
                             {"Produtos", std::string("Arroz")},
                             {"Valor", 10.0 + supplier}}});
        rows.push_back({"tabela2.db", {{"Produto", std::string("Arroz")}, {"Quantidade", 5.0}}});
        rows.push_back({"tabela3.db", {{"Produto", std::string("Arroz")}, {"Quantidade", 1.0}}});
        rows.push_back({"tabela4.db", {{"Produto", std::string("Arroz")}, {"Quantidade", 6.0}}});
        makeAlias(rows);
        GetParam().damage(file("tabela.db"));
    }

    // Expects a line of `output` to refuse the suppliers' file, naming it and saying to restore
    // a backup.
    void expectRefusal(const std::string& output) {
        std::istringstream lines(output);
        for (std::string line; std::getline(lines, line);) {
            const auto path = line.find(file("tabela.db"));
            const auto message = line.find(GetParam().message);
            if (path != std::string::npos && message != std::string::npos && message < path &&
                line.find("cópia de segurança", path) != std::string::npos)
                return;
        }
        ADD_FAILURE() << "no refusal of tabela.db saying \"" << GetParam().message
                      << "\" and to restore a backup in:\n"
                      << output;
    }
};

TEST_P(DamagedFile, IsRefusedClearlyAndLeftAsItWas) {
    for (const char* depth : {"", "--full"}) {
        SCOPED_TRACE(std::string("check ") + depth);
        const test_support::ProgramRun check =
            runChangingNothing(kAdminTool, *depth ? std::vector<std::string>{"check", depth}
                                                  : std::vector<std::string>{"check"});
        EXPECT_EQ(check.exitCode, 1);
        expectRefusal(check.standardOutput);
        EXPECT_NE(check.standardOutput.find("tabela2.db: ok"), std::string::npos)
            << check.standardOutput;
    }
    if (GetParam().refusedAtOpening) {
        const test_support::ProgramRun program = runChangingNothing(kProgram, {});
        EXPECT_EQ(program.exitCode, 1);
        expectRefusal(program.standardError);
    }
    // The clerk's window reads every row of every view: the damage is met, wherever it lies. An
    // exit status of -1 would be an end by a signal.
    const test_support::ProgramRun browsing = runChangingNothing(kClerk, {"browse", alias()});
    if (GetParam().refusedAtOpening) {
        EXPECT_EQ(browsing.exitCode, 1);
    } else {
        EXPECT_TRUE(browsing.exitCode == 0 || browsing.exitCode == 1) << browsing.exitCode;
    }
    expectRefusal(browsing.standardOutput + browsing.standardError);
}

// Flips bytes at the start of a few of the pages that hold the suppliers' rows, chosen at random
// (from a fixed seed, so that every run meets the same damage): the headers and row pointers of
// the pages. The pages of the lookups, which reading the rows never needs, are left alone.
void flipBytesAtRandomPages(const std::string& path) {
    std::string bytes = readFile(path);
    std::vector<std::size_t> rowPages;
    for (std::size_t start = kPageSize; start + kPageSize <= bytes.size(); start += kPageSize)
        if (bytes.substr(start, kPageSize).find("Fornecedor ") != std::string::npos)
            rowPages.push_back(start);
    ASSERT_GT(rowPages.size(), 4u);
    std::mt19937 random(20260102);
    std::uniform_int_distribution<std::size_t> page(0, rowPages.size() - 1);
    std::uniform_int_distribution<std::size_t> offset(0, 15);
    for (int damaged = 0; damaged < 3; ++damaged) {
        const std::size_t start = rowPages[page(random)];
        for (int flip = 0; flip < 4; ++flip) bytes[start + offset(random)] ^= '\xff';
    }
    writeFile(path, bytes);
}

const char* const kDamaged = "Arquivo danificado";

INSTANTIATE_TEST_SUITE_P(
    Damage, DamagedFile,
    testing::Values(
        DamageCase{"BytesFlippedAtRandomPages", flipBytesAtRandomPages, kDamaged, false},
        DamageCase{"CutInThePageMiddle",
                   [](const std::string& path) {
                       const std::string bytes = readFile(path);
                       writeFile(path, bytes.substr(0, bytes.size() - kPageSize - kPageSize / 2));
                   },
                   kDamaged, false},
        DamageCase{"CutAfterTwoPages",
                   [](const std::string& path) {
                       writeFile(path, readFile(path).substr(0, 2 * kPageSize));
                   },
                   kDamaged, false},
        // A cell of the last page reaches past its end.
        DamageCase{"LastBytesChanged",
                   [](const std::string& path) {
                       std::string bytes = readFile(path);
                       bytes.replace(bytes.size() - 64, 64, std::string(64, '\xff'));
                       writeFile(path, bytes);
                   },
                   kDamaged, false},
        DamageCase{"AnotherProgramsTrigger",
                   [](const std::string& path) {
                       sqlite3* other = nullptr;
                       sqlite3_open(path.c_str(), &other);
                       sqlite3_exec(other,
                                    "CREATE TRIGGER t AFTER INSERT ON tabela BEGIN DELETE FROM "
                                    "tabela; END; CREATE VIEW v AS SELECT 1",
                                    nullptr, nullptr, nullptr);
                       sqlite3_close(other);
                   },
                   "Arquivo de tabela com o que o programa não criou: ", true},
        DamageCase{"ZeroLength", [](const std::string& path) { writeFile(path, ""); },
                   "Arquivo de tabela vazio: ", true},
        DamageCase{
            "TextFile",
            [](const std::string& path) { writeFile(path, "Nome;Produtos\nCasa Norte;Arroz\n"); },
            "Arquivo danificado ou não é um arquivo de tabela: ", true},
        DamageCase{"AnotherProgramsSqliteFile",
                   [](const std::string& path) {
                       std::filesystem::remove(path);
                       sqlite3* other = nullptr;
                       sqlite3_open(path.c_str(), &other);
                       sqlite3_exec(other,
                                    "PRAGMA journal_mode=WAL; PRAGMA application_id=1234; "
                                    "CREATE TABLE tabela (quorvane_id, quorvane_order, \"Nome\"); "
                                    "INSERT INTO tabela VALUES (1, 'a', 'Outro')",
                                    nullptr, nullptr, nullptr);
                       sqlite3_close(other);
                   },
                   "Arquivo de outro programa, não é um arquivo de tabela: ", true}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
