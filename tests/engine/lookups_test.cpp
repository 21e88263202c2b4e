// Row filters the SQLite store evaluates, against their meaning read row by row, and the indexes a
// file keeps for the program's lookups: made at create, made for a file of an earlier version,
// kept by every write of the program and of others, and never needed for a right answer.

#include <gtest/gtest.h>

#include <algorithm>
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
    // an alias directory of its own; each row stored at the end, or `anywhere` before a row
    // chosen at random, so that the order of the rows is not that of their ids.
    void make(bool withLookups, bool anywhere = false) {
        file.reset();
        driver.reset();
        directory = alias.path() / (withLookups ? "indexed" : "plain");
        std::filesystem::remove_all(directory);
        driver = engine::sqlite::openDriver(directory.string());
        driver->create(productSchema(withLookups));
        file = driver->open("tabela.db");
        std::mt19937 random(31);
        std::vector<std::string> keys;  // in order
        driver->beginWork();
        for (const auto& name : stored) {
            const std::size_t place =
                anywhere ? std::uniform_int_distribution<std::size_t>(0, keys.size())(random)
                         : keys.size();
            const Row row =
                file->insert(place < keys.size() ? Key(keys[place]) : std::nullopt, product(name));
            keys.insert(keys.begin() + static_cast<std::ptrdiff_t>(place), row.orderKey);
        }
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
    // Every entry of the short grams, in order.
    std::string grams() {
        return RawDatabase(path()).text(
            "SELECT group_concat(gram || ':' || block, ' ') FROM (SELECT gram, block FROM "
            "quorvane_grams_Produtos ORDER BY 1, 2)");
    }

    engine_test::TemporaryDirectory alias;
    std::filesystem::path directory;
    std::vector<std::optional<std::string>> stored = names();
    std::unique_ptr<engine::Driver> driver;
    std::unique_ptr<TableFile> file;
};

TEST_F(FilterFile, TheStoreReturnsWhatTheFilterAcceptsRowByRow) {
    // With every index; with a part of them (what is not whole is not used): without the trigram
    // index, whose texts the short grams then answer too, without the short grams, with the scan
    // index alone; and with no index at all.
    make(true);
    expectAgreement("every index");
    const std::pair<const char*, const char*> parts[] = {
        {"without the trigram index", "DROP TRIGGER quorvane_contains_Produtos_insert"},
        {"without the short grams", "DROP TRIGGER quorvane_grams_Produtos_insert"},
        {"scan index alone",
         "DROP TRIGGER quorvane_contains_Produtos_insert; "
         "DROP TRIGGER quorvane_grams_Produtos_insert"},
    };
    for (const auto& [variant, dropped] : parts) {
        make(true);
        RawDatabase(path()).execute(dropped);
        reopen();
        expectAgreement(variant);
    }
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

TEST_F(FilterFile, ShortTextsFollowEveryWriteOfTheProgramAndOfOthers) {
    // Rows in random places over several blocks of ids.
    make(true, true);
    expectAgreement("rows in random places");
    const std::vector<Row> all = allRows(*file);
    const auto idOf = [&](const std::string& name) {
        for (const Row& row : all)
            if (row.values[kName] == Value(name)) return row.id;
        ADD_FAILURE() << "no row holds " << name;
        return std::int64_t(0);
    };
    // Through the engine: a name changed so that it holds no "x", a row removed, a row added.
    file->update(idOf("x"), {{kName, std::string("x"), std::string("y")}});
    file->remove(idOf("Óleo 1l"));
    file->insert(all[0].orderKey, product("Kiwi"));
    // Through another program on the same file, with plain sqlite3 and conflict rules of its own:
    // a name changed, a row removed, two alike added in one statement, a row given another id.
    {
        RawDatabase other(path());
        other.execute("UPDATE tabela SET \"Produtos\" = 'kiwi azul' WHERE quorvane_id = " +
                      std::to_string(idOf("Produto 700")));
        other.execute("DELETE FROM tabela WHERE quorvane_id = " + std::to_string(idOf("CAFÉ")));
        other.execute(
            "INSERT OR FAIL INTO tabela (quorvane_order, \"Produtos\") VALUES ('zz1', 'KIWI'), "
            "('zz2', 'kiwis')");
        other.execute("UPDATE OR ROLLBACK tabela SET quorvane_id = 100000 WHERE quorvane_id = " +
                      std::to_string(idOf("[abc]")));
    }
    expectAgreementOn(*file, {"ki", "KI", "wi", "x", "y", "1l", "É", "c]", "[a", "Ç", "o "},
                      "after the writes");
    EXPECT_EQ(file->readForwardFiltered(std::nullopt, 50, containing("ki")).size(), 4u);
    EXPECT_TRUE(file->readBackwardFiltered(std::nullopt, 50, containing("x")).empty());
}

TEST_F(FilterFile, ShortTextsAreFoundOnTheFirstAndLastRowsOfABlock) {
    // Blocks hold 256 row ids: each name below is the only one holding its grams in its block, on
    // the first or the last id of the block, the file's first and last rows among them.
    make(true);
    const std::vector<Row> all = allRows(*file);
    const std::int64_t last = static_cast<std::int64_t>(all.size());
    const std::pair<std::int64_t, const char*> edges[] = {{1, "ñu"},   {255, "yj"}, {256, "Kiwi"},
                                                          {511, "hv"}, {512, "Ñu"}, {last, "kiwi"}};
    driver->beginWork();
    for (const auto& [id, name] : edges) {
        const auto row = std::find_if(all.begin(), all.end(),
                                      [id = id](const Row& each) { return each.id == id; });
        ASSERT_NE(row, all.end()) << id;
        file->update(id, {{kName, row->values[kName], std::string(name)}});
    }
    driver->commitWork();
    const std::vector<std::string> texts = {"y",  "YJ", "j", "k",  "KI", "wi", "h",
                                            "HV", "Ñ",  "ñ", "Ñu", "ñU", "v"};
    expectAgreementOn(*file, texts, "kept by the triggers");
    EXPECT_EQ(file->readForwardFiltered(std::nullopt, 50, containing("ki")).size(), 2u);

    // The same grams made afresh from the rows, as for a file of an earlier version.
    RawDatabase(path()).execute(
        "DROP TRIGGER quorvane_grams_Produtos_insert; DROP TRIGGER "
        "quorvane_grams_Produtos_update; DROP TABLE quorvane_grams_Produtos");
    reopen();
    driver->keepLookups("tabela.db", productSchema(true).lookups);
    expectAgreementOn(*file, texts, "made from the rows");
    EXPECT_EQ(file->readBackwardFiltered(std::nullopt, 50, containing("yJ")).size(), 1u);
}

TEST_F(FilterFile, TheShortGramsMadeFromTheRowsAreThoseTheirTriggersKeep) {
    // Rows stored one by one, by the program and by another program through plain sqlite3,
    // values of other kinds and bytes that are no text among them.
    make(true);
    RawDatabase(path()).execute(
        "INSERT INTO tabela (quorvane_order, \"Produtos\") VALUES ('zz1', X'C3FF00C361'), "
        "('zz2', 12.5), ('zz3', CAST(X'61C3' AS TEXT)), ('zz4', NULL)");
    const std::string kept = grams();
    EXPECT_NE(kept.find(" FF00:"), std::string::npos) << kept;

    // The same rows, the short grams made afresh from them in one statement.
    RawDatabase(path()).execute("DROP TRIGGER quorvane_grams_Produtos_update");
    reopen();
    driver->keepLookups("tabela.db", productSchema(true).lookups);
    EXPECT_EQ(objectCount(), "12");
    EXPECT_EQ(grams(), kept);
    expectAgreementOn(*file, {"\xFF", std::string("\0\xC3", 2), "2.", "A\xC3"},
                      "values of other kinds");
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
    EXPECT_EQ(made, "12") << "the trigram index with its four tables and its three triggers, the "
                             "short grams with their two triggers, and the scan index";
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

    // A file of the version before the short grams gets them alone: its trigram index is kept,
    // not made again from every name.
    {
        RawDatabase other(path());
        other.execute(
            "DROP TRIGGER quorvane_grams_Produtos_insert; DROP TRIGGER "
            "quorvane_grams_Produtos_update; DROP TABLE quorvane_grams_Produtos");
        other.execute("UPDATE tabela SET \"Produtos\" = 'Kiwi' WHERE quorvane_id = 2");
        other.execute(
            "INSERT INTO quorvane_contains_Produtos (rowid, folded) VALUES (-1, 'MARCA')");
    }
    reopen();
    driver->keepLookups("tabela.db", lookups);
    EXPECT_EQ(objectCount(), made);
    EXPECT_EQ(RawDatabase(path()).text("SELECT count(*) FROM quorvane_contains_Produtos WHERE "
                                       "rowid = -1"),
              "1");
    EXPECT_EQ(file->readForwardFiltered(std::nullopt, 5, containing("ki")).size(), 1u);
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
