// Row filters the SQLite store evaluates, against their meaning read row by row, and the indexes a
// file keeps for the program's lookups: made at create, made for a file of the previous version,
// kept by every write, and never needed for a right answer.

#include <gtest/gtest.h>

#include <filesystem>
#include <random>

#include "engine/sqlite/sqlite_driver.h"
#include "engine_fixtures.h"
#include "filter_cases.h"

namespace {

using engine::ColumnKind;
using engine::Row;
using engine::RowFilter;
using engine::TableFile;
using engine::Value;
using engine_test::RawDatabase;
using namespace engine_test::filter_cases;

class FilterFile : public testing::Test {
protected:
    // A product file with the names above, made as `create` makes it, with or without lookups, in
    // an alias directory of its own.
    void make(bool withLookups) {
        file.reset();
        directory = alias.path() / (withLookups ? "indexed" : "plain");
        driver = engine::sqlite::openDriver(directory.string());
        driver->create(productSchema(withLookups));
        file = driver->open("tabela.db");
        driver->beginWork();
        for (const auto& name : stored) file->insert(std::nullopt, product(name));
        driver->commitWork();
    }

    void expectAgreement(const std::string& variant) {
        engine_test::filter_cases::expectAgreement(*file, stored, variant);
    }

    std::string path() const { return (directory / "tabela.db").string(); }
    void reopen(const engine::sqlite::DriverOptions& options = {}) {
        file.reset();
        driver = engine::sqlite::openDriver(directory.string(), options);
        file = driver->open("tabela.db");
    }

    std::string objectCount() {
        RawDatabase raw(path());
        return raw.text(
            "SELECT count(*) FROM sqlite_master WHERE name LIKE 'quorvane\\_%' ESCAPE '\\'");
    }

    engine_test::TemporaryDirectory alias;
    std::filesystem::path directory;
    std::vector<std::optional<std::string>> stored = names();
    std::unique_ptr<engine::Driver> driver;
    std::unique_ptr<TableFile> file;
};

TEST_F(FilterFile, TheStoreReturnsWhatTheFilterAcceptsRowByRow) {
    // With the trigram index, with the scan index alone, and with no index at all.
    make(true);
    expectAgreement("trigram and scan indexes");
    RawDatabase(path()).execute("DROP TRIGGER quorvane_contains_Produtos_insert");
    reopen();
    expectAgreement("scan index alone");
    make(false);
    expectAgreement("no index");

    // Everything and nothing; a filter on a column that holds no text is refused.
    EXPECT_EQ(
        file->readForwardFiltered(std::nullopt, 5, {RowFilter::Kind::Everything, 0, {}}).size(),
        5u);
    EXPECT_TRUE(
        file->readBackwardFiltered(std::nullopt, 5, {RowFilter::Kind::Nothing, 0, {}}).empty());
    EXPECT_THROW(
        file->readForwardFiltered(std::nullopt, 5, {RowFilter::Kind::ContainsFolded, kCost, "1"}),
        engine::EngineError);
}

TEST_F(FilterFile, TheTrigramIndexFollowsEveryWriteOfTheProgramAndOfOthers) {
    make(true);
    const std::vector<Row> all = allRows(*file);
    // Through the engine: a name changed, a row removed, a row added before the first.
    file->update(all[1].id, {{kName, all[1].values[kName], std::string("Quinoa")}});
    file->update(all[2].id, {{kCode, all[2].values[kCode], std::string("Q2")}});
    file->remove(all[3].id);
    file->insert(all[0].orderKey, product("quinoa real"));
    // Through another program on the same file.
    {
        RawDatabase other(path());
        other.execute("UPDATE tabela SET \"Produtos\" = 'QUINOA' WHERE quorvane_id = " +
                      std::to_string(all[4].id));
        other.execute("DELETE FROM tabela WHERE quorvane_id = " + std::to_string(all[0].id));
        other.execute("INSERT INTO tabela (quorvane_order, \"Produtos\") VALUES ('zz', 'Quinoas')");
    }
    const std::vector<Row> now = allRows(*file);
    for (const char* text : {"quinoa", "QUINOA R", "arroz", "BARRA", "Feijão"}) {
        SCOPED_TRACE(text);
        EXPECT_EQ(idsOf(file->readForwardFiltered(std::nullopt, 50, containing(text))),
                  expected(now, containing(text), std::nullopt, 50, true));
    }
    EXPECT_EQ(file->readForwardFiltered(std::nullopt, 50, containing("quinoa")).size(), 4u);
}

TEST_F(FilterFile, AFileOfThePreviousVersionGetsItsLookupsWhenTheProgramOpensIt) {
    make(false);
    const std::vector<engine::ColumnLookup> lookups = productSchema(true).lookups;
    EXPECT_EQ(objectCount(), "0");
    file.reset();

    // A read-only driver (a checking tool) leaves the file as it is and still answers.
    engine::sqlite::DriverOptions readOnly;
    readOnly.readOnly = true;
    auto checking = engine::sqlite::openDriver(directory.string(), readOnly);
    auto readOnlyFile = checking->open("tabela.db");
    checking->keepLookups("tabela.db", lookups);
    EXPECT_EQ(objectCount(), "0");
    EXPECT_EQ(readOnlyFile->readForwardFiltered(std::nullopt, 50, containing("ção")).size(), 2u);
    readOnlyFile.reset();
    checking.reset();

    // The program makes the indexes from the rows there, once.
    reopen();
    driver->keepLookups("tabela.db", lookups);
    const std::string made = objectCount();
    EXPECT_EQ(made, "9") << "the trigram index with its four tables, its three triggers and the "
                            "scan index";
    driver->keepLookups("tabela.db", lookups);
    EXPECT_EQ(objectCount(), made);
    expectAgreement("indexes made for an existing file");

    // A part taken away is made afresh with the rest.
    {
        RawDatabase other(path());
        other.execute("DROP TRIGGER quorvane_contains_Produtos_update");
        other.execute("UPDATE tabela SET \"Produtos\" = 'Trigo' WHERE quorvane_id = 1");
    }
    reopen();
    driver->keepLookups("tabela.db", lookups);
    EXPECT_EQ(objectCount(), made);
    EXPECT_EQ(file->readForwardFiltered(std::nullopt, 5, containing("trigo")).size(), 1u);
    const std::vector<Row> now = allRows(*file);
    EXPECT_EQ(idsOf(file->readForwardFiltered(std::nullopt, 5, containing("arroz"))),
              expected(now, containing("arroz"), std::nullopt, 5, true));
}

TEST_F(FilterFile, LookupsAreLeftForLaterWhenTheFileIsHeldByAnotherProgram) {
    make(false);
    engine::sqlite::DriverOptions options;
    options.busyTimeout = std::chrono::milliseconds(50);
    reopen(options);
    RawDatabase other(path());
    other.execute("BEGIN IMMEDIATE");
    driver->keepLookups("tabela.db", productSchema(true).lookups);
    other.execute("COMMIT");
    EXPECT_EQ(objectCount(), "0");
    EXPECT_EQ(file->readForwardFiltered(std::nullopt, 50, containing("ção")).size(), 2u);
}

}  // namespace
