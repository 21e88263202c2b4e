// Kills the clerk's saves (registrations, acquisitions, sales) and the admin tool's create with
// SIGKILL at random moments, many times each. After every kill the admin tool's check passes and
// changes nothing, every table file passes SQLite's integrity check, every save or file that the
// program reported is stored whole, and nothing but the one in flight differs.
//
// QUORVANE_KILL_ROUNDS sets how many kills of each (20 by default; a long run takes thousands)
// and QUORVANE_KILL_SEED repeats the moments of an earlier run.

#include <signal.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "program_alias.h"
#include "support/running_program.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using program_test::kAdminTool;
using program_test::kClerk;
using program_test::Rows;
using program_test::StoredFile;
using test_support::RunningProgram;
using test_support::runProgram;

long numberFromEnvironment(const char* name, long fallback) {
    const char* value = std::getenv(name);
    return value && *value ? std::stol(value) : fallback;
}

// A stored number read back from its text; "" (an empty field) reads 0.
double number(const std::string& text) {
    return text.empty() ? 0 : std::stod(text);
}

// Kills the programs of this system on the alias.
class KilledRuns : public program_test::ProgramAlias {
public:
    // True when a killed program left a journal behind: it was stopped in the middle of a write.
    bool journalLeft() const {
        if (!fs::exists(alias())) return false;
        for (const auto& entry : fs::directory_iterator(alias())) {
            const std::string name = entry.path().filename().string();
            if (name.find("-journal") != std::string::npos || name.find("-mj") != std::string::npos)
                return true;
        }
        return false;
    }

    // Runs the admin tool's check and expects it to end with one of `statuses` and to change
    // nothing, though a killed write still waits to be put back in the alias directory. Returns
    // its exit status.
    int expectCheckPasses(const std::set<int>& statuses = {0}) {
        const test_support::ProgramRun check = runChangingNothing(kAdminTool, {"check"});
        EXPECT_TRUE(statuses.contains(check.exitCode))
            << check.exitCode << "\n"
            << check.standardOutput << check.standardError;
        return check.exitCode;
    }

    // The super-journals that killed saves across files left in the alias directory.
    std::set<std::string> superJournals() const {
        std::set<std::string> names;
        for (const auto& entry : fs::directory_iterator(alias()))
            if (entry.path().filename().string().find("-mj") != std::string::npos)
                names.insert(entry.path().filename().string());
        return names;
    }

    // Every table file present passes SQLite's full check; opening it puts back a killed write.
    void expectSoundFiles() {
        for (const engine::TableSchema& schema : data::tableSchemas()) {
            if (!fs::exists(file(schema.fileName))) continue;
            StoredFile stored(file(schema.fileName));
            EXPECT_EQ(stored.rows("PRAGMA integrity_check"), (Rows{{"ok"}})) << schema.fileName;
        }
    }
};

// --- The clerk's saves ----------------------------------------------------------------------

// A flow of the clerk's saves: the rows it starts from, and the check of what it stored.
struct SavingFlow {
    const char* name;  // as the clerk program names it
    std::function<void(KilledRuns&)> seed;
    // Expects the files to hold saves 1 to M whole and nothing else; returns M.
    std::function<long(KilledRuns&)> storedSaves;
};

class KilledSaves : public KilledRuns, public testing::WithParamInterface<SavingFlow> {};

// The registrations 1 to M: supplier n with every field as the clerk typed it, each once.
long registrations(KilledRuns& test) {
    const Rows suppliers =
        StoredFile(test.file("tabela.db"))
            .rows(
                "SELECT \"Nome\", \"Endereço\", \"CNPJ\", \"IE\", \"Produtos\", \"Codigo\", "
                "\"Valor\", \"C.U.\", \"ICMS\" FROM tabela ORDER BY \"CNPJ\"");
    const long saves = static_cast<long>(suppliers.size());
    for (long n = 1; n <= saves; ++n) {
        const std::string tag = std::to_string(n);
        const std::vector<std::string>& row = suppliers[n - 1];
        EXPECT_EQ(row[0], "Fornecedor " + tag) << "registrations 1 to " << saves;
        EXPECT_EQ(row[1], "Rua " + tag);
        EXPECT_EQ(number(row[2]), n);
        EXPECT_EQ(number(row[3]), n + 0.5);
        EXPECT_EQ(row[4], "Produto " + tag);
        EXPECT_EQ(row[5], "C" + tag);
        EXPECT_EQ(number(row[6]), n / 4.0);
        EXPECT_EQ(row[7] + row[8], "") << "no unit cost or purchase value typed";
    }
    for (const char* other : {"tabela2.db", "tabela3.db", "tabela4.db"})
        EXPECT_EQ(StoredFile(test.file(other))
                      .rows("SELECT count(*) FROM " + std::string(other).substr(0, 7)),
                  (Rows{{"0"}}))
            << other;
    return saves;
}

// The acquisitions 1 to M: the acquisition with invoice number n, one balance row of each
// (quantity n, the newest first) with its unit cost, the product with the last one's.
long acquisitions(KilledRuns& test) {
    const Rows bought = StoredFile(test.file("tabela4.db"))
                            .rows(
                                "SELECT CAST(\"Número\" AS INTEGER), \"C.U.\" FROM tabela4 "
                                "ORDER BY \"Número\"");
    const long saves = static_cast<long>(bought.size());
    for (long n = 1; n <= saves; ++n)
        EXPECT_EQ(bought[n - 1][0], std::to_string(n)) << "acquisitions 1 to " << saves;
    const Rows balances = StoredFile(test.file("tabela2.db"))
                              .rows(
                                  "SELECT CAST(\"Quantidade\" AS INTEGER), \"C.U.\", "
                                  "\"Produto\", \"Data\" FROM tabela2 ORDER BY quorvane_order");
    EXPECT_EQ(static_cast<long>(balances.size()), saves) << "one balance row per acquisition";
    for (std::size_t place = 0; place < balances.size(); ++place) {
        const long quantity = saves - static_cast<long>(place);
        EXPECT_EQ(balances[place][0], std::to_string(quantity)) << "newest balance first";
        if (quantity >= 1 && quantity <= saves) {
            EXPECT_EQ(balances[place][1], bought[quantity - 1][1])
                << "the balance row of acquisition " << quantity << " has its unit cost";
        }
        EXPECT_EQ(balances[place][2], "Arroz");
        EXPECT_EQ(balances[place][3], "01/01/2026");
    }
    const Rows product = StoredFile(test.file("tabela.db")).rows("SELECT \"C.U.\" FROM tabela");
    EXPECT_EQ(product.size(), 1u);
    if (!product.empty()) {
        EXPECT_EQ(product[0][0], saves > 0 ? bought[saves - 1][1] : "")
            << "the product holds the last stored acquisition's unit cost";
    }
    EXPECT_EQ(StoredFile(test.file("tabela3.db")).rows("SELECT count(*) FROM tabela3"),
              (Rows{{"0"}}));
    return saves;
}

constexpr double kFirstQuantity = 1e6;  // the stock balance the sales start from
constexpr double kUnitCost = 2;
constexpr double kUnitValue = 3;

// The sales 1 to M: sale n of n units at the product's unit cost and one price, one balance row
// of each (the newest first) lowered by its quantity and cost, the product with the purchase
// value of the last one's quantity.
long sales(KilledRuns& test) {
    // The revenue is the quantity times the price, rounded once.
    const Rows sold = StoredFile(test.file("tabela3.db"))
                          .rows(
                              "SELECT \"Quantidade\", \"Total\", \"PV\" = (SELECT \"PV\" FROM "
                              "tabela3 LIMIT 1), \"PV\" > \"C.U.\", \"Receita\" = \"Quantidade\" "
                              "* \"PV\", \"Produto\", \"Data\", \"C.U.\" FROM tabela3 ORDER BY "
                              "\"Quantidade\"");
    const long saves = static_cast<long>(sold.size());
    for (long n = 1; n <= saves; ++n) {
        const std::vector<std::string>& sale = sold[n - 1];
        EXPECT_EQ(number(sale[0]), n) << "sales 1 to " << saves;
        EXPECT_EQ(number(sale[1]), n * kUnitCost);
        EXPECT_EQ(sale[2], "1") << "one price for every sale";
        EXPECT_EQ(sale[3], "1") << "a price above the unit cost";
        EXPECT_EQ(sale[4], "1") << "the revenue of the quantity at the price";
        EXPECT_EQ(sale[5], "Arroz");
        EXPECT_EQ(sale[6], "02/01/2026");
        EXPECT_EQ(number(sale[7]), kUnitCost);
    }
    const Rows balances = StoredFile(test.file("tabela2.db"))
                              .rows(
                                  "SELECT \"Quantidade\", \"Total\", \"Data\", \"C.U.\" FROM "
                                  "tabela2 ORDER BY quorvane_order");
    EXPECT_EQ(static_cast<long>(balances.size()), saves + 1) << "one balance row per sale";
    for (std::size_t place = 0; place < balances.size(); ++place) {
        const long sale = saves - static_cast<long>(place);  // 0: the first balance
        const double soldBefore = static_cast<double>(sale) * (sale + 1) / 2;
        EXPECT_EQ(number(balances[place][0]), kFirstQuantity - soldBefore) << "newest first";
        EXPECT_EQ(number(balances[place][1]), (kFirstQuantity - soldBefore) * kUnitCost);
        EXPECT_EQ(balances[place][2], sale > 0 ? "02/01/2026" : "01/01/2026");
        EXPECT_EQ(number(balances[place][3]), kUnitCost);
    }
    const Rows product = StoredFile(test.file("tabela.db")).rows("SELECT \"ICMS\" FROM tabela");
    EXPECT_EQ(product.size(), 1u);
    if (!product.empty()) {
        EXPECT_EQ(product[0][0].empty(), saves == 0);
        EXPECT_EQ(number(product[0][0]), saves * kUnitValue)
            << "the product holds the purchase value of the last stored sale";
    }
    EXPECT_EQ(StoredFile(test.file("tabela4.db")).rows("SELECT count(*) FROM tabela4"),
              (Rows{{"0"}}));
    return saves;
}

TEST_P(KilledSaves, EverySaveIsStoredWholeOrNotAtAll) {
    GetParam().seed(*this);
    const long rounds = numberFromEnvironment("QUORVANE_KILL_ROUNDS", 20);
    const auto seed = static_cast<unsigned>(
        numberFromEnvironment("QUORVANE_KILL_SEED", static_cast<long>(std::random_device{}())));
    SCOPED_TRACE("QUORVANE_KILL_SEED=" + std::to_string(seed));
    std::mt19937 random(seed);
    std::uniform_int_distribution<int> moment(0, 40);  // milliseconds of saving before the kill
    const auto start = Clock::now();
    long stored = 0;
    long caughtWriting = 0;
    long superJournalsLeft = 0;
    for (long round = 1; round <= rounds; ++round) {
        // What earlier kills left that no journal names: SQLite never removes it itself.
        const std::set<std::string> leftBefore = superJournals();
        superJournalsLeft += static_cast<long>(leftBefore.size());
        RunningProgram clerk(kClerk, {GetParam().name, alias(), std::to_string(stored + 1)});
        ASSERT_TRUE(clerk.readUntil([](const std::string& output) {
            return output.find("ready\n") != std::string::npos;
        })) << "round "
            << round << ": " << clerk.output();
        std::this_thread::sleep_for(std::chrono::milliseconds(moment(random)));
        clerk.stop(SIGKILL);
        if (journalLeft()) ++caughtWriting;
        const long reported = clerk.lastNumberAfter("saved ");
        const long before = stored;
        expectCheckPasses();
        expectSoundFiles();
        stored = GetParam().storedSaves(*this);
        ASSERT_FALSE(HasFailure()) << "round " << round;
        ASSERT_GE(stored, std::max(reported, before)) << "a reported save is missing";
        ASSERT_LE(stored, std::max(reported, before) + 1) << "more saves stored than begun";
        // A run that saved has removed them.
        if (reported > before) {
            for (const std::string& left : leftBefore)
                ASSERT_FALSE(superJournals().contains(left)) << left << ", round " << round;
        }
    }
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    std::printf(
        "killed %s: %ld kills, %ld saves stored, %ld kills during a write, %ld super-journals "
        "left by a kill, %.1f s\n",
        GetParam().name, rounds, stored, caughtWriting, superJournalsLeft, seconds);
}

INSTANTIATE_TEST_SUITE_P(
    Flows, KilledSaves,
    testing::Values(SavingFlow{"registrations", [](KilledRuns& test) { test.makeAlias({}); },
                               registrations},
                    SavingFlow{"acquisitions",
                               [](KilledRuns& test) {
                                   test.makeAlias({{"tabela.db",
                                                    {{"Produtos", std::string("Arroz")},
                                                     {"Nome", std::string("Casa Norte")},
                                                     {"Valor", 10.0}}}});
                               },
                               acquisitions},
                    SavingFlow{"sales",
                               [](KilledRuns& test) {
                                   test.makeAlias({{"tabela.db",
                                                    {{"Produtos", std::string("Arroz")},
                                                     {"Nome", std::string("Casa Norte")},
                                                     {"Valor", kUnitValue},
                                                     {"C.U.", kUnitCost}}},
                                                   {"tabela2.db",
                                                    {{"Data", std::string("01/01/2026")},
                                                     {"Produto", std::string("Arroz")},
                                                     {"Quantidade", kFirstQuantity},
                                                     {"C.U.", kUnitCost},
                                                     {"Total", kFirstQuantity * kUnitCost}}}});
                               },
                               sales}),
    [](const auto& info) { return std::string(info.param.name); });

// --- The admin tool's create -------------------------------------------------------------------

// The table files whose making the tool reported.
std::vector<std::string> reportedFiles(const std::string& output) {
    std::vector<std::string> files;
    for (const engine::TableSchema& schema : data::tableSchemas())
        if (output.find("\n" + schema.fileName + ": criado com") != std::string::npos)
            files.push_back(schema.fileName);
    return files;
}

TEST_F(KilledRuns, ACreateLeavesEachFileWholeOrAbsentAndRunsAgainToTheEnd) {
    const long rounds = numberFromEnvironment("QUORVANE_KILL_ROUNDS", 20);
    const auto seed = static_cast<unsigned>(
        numberFromEnvironment("QUORVANE_KILL_SEED", static_cast<long>(std::random_device{}())));
    SCOPED_TRACE("QUORVANE_KILL_SEED=" + std::to_string(seed));
    std::mt19937 random(seed);
    // The kills fall anywhere in the time that one whole create takes here.
    const auto begun = Clock::now();
    ASSERT_EQ(runProgram(kAdminTool, {"create"}).exitCode, 0);
    const auto whole = std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - begun);
    std::uniform_int_distribution<long> moment(0, whole.count() * 3 / 2);
    const auto start = Clock::now();
    long caughtMaking = 0;
    for (long round = 1; round <= rounds; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        fs::remove_all(alias());
        RunningProgram create(kAdminTool, {"create"});
        std::this_thread::sleep_for(std::chrono::microseconds(moment(random)));
        create.stop(SIGKILL);
        // Every file present is whole, above all those the tool reported: none is half made.
        const int checked = expectCheckPasses({0, 2});
        expectSoundFiles();
        for (const std::string& reported : reportedFiles(create.output()))
            EXPECT_TRUE(fs::exists(file(reported))) << reported << " reported, not there";
        for (const engine::TableSchema& schema : data::tableSchemas()) {
            if (!fs::exists(file(schema.fileName))) continue;
            const std::string table = schema.fileName.substr(0, schema.fileName.find('.'));
            EXPECT_EQ(StoredFile(file(schema.fileName))
                          .rows("SELECT count(*) FROM sqlite_schema WHERE name = '" + table + "'"),
                      (Rows{{"1"}}))
                << schema.fileName << " is half made";
        }
        // What the kill left unmade, a create makes without a hand to help it.
        if (checked == 2) {
            ++caughtMaking;
            const test_support::ProgramRun again = runProgram(kAdminTool, {"create"});
            EXPECT_EQ(again.exitCode, 0) << again.standardOutput << again.standardError;
        }
        expectCheckPasses();
        for (const auto& entry : fs::directory_iterator(alias()))
            EXPECT_NE(entry.path().extension(), ".creating") << entry.path() << " left";
        ASSERT_FALSE(HasFailure());
    }
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    std::printf("killed creates: %ld kills, %ld before the alias was whole, %.1f s\n", rounds,
                caughtMaking, seconds);
}

}  // namespace
