// Kills a program with SIGKILL at random moments while it saves acquisitions, many times: every
// save it reported is stored whole, the one in flight is stored whole or not at all, and every
// table file passes SQLite's integrity check.
//
// QUORVANE_KILL_ROUNDS sets how many kills (20 by default; a long run takes hundreds) and
// QUORVANE_KILL_SEED repeats the moments of an earlier run.

#include <gtest/gtest.h>
#include <signal.h>
#include <sqlite3.h>

#include <QTemporaryDir>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "data/schema.h"
#include "engine/alias.h"
#include "support/running_program.h"

namespace {

using Clock = std::chrono::steady_clock;

long numberFromEnvironment(const char* name, long fallback) {
    const char* value = std::getenv(name);
    return value && *value ? std::stol(value) : fallback;
}

// The saver program, started with its standard output on a pipe.
class Saver {
public:
    Saver(const std::string& alias, long firstNumber)
        : program_(QUORVANE_BINARY_DIR "/acquisition_saver", {alias, std::to_string(firstNumber)}) {
    }

    // Reads the program's lines until it says it is ready; false when it ended or took too long.
    bool waitUntilReady() {
        return program_.readUntil(
            [](const std::string& text) { return text.find("ready\n") != std::string::npos; });
    }
    void kill() { program_.stop(SIGKILL); }
    // The invoice number of the last save the program reported; 0 for none.
    long lastSaved() const { return program_.lastNumberAfter("saved "); }
    const std::string& output() const { return program_.output(); }

private:
    test_support::RunningProgram program_;
};

// One table file opened as an administrator would; SQLite rolls back what a killed program left
// half-written when the file is first read.
class StoredFile {
public:
    explicit StoredFile(const std::string& path) {
        if (sqlite3_open(path.c_str(), &database_) != SQLITE_OK)
            throw std::runtime_error("cannot open " + path);
    }
    ~StoredFile() { sqlite3_close(database_); }
    // Every row of a query, each column as text ("" for NULL).
    std::vector<std::vector<std::string>> rows(const std::string& sql) {
        std::vector<std::vector<std::string>> result;
        sqlite3_stmt* statement = nullptr;
        if (sqlite3_prepare_v2(database_, sql.c_str(), -1, &statement, nullptr) != SQLITE_OK) {
            ADD_FAILURE() << sql << ": " << sqlite3_errmsg(database_);
            return result;
        }
        while (sqlite3_step(statement) == SQLITE_ROW) {
            std::vector<std::string> row;
            for (int column = 0; column < sqlite3_column_count(statement); ++column) {
                const auto* text = sqlite3_column_text(statement, column);
                row.push_back(text ? reinterpret_cast<const char*>(text) : "");
            }
            result.push_back(row);
        }
        sqlite3_finalize(statement);
        return result;
    }

private:
    sqlite3* database_ = nullptr;
};

class KilledSaves : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(alias_.isValid());
        auto driver = engine::openAlias(engine::AliasConfig{"contabil", "sqlite", alias()});
        for (const engine::TableSchema& schema : data::tableSchemas()) driver->create(schema);
        auto products = driver->open("tabela.db");
        std::vector<engine::Value> product(products->columns().size());
        for (std::size_t column = 0; column < product.size(); ++column) {
            const std::string& name = products->columns()[column].name;
            if (name == "Produtos") product[column] = std::string("Arroz");
            if (name == "Nome") product[column] = std::string("Casa Norte");
            if (name == "Valor") product[column] = 10.0;
        }
        products->insert(std::nullopt, product);
    }

    std::string alias() const { return alias_.path().toStdString(); }

    // True when a killed program left a journal behind: it was stopped in the middle of a write.
    bool journalLeft() const {
        for (const auto& entry : std::filesystem::directory_iterator(alias())) {
            const std::string name = entry.path().filename().string();
            if (name.find("-journal") != std::string::npos || name.find("-mj") != std::string::npos)
                return true;
        }
        return false;
    }

    // Checks that the files hold saves 1 to M whole, M the number returned: the acquisitions
    // with invoice numbers 1 to M, one balance row of each (quantity N for save N, the newest
    // first) with the acquisition's unit cost, and the product with the last save's unit cost.
    long checkStoredSaves() {
        for (const char* fileName : {"tabela.db", "tabela2.db", "tabela3.db", "tabela4.db"}) {
            StoredFile file(alias() + "/" + fileName);
            EXPECT_EQ(file.rows("PRAGMA integrity_check"),
                      (std::vector<std::vector<std::string>>{{"ok"}}))
                << fileName;
        }
        StoredFile acquisitions(alias() + "/tabela4.db");
        const auto bought = acquisitions.rows(
            "SELECT CAST(\"Número\" AS INTEGER), \"C.U.\" FROM tabela4 ORDER BY \"Número\"");
        const long saves = static_cast<long>(bought.size());
        for (long number = 1; number <= saves; ++number)
            EXPECT_EQ(bought[number - 1][0], std::to_string(number))
                << "acquisitions 1 to " << saves;

        StoredFile stock(alias() + "/tabela2.db");
        const auto balances = stock.rows(
            "SELECT CAST(\"Quantidade\" AS INTEGER), \"C.U.\", \"Produto\", \"Data\" FROM tabela2 "
            "ORDER BY quorvane_order");
        EXPECT_EQ(static_cast<long>(balances.size()), saves) << "one balance row per acquisition";
        for (std::size_t place = 0; place < balances.size(); ++place) {
            const long quantity = saves - static_cast<long>(place);
            EXPECT_EQ(balances[place][0], std::to_string(quantity)) << "newest balance first";
            if (quantity >= 1 && quantity <= saves) {
                EXPECT_EQ(balances[place][1], bought[quantity - 1][1])
                    << "the balance row of save " << quantity << " has its unit cost";
            }
            EXPECT_EQ(balances[place][2], "Arroz");
            EXPECT_EQ(balances[place][3], "01/01/2026");
        }

        StoredFile products(alias() + "/tabela.db");
        const auto product = products.rows("SELECT \"C.U.\" FROM tabela");
        EXPECT_EQ(product.size(), 1u);
        if (!product.empty()) {
            EXPECT_EQ(product[0][0], saves > 0 ? bought[saves - 1][1] : "")
                << "the product holds the last stored save's unit cost";
        }
        return saves;
    }

    QTemporaryDir alias_;
};

TEST_F(KilledSaves, EverySaveIsStoredWholeOrNotAtAll) {
    const long rounds = numberFromEnvironment("QUORVANE_KILL_ROUNDS", 20);
    const auto seed = static_cast<unsigned>(
        numberFromEnvironment("QUORVANE_KILL_SEED", static_cast<long>(std::random_device{}())));
    SCOPED_TRACE("QUORVANE_KILL_SEED=" + std::to_string(seed));
    std::mt19937 random(seed);
    std::uniform_int_distribution<int> moment(0, 40);  // milliseconds of saving before the kill
    const auto start = Clock::now();
    long stored = 0;
    long caughtWriting = 0;
    for (long round = 1; round <= rounds; ++round) {
        Saver saver(alias(), stored + 1);
        ASSERT_TRUE(saver.waitUntilReady()) << "round " << round << ": " << saver.output();
        std::this_thread::sleep_for(std::chrono::milliseconds(moment(random)));
        saver.kill();
        if (journalLeft()) ++caughtWriting;
        const long reported = saver.lastSaved();
        const long before = stored;
        stored = checkStoredSaves();
        ASSERT_FALSE(HasFailure()) << "round " << round;
        ASSERT_GE(stored, std::max(reported, before)) << "a reported save is missing";
        ASSERT_LE(stored, std::max(reported, before) + 1) << "more saves stored than begun";
    }
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    std::printf("killed saves: %ld kills, %ld saves stored, %ld kills during a write, %.1f s\n",
                rounds, stored, caughtWriting, seconds);
}

}  // namespace
