// Row filters the SQLite store evaluates, against their meaning read row by row, and the indexes a
// file keeps for the program's lookups: made at create, made for a file of the previous version,
// kept by every write, and never needed for a right answer.

#include <gtest/gtest.h>

#include <filesystem>
#include <random>

#include "engine/sqlite/sqlite_driver.h"
#include "engine_fixtures.h"

namespace {

using engine::ColumnKind;
using engine::Row;
using engine::RowFilter;
using engine::TableFile;
using engine::Value;
using engine_test::RawDatabase;
using Key = std::optional<std::string>;

constexpr std::size_t kName = 0;
constexpr std::size_t kCode = 1;
constexpr std::size_t kCost = 2;

engine::TableSchema productSchema(bool withLookups) {
    engine::TableSchema schema{"tabela.db",
                               {{"Produtos", ColumnKind::Text, 30},
                                {"Codigo", ColumnKind::Text, 7},
                                {"C.U.", ColumnKind::Money, 0}}};
    if (withLookups) schema.lookups = {{"Produtos", engine::TextLookup::Contains}};
    return schema;
}

std::vector<Value> product(const std::optional<std::string>& name) {
    return {name ? Value(*name) : Value{}, std::string("C1"), 1.0};
}

RowFilter containing(const std::string& text) {
    return {RowFilter::Kind::ContainsFolded, kName, text};
}

// Names that tell folding apart: capitals, accents, blanks, quotes and the characters that
// patterns of SQL give a meaning; random ones from the same pieces; many alike, so that a common
// text has more candidates than the trigram index looks among.
std::vector<std::optional<std::string>> names() {
    std::vector<std::optional<std::string>> names = {"Arroz",
                                                     "BARRA",
                                                     "Feijão",
                                                     "Ração",
                                                     "ação",
                                                     "AÇÃO",
                                                     "",
                                                     "x",
                                                     "Café",
                                                     "café",
                                                     "CAFÉ",
                                                     "a\"b",
                                                     "100% algodão",
                                                     "a_b*c?d",
                                                     "[abc]",
                                                     "Óleo 1l",
                                                     "ÇÃO",
                                                     "arroz  do",
                                                     "ZZZ",
                                                     "zzzz",
                                                     std::nullopt,
                                                     "\"\"\"",
                                                     "ãã",
                                                     "aã",
                                                     "Ãa",
                                                     " a ",
                                                     "Arroz e feijão",
                                                     std::string("ar\0roz", 6),
                                                     "\x01\x01\x01\x01"};
    const std::vector<std::string> pieces = {"a", "A", "ã", "Ã",  "ç", "Ç", "o", "O",
                                             "r", " ", "%", "\"", "é", "z", "Z", "_"};
    std::mt19937 random(20261221);
    for (int count = 0; count < 150; ++count) {
        std::string name;
        const int length = std::uniform_int_distribution<int>(0, 9)(random);
        for (int i = 0; i < length; ++i)
            name +=
                pieces[std::uniform_int_distribution<std::size_t>(0, pieces.size() - 1)(random)];
        names.push_back(name);
    }
    for (int count = 0; count < 1100; ++count) names.push_back("Produto " + std::to_string(count));
    return names;
}

// Texts to look for: fixed ones, and pieces of the names (so that most are found somewhere).
std::vector<std::string> searchTexts(const std::vector<std::optional<std::string>>& stored) {
    std::vector<std::string> texts = {
        "arr", "ção", "ÇÃO", "AÇÃO", "a", "A", "ã", "", "\"", "%", "_", "*", "[abc]", "o d", "pro",
        "PRODUTO 10", "zz", "ZZZZZ", " ", "Arroz e feijão com farinha de mandioca",
        // Bytes that a query of the trigram index cannot hold, or that are no letters at all.
        std::string("ar\0ro", 5), std::string("\0\0\0", 3), "\x01\x01\x01"};
    std::mt19937 random(7);
    for (int count = 0; count < 60; ++count) {
        const std::string name =
            stored[std::uniform_int_distribution<std::size_t>(0, 180)(random)].value_or("");
        if (name.empty()) continue;
        const std::size_t start =
            std::uniform_int_distribution<std::size_t>(0, name.size() - 1)(random);
        const std::size_t length = std::uniform_int_distribution<std::size_t>(1, 5)(random);
        texts.push_back(name.substr(start, length));  // may cut a character: bytes still compare
    }
    return texts;
}

// Every row in order, read as a view reads them.
std::vector<Row> allRows(TableFile& file) {
    std::vector<Row> rows;
    Key after;
    for (;;) {
        auto window = file.readForward(after, 500);
        for (Row& row : window) rows.push_back(std::move(row));
        if (window.size() < 500) return rows;
        after = rows.back().orderKey;
    }
}

std::vector<std::int64_t> idsOf(const std::vector<Row>& rows) {
    std::vector<std::int64_t> ids;
    for (const Row& row : rows) ids.push_back(row.id);
    return ids;
}

// What the store must return: the rows the filter accepts, read one by one, from a boundary on.
std::vector<std::int64_t> expected(const std::vector<Row>& all, const RowFilter& filter,
                                   const Key& boundary, std::size_t limit, bool forward) {
    std::vector<std::int64_t> ids;
    const auto keep = [&](const Row& row) {
        if (ids.size() >= limit || !engine::accepts(filter, row)) return;
        if (boundary && (forward ? !(*boundary < row.orderKey) : !(row.orderKey < *boundary)))
            return;
        ids.push_back(row.id);
    };
    if (forward)
        for (const Row& row : all) keep(row);
    else
        for (auto row = all.rbegin(); row != all.rend(); ++row) keep(*row);
    return ids;
}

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

    // Every text, from no boundary and from rows along the file, forward and backward, with a
    // limit of one row and of many: the store returns what the reference returns.
    void expectAgreement(const std::string& variant) {
        const std::vector<Row> all = allRows(*file);
        std::vector<Key> boundaries = {std::nullopt};
        for (std::size_t place :
             {std::size_t(0), std::size_t(13), std::size_t(170), all.size() - 1})
            boundaries.push_back(all[place].orderKey);
        for (const std::string& text : searchTexts(stored)) {
            for (const Key& boundary : boundaries) {
                for (const std::size_t limit : {std::size_t(1), std::size_t(40)}) {
                    const RowFilter filter = containing(text);
                    SCOPED_TRACE(variant + " text \"" + text + "\" limit " + std::to_string(limit) +
                                 " from " + boundary.value_or("the end"));
                    EXPECT_EQ(idsOf(file->readForwardFiltered(boundary, limit, filter)),
                              expected(all, filter, boundary, limit, true));
                    EXPECT_EQ(idsOf(file->readBackwardFiltered(boundary, limit, filter)),
                              expected(all, filter, boundary, limit, false));
                }
            }
        }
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
