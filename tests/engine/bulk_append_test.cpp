// Rows appended in bulk (TableFile::appendRows), as an import stores them, against the same rows
// inserted one by one after the last row: the same ids, keys and values, the same objects beside
// the table, the same trigram index, and searches that agree with their meaning; an appender
// dropped unfinished takes its rows back and leaves the lookups kept by every write again.

#include <gtest/gtest.h>

#include <sstream>

#include "engine/sqlite/sqlite_driver.h"
#include "engine/table_rules.h"
#include "engine_fixtures.h"
#include "filter_cases.h"

namespace {

using engine::ColumnKind;
using engine::TableSchema;
using engine::Value;
using engine_test::RawDatabase;
namespace cases = engine_test::filter_cases;

// A stock file whose rows are found by their exact product name.
TableSchema stockSchema() {
    return {"tabela2.db",
            {{"Produto", ColumnKind::Text, 20}, {"Quantidade", ColumnKind::Number, 0}},
            {{"Produto", engine::TextLookup::Equal}}};
}

// Row `number` of a file of `schema`: the names of the filter cases, and a number.
std::vector<Value> rowOf(const TableSchema& schema, std::size_t number) {
    const std::vector<std::optional<std::string>> names = cases::names();
    const std::optional<std::string>& name = names[number % names.size()];
    if (schema.fileName == "tabela2.db")
        return {name ? Value(*name) : Value{}, static_cast<double>(number) / 3.0};
    return cases::product(name);
}

// Everything a file holds that tells two ways of storing apart, as text: its rows with their ids
// and keys, its objects, the ids it gave last, and the rows of every table kept beside its own
// (the trigram index as the rows it indexes, not the segments it keeps them in).
std::string contentsOf(const std::string& path, const TableSchema& schema) {
    RawDatabase raw(path);
    const std::string table = engine::stemOf(schema.fileName);
    std::string line = "quorvane_id || ' ' || quorvane_order";
    for (const engine::ColumnSpec& column : schema.columns)
        line +=
            " || ' ' || typeof(\"" + column.name + "\") || ':' || quote(\"" + column.name + "\")";
    const auto all = [&](const std::string& select) {
        return raw.text("SELECT group_concat(line, char(10)) FROM (" + select + ")") + "\n";
    };
    std::string contents =
        all("SELECT " + line + " AS line FROM " + table + " ORDER BY quorvane_order") +
        all("SELECT type || ' ' || name || ' ' || tbl_name || ' ' || ifnull(sql, '') AS line "
            "FROM sqlite_master ORDER BY name") +
        all("SELECT name || ' ' || seq AS line FROM sqlite_sequence");
    const std::string besides = raw.text(
        "SELECT group_concat(name, char(10)) FROM (SELECT name FROM sqlite_master AS kept WHERE "
        "type = 'table' AND name <> '" +
        table +
        "' AND name NOT LIKE 'sqlite%' AND NOT EXISTS (SELECT 1 FROM sqlite_master AS virtual "
        "WHERE virtual.sql LIKE 'CREATE VIRTUAL TABLE%' AND kept.name IN (virtual.name || '_data', "
        "virtual.name || '_idx', virtual.name || '_content', virtual.name || '_docsize', "
        "virtual.name || '_config')) ORDER BY name)");
    std::istringstream names(besides);
    for (std::string name; std::getline(names, name) && !name.empty();) {
        const std::string columns = raw.text(
            "SELECT group_concat('quote(\"' || name || '\")', ' || '' '' || ') FROM "
            "pragma_table_info('" +
            name + "')");
        // A virtual table's rowid is the row's id; another table's is its own affair.
        const bool isVirtual = !raw.text("SELECT 1 FROM sqlite_master WHERE name = '" + name +
                                         "' AND sql LIKE 'CREATE VIRTUAL TABLE%'")
                                    .empty();
        contents += name + "\n" +
                    all("SELECT " + std::string(isVirtual ? "rowid || ' ' || " : "") + columns +
                        " AS line FROM \"" + name + "\" ORDER BY line");
    }
    return contents;
}

// A file of `schema` made in `directory` as create makes it, holding `before` rows stored one by
// one as the program stores them.
struct Made {
    std::unique_ptr<engine::Driver> driver;
    std::unique_ptr<engine::TableFile> file;
};
Made make(const std::string& directory, const TableSchema& schema, std::size_t before) {
    Made made{engine::sqlite::openDriver(directory), nullptr};
    made.driver->create(schema);
    made.file = made.driver->open(schema.fileName);
    for (std::size_t number = 0; number < before; ++number)
        made.file->insert(std::nullopt, rowOf(schema, number));
    return made;
}

TEST(BulkAppend, LeavesWhatInsertingEachRowAfterTheLastLeaves) {
    // Files with each lookup and with none, empty or holding rows already.
    const TableSchema schemas[] = {cases::productSchema(true), stockSchema(),
                                   cases::productSchema(false)};
    for (const TableSchema& schema : schemas) {
        for (const std::size_t before : {std::size_t{0}, std::size_t{7}}) {
            SCOPED_TRACE(schema.fileName + (schema.lookups.empty() ? " without lookups" : "") +
                         ", rows before: " + std::to_string(before));
            engine_test::TemporaryDirectory alias;
            constexpr std::size_t kAppended = 300;
            Made oneByOne = make(alias / "each", schema, before);
            oneByOne.driver->beginWork();
            for (std::size_t number = before; number < before + kAppended; ++number)
                oneByOne.file->insert(std::nullopt, rowOf(schema, number));
            oneByOne.driver->commitWork();

            Made bulk = make(alias / "bulk", schema, before);
            bulk.driver->beginWork();
            {
                std::unique_ptr<engine::RowAppender> rows = bulk.file->appendRows();
                for (std::size_t number = before; number < before + kAppended; ++number)
                    rows->append(rowOf(schema, number));
                rows->finish();
            }
            bulk.driver->commitWork();

            const std::string path = alias / ("bulk/" + schema.fileName);
            EXPECT_EQ(contentsOf(path, schema),
                      contentsOf(alias / ("each/" + schema.fileName), schema));
            EXPECT_EQ(bulk.driver->checkFile(schema.fileName, engine::PageCheck::Full).rows,
                      before + kAppended);
            if (schema.fileName == "tabela.db") {
                const std::vector<std::optional<std::string>> names = cases::names();
                std::vector<std::optional<std::string>> stored;
                for (std::size_t number = 0; number < before + kAppended; ++number)
                    stored.push_back(names[number % names.size()]);
                cases::expectAgreement(*bulk.file, stored, "appended in bulk");
            }
        }
    }
}

TEST(BulkAppend, AnAppenderDroppedUnfinishedTakesItsRowsBack) {
    // Inside a unit of work that then stores a row of its own, and outside one.
    const TableSchema schema = cases::productSchema(true);
    for (const bool inUnit : {true, false}) {
        SCOPED_TRACE(inUnit ? "inside a unit of work" : "outside a unit of work");
        engine_test::TemporaryDirectory alias;
        Made reference = make(alias / "reference", schema, 5);
        reference.file->insert(std::nullopt, cases::product("Quinoa real"));

        Made dropped = make(alias / "dropped", schema, 5);
        if (inUnit) dropped.driver->beginWork();
        {
            std::unique_ptr<engine::RowAppender> rows = dropped.file->appendRows();
            for (std::size_t number = 5; number < 50; ++number) rows->append(rowOf(schema, number));
        }
        // The trigram index's triggers are back: the row stored now is found by its name.
        dropped.file->insert(std::nullopt, cases::product("Quinoa real"));
        if (inUnit) dropped.driver->commitWork();

        EXPECT_EQ(contentsOf(alias / ("dropped/" + schema.fileName), schema),
                  contentsOf(alias / ("reference/" + schema.fileName), schema));
        EXPECT_EQ(
            dropped.file->readForwardFiltered(std::nullopt, 5, cases::containing("quinoa")).size(),
            1u);
    }
}

}  // namespace
