// Table files holding what this program did not make (a trigger, a view, a table, an index, a
// column computed by a function, one of its own triggers with other words): the program's opening,
// a tool's and the admin tool's check refuse them, naming each object and what to do, before any
// of it runs. Files as this program makes them (its side tables included, which a tool that names
// no schema accepts as well), as earlier versions made them and with a field another program
// added are accepted.

#include <functional>

#include "data/schema.h"
#include "engine/sqlite/sqlite_driver.h"
#include "engine/table_rules.h"
#include "engine_fixtures.h"
#include "support/file_snapshot.h"

namespace {

using engine::EngineError;
using engine::ErrorKind;
using engine::PageCheck;
using engine_test::errorOf;
using engine_test::RawDatabase;

bool contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

// An alias with the four files as the admin tool makes them, each holding a row.
class TableObjects : public testing::Test {
protected:
    TableObjects() {
        auto maker = engine::sqlite::openDriver(alias.path().string());
        for (const engine::TableSchema& schema : data::tableSchemas()) maker->create(schema);
        for (const engine::TableSchema& schema : data::tableSchemas()) storeRow(schema.fileName);
    }
    // A driver as the program opens the alias: it has said what it keeps in each file.
    std::unique_ptr<engine::Driver> program() const {
        auto driver = engine::sqlite::openDriver(alias.path().string());
        data::declareTableSchemas(*driver);
        return driver;
    }
    // A driver as a tool that names no schema opens it (a report), and one as the check does.
    std::unique_ptr<engine::Driver> tool() const {
        return engine::sqlite::openDriver(alias.path().string());
    }
    std::unique_ptr<engine::Driver> checker() const {
        engine::sqlite::DriverOptions readOnly;
        readOnly.readOnly = true;
        auto driver = engine::sqlite::openDriver(alias.path().string(), readOnly);
        data::declareTableSchemas(*driver);
        return driver;
    }
    void storeRow(const std::string& fileName) const {
        auto file = program()->open(fileName);
        file->insert(std::nullopt, std::vector<engine::Value>(file->columns().size()));
    }
    std::string rowCount(const std::string& fileName) const {
        return RawDatabase(alias / fileName)
            .text("SELECT count(*) FROM " + engine::stemOf(fileName));
    }

    engine_test::TemporaryDirectory alias;
};

struct ForeignObjectCase {
    const char* name;
    const char* fileName;
    const char* made;   // what another program did to the file
    const char* named;  // how the refusal names what it found
    const char* cure;   // what takes it away again
};

class ForeignObject : public TableObjects, public testing::WithParamInterface<ForeignObjectCase> {};

TEST_P(ForeignObject, IsNamedAndRefusedBeforeAnyOfItRuns) {
    const ForeignObjectCase& object = GetParam();
    const std::string path = alias / object.fileName;
    RawDatabase(path).execute(object.made);
    const auto before = test_support::snapshotDirectory(alias.path());
    const std::vector<std::pair<const char*, std::function<void()>>> operations = {
        {"the program's opening", [&] { program()->open(object.fileName); }},
        {"a tool's opening", [&] { tool()->open(object.fileName); }},
        {"quick check", [&] { checker()->checkFile(object.fileName, PageCheck::Quick); }},
        {"full check", [&] { checker()->checkFile(object.fileName, PageCheck::Full); }},
    };
    for (const auto& [name, operation] : operations) {
        SCOPED_TRACE(name);
        const EngineError error = errorOf(operation);
        const std::string message = error.what();
        EXPECT_EQ(error.kind(), ErrorKind::Corrupt);
        EXPECT_EQ(message.rfind("Arquivo de tabela com o que o programa não criou: " + path, 0), 0u)
            << message;
        EXPECT_TRUE(contains(message, object.named)) << message;
        EXPECT_TRUE(contains(message,
                             "restaure uma cópia de segurança do arquivo, ou peça ao "
                             "administrador que tire isso dele"))
            << message;
    }
    EXPECT_EQ(test_support::snapshotDirectory(alias.path()), before) << "the file was written";

    // Once the other program's work is taken away, the file serves again.
    RawDatabase(path).execute(object.cure);
    storeRow(object.fileName);
    EXPECT_EQ(rowCount(object.fileName), "2");
    EXPECT_EQ(checker()->checkFile(object.fileName, PageCheck::Full).rows, 2u);
}

INSTANTIATE_TEST_SUITE_P(
    Objects, ForeignObject,
    testing::Values(
        // The trigger with which a restored stock file lost every row the program stored.
        ForeignObjectCase{"TriggerThatEmptiesTheFile", "tabela2.db",
                          "CREATE TRIGGER t AFTER INSERT ON tabela2 BEGIN DELETE FROM tabela2; END",
                          "tem o gatilho \"t\";", "DROP TRIGGER t"},
        ForeignObjectCase{"TriggerThatRefusesEveryWrite", "tabela4.db",
                          "CREATE TRIGGER recusa BEFORE INSERT ON tabela4 BEGIN SELECT "
                          "RAISE(ABORT, 'recusado'); END",
                          "tem o gatilho \"recusa\";", "DROP TRIGGER recusa"},
        ForeignObjectCase{"View", "tabela3.db",
                          "CREATE VIEW resumo AS SELECT count(*) FROM tabela3",
                          "tem a visão \"resumo\";", "DROP VIEW resumo"},
        ForeignObjectCase{"TableOfItsOwn", "tabela3.db", "CREATE TABLE notas (texto)",
                          "tem a tabela \"notas\";", "DROP TABLE notas"},
        // Shaped as the side tables the program keeps, but with a rule of its own.
        ForeignObjectCase{"TableOfTheProgramsShapeWithARuleOfItsOwn", "tabela4.db",
                          "CREATE TABLE notas (quorvane_id INTEGER PRIMARY KEY AUTOINCREMENT, "
                          "quorvane_order TEXT NOT NULL UNIQUE, \"Texto\" VARCHAR(10) CHECK "
                          "(length(\"Texto\") > 99))",
                          "tem a tabela \"notas\";", "DROP TABLE notas"},
        ForeignObjectCase{"Index", "tabela2.db", "CREATE INDEX por_data ON tabela2 (\"Data\")",
                          "tem o índice \"por_data\";", "DROP INDEX por_data"},
        ForeignObjectCase{"ColumnComputedByAFunction", "tabela3.db",
                          "ALTER TABLE tabela3 ADD COLUMN grito AS (upper(\"Produto\")) VIRTUAL",
                          "tem a tabela \"tabela3\" diferente do que o programa cria;",
                          "ALTER TABLE tabela3 DROP COLUMN grito"},
        ForeignObjectCase{"LookupTriggerWithOtherWords", "tabela.db",
                          "DROP TRIGGER quorvane_contains_Produtos_delete; CREATE TRIGGER "
                          "quorvane_contains_Produtos_delete AFTER DELETE ON tabela BEGIN DELETE "
                          "FROM tabela; END",
                          "tem o gatilho \"quorvane_contains_Produtos_delete\" diferente do que "
                          "o programa cria;",
                          "DROP TRIGGER quorvane_contains_Produtos_delete"},
        // The short grams' trigger as the program makes it, but for blocks of another size.
        ForeignObjectCase{"ShortGramsTriggerWithOtherWords", "tabela.db",
                          "DROP TRIGGER quorvane_grams_Produtos_insert; CREATE TRIGGER "
                          "quorvane_grams_Produtos_insert AFTER INSERT ON tabela BEGIN INSERT "
                          "INTO quorvane_grams_Produtos (gram, block) VALUES "
                          "(hex(upper(NEW.\"Produtos\")), NEW.quorvane_id >> 7) ON CONFLICT DO "
                          "NOTHING; END",
                          "tem o gatilho \"quorvane_grams_Produtos_insert\" diferente do que o "
                          "programa cria;",
                          "DROP TRIGGER quorvane_grams_Produtos_insert"},
        ForeignObjectCase{"ShortGramsTableOfAnotherShape", "tabela.db",
                          "DROP TRIGGER quorvane_grams_Produtos_insert; DROP TRIGGER "
                          "quorvane_grams_Produtos_update; DROP TABLE quorvane_grams_Produtos; "
                          "CREATE TABLE quorvane_grams_Produtos (gram TEXT NOT NULL, block "
                          "INTEGER NOT NULL, PRIMARY KEY (gram, block))",
                          "tem a tabela \"quorvane_grams_Produtos\" diferente do que o programa "
                          "cria;",
                          "DROP TABLE quorvane_grams_Produtos"},
        ForeignObjectCase{"TwoObjects", "tabela2.db",
                          "CREATE VIEW v AS SELECT 1; CREATE TABLE x (y)",
                          "tem a visão \"v\" e a tabela \"x\";", "DROP VIEW v; DROP TABLE x"}),
    [](const auto& info) { return std::string(info.param.name); });

struct AcceptedCase {
    const char* name;
    std::function<void(const engine_test::TemporaryDirectory& alias)> make;
};

class AcceptedFile : public TableObjects, public testing::WithParamInterface<AcceptedCase> {};

TEST_P(AcceptedFile, OpensAndPassesTheCheck) {
    GetParam().make(alias);
    for (const engine::TableSchema& schema : data::tableSchemas()) {
        SCOPED_TRACE(schema.fileName);
        EXPECT_EQ(checker()->checkFile(schema.fileName, PageCheck::Full).rows, 1u);
        EXPECT_NO_THROW(tool()->open(schema.fileName));
        storeRow(schema.fileName);
        EXPECT_EQ(rowCount(schema.fileName), "2");
    }
}

INSTANTIATE_TEST_SUITE_P(
    Files, AcceptedFile,
    testing::Values(
        AcceptedCase{"AsTheProgramMakesThem", [](const auto&) {}},
        // Made before the files kept what answers the lookups, and the side tables.
        AcceptedCase{"OfAnEarlierVersion",
                     [](const auto& alias) {
                         std::filesystem::remove_all(alias.path());
                         std::filesystem::create_directories(alias.path());
                         auto maker = engine::sqlite::openDriver(alias.path().string());
                         for (engine::TableSchema schema : data::tableSchemas()) {
                             schema.lookups.clear();
                             schema.sideTables.clear();
                             maker->create(schema);
                             auto file = maker->open(schema.fileName);
                             file->insert(std::nullopt,
                                          std::vector<engine::Value>(file->columns().size()));
                         }
                     }},
        // The program makes the part that is missing again.
        AcceptedCase{
            "WithPartOfTheLookupsTakenAway",
            [](const auto& alias) {
                RawDatabase(alias / "tabela.db")
                    .execute("DROP TRIGGER quorvane_contains_Produtos_update");
                RawDatabase(alias / "tabela2.db").execute("DROP INDEX quorvane_equal_Produto");
            }},
        // Made before the files kept the short grams.
        AcceptedCase{"WithoutTheShortGrams",
                     [](const auto& alias) {
                         RawDatabase(alias / "tabela.db")
                             .execute(
                                 "DROP TRIGGER quorvane_grams_Produtos_insert; DROP TRIGGER "
                                 "quorvane_grams_Produtos_update; DROP TABLE "
                                 "quorvane_grams_Produtos");
                     }},
        AcceptedCase{"WithAFieldAnotherProgramAdded",
                     [](const auto& alias) {
                         RawDatabase(alias / "tabela3.db")
                             .execute("ALTER TABLE tabela3 ADD COLUMN \"Observação\"  varchar(80)");
                     }},
        // The planner's statistics that an administrator's ANALYZE leaves: SQLite's own.
        AcceptedCase{"WithTheStatisticsOfAnAnalyze",
                     [](const auto& alias) {
                         for (const char* file : {"tabela.db", "tabela2.db"})
                             RawDatabase(alias / file).execute("ANALYZE");
                     }}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
