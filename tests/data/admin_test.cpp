// quorvane-db: creating the four files of an alias and checking them against the views.

#include "data/admin.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <functional>

#include "data/form_views.h"
#include "data/schema.h"
#include "data_fixtures.h"
#include "support/file_snapshot.h"

namespace {

using test_store::DriverKind;

bool contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

// An alias with nothing in it yet on one driver, and the admin tool's two commands over it.
class AdminFixture {
protected:
    void openAlias(DriverKind kind) {
        alias = std::make_unique<test_store::TestAlias>(kind);
        driver = alias->open();
    }
    // Checks as the tool does, through a driver that cannot write.
    data::AdminStatus check(engine::PageCheck depth = engine::PageCheck::Quick) {
        output.str("");
        return data::checkTableFiles(*engine::openAlias(alias->config(), engine::Access::ReadOnly),
                                     output, depth);
    }
    data::AdminStatus create() {
        output.str("");
        return data::createTableFiles(*driver, output);
    }
    std::unique_ptr<test_store::TestAlias> alias;
    std::unique_ptr<engine::Driver> driver;
    std::ostringstream output;
};

// The same on the driver that the parameter names.
class AdminTool : public AdminFixture, public ::testing::TestWithParam<DriverKind> {
protected:
    void SetUp() override {
        if (auto why = test_store::unavailable(GetParam())) GTEST_SKIP() << *why;
        openAlias(GetParam());
    }
};

TEST_P(AdminTool, CreateThenCheckOnAnAliasWithNothingYet) {
    EXPECT_EQ(check(), data::AdminNothingYet);
    EXPECT_TRUE(contains(output.str(), "Nada existe ainda")) << output.str();
    EXPECT_EQ(create(), data::AdminOk) << output.str();
    for (const engine::TableSchema& schema : data::tableSchemas()) {
        EXPECT_TRUE(driver->exists(schema.fileName));
        EXPECT_TRUE(contains(output.str(), schema.fileName + ": criado")) << output.str();
        auto file = driver->open(schema.fileName);
        ASSERT_EQ(file->columns().size(), schema.columns.size());
        for (std::size_t column = 0; column < schema.columns.size(); ++column) {
            EXPECT_EQ(file->columns()[column].name, schema.columns[column].name);
            EXPECT_EQ(file->columns()[column].kind, schema.columns[column].kind);
        }
        EXPECT_TRUE(file->readForward(std::nullopt, 1).empty());
    }
    EXPECT_EQ(check(), data::AdminOk) << output.str();
    EXPECT_TRUE(contains(output.str(), "tabela.db: ok (Table1, Table5, Table6, Table8)"));
    EXPECT_TRUE(contains(output.str(), "tabela2.db: ok (Table4, Table13, Table14, Table15)"));
}

TEST_P(AdminTool, CreateLeavesExistingFilesUntouched) {
    driver->create(data::tableSchemas().front());
    driver->open("tabela.db")->insert(std::nullopt, std::vector<engine::Value>(9, engine::Value{}));
    EXPECT_EQ(check(), data::AdminProblem);
    EXPECT_TRUE(contains(output.str(), "tabela4.db: não encontrado")) << output.str();
    EXPECT_EQ(create(), data::AdminOk) << output.str();
    EXPECT_TRUE(contains(output.str(), "tabela.db: já existe, deixado como está"));
    EXPECT_EQ(driver->open("tabela.db")->readForward(std::nullopt, 5).size(), 1u);
    EXPECT_EQ(check(), data::AdminOk) << output.str();
    // With every file there, nothing is created and the tool says so.
    EXPECT_EQ(create(), data::AdminProblem);
    EXPECT_TRUE(contains(output.str(), "Nada criado")) << output.str();
    EXPECT_EQ(driver->open("tabela.db")->readForward(std::nullopt, 5).size(), 1u);
}

TEST_P(AdminTool, CheckNamesEveryViewThatMissesAField) {
    for (engine::TableSchema schema : data::tableSchemas()) {
        if (schema.fileName == "tabela.db")
            std::erase_if(schema.columns, [](auto& c) { return c.name == "Nome"; });
        if (schema.fileName == "tabela3.db") {
            for (auto& column : schema.columns) {
                if (column.name == "PV") column.kind = engine::ColumnKind::Text;
            }
        }
        driver->create(schema);
    }
    EXPECT_EQ(check(), data::AdminProblem);
    const std::string text = output.str();
    for (const char* line :
         {"tabela.db: Table1: Field 'Nome' not found", "tabela.db: Table5: Field 'Nome' not found",
          "tabela.db: Table8: Field 'Nome' not found",
          "tabela3.db: Table3: Type mismatch for field 'PV', expecting: Currency actual: String",
          "tabela3.db: Table7: Type mismatch for field 'PV', expecting: Currency actual: String",
          "tabela4.db: ok", "tabela2.db: ok"}) {
        EXPECT_TRUE(contains(text, line)) << line << "\n" << text;
    }
    EXPECT_FALSE(contains(text, "Table6")) << text;  // Table6 declares only "Produtos"
}

TEST_P(AdminTool, CheckReportsAFileItCannotOpen) {
    ASSERT_EQ(create(), data::AdminOk);
    alias->replaceWithForeign("tabela3.db");
    driver = alias->open();  // a fresh look at the files
    EXPECT_EQ(check(), data::AdminProblem);
    EXPECT_TRUE(contains(output.str(), "tabela3.db: ")) << output.str();
    EXPECT_FALSE(contains(output.str(), "tabela3.db: ok")) << output.str();
    EXPECT_TRUE(contains(output.str(), "tabela.db: ok")) << output.str();
}

TEST_P(AdminTool, CheckAcceptsFilesWithAndWithoutTheIndexesOfTheLookups) {
    // Files as the previous version made them, without the indexes; check leaves them so.
    for (engine::TableSchema schema : data::tableSchemas()) {
        schema.lookups.clear();
        driver->create(schema);
    }
    // What the store keeps for the lookups, as another program sees it.
    const auto indexObjects = [&] {
        int objects = 0;
        for (const char* fileName : {"tabela.db", "tabela2.db"})
            objects += std::stoi(alias->otherProgramText(
                fileName,
                GetParam() == DriverKind::Sqlite
                    ? "SELECT count(*) FROM sqlite_master WHERE substr(name, 1, 9) = "
                      "'quorvane_'"
                    : "SELECT count(*) FROM pg_indexes WHERE schemaname = "
                      "current_schema() AND tablename = '" +
                          std::string(fileName).substr(0, std::string(fileName).find('.')) +
                          "' AND indexname LIKE 'quorvane\\_%'"));
        return objects;
    };
    EXPECT_EQ(check(), data::AdminOk) << output.str();
    EXPECT_EQ(indexObjects(), 0);
    // The program opening its views makes them; check accepts the files as they are then.
    {
        data::FormViews views;
        views.openViews(*driver);
    }
    EXPECT_GT(indexObjects(), 0);
    EXPECT_EQ(check(), data::AdminOk) << output.str();
    EXPECT_TRUE(contains(output.str(), "tabela.db: ok (Table1, Table5, Table6, Table8)"));
}

INSTANTIATE_TEST_SUITE_P(Drivers, AdminTool, testing::ValuesIn(test_store::everyDriver()),
                         test_store::nameOfDriver);

// The same files on SQLite alone, which keeps the short grams of the product names.
class SqliteAdminTool : public AdminFixture, public testing::Test {
protected:
    void SetUp() override { openAlias(DriverKind::Sqlite); }
};

TEST_F(SqliteAdminTool, AProductFileWithoutTheShortGramsGetsThemWhenTheViewsOpen) {
    // A product file of the version before the short grams: its trigram index and no more.
    ASSERT_EQ(create(), data::AdminOk) << output.str();
    {
        auto products = driver->open("tabela.db");
        const auto& columns = products->columns();
        const auto name = std::find_if(columns.begin(), columns.end(), [](const auto& column) {
            return column.name == "Produtos";
        });
        ASSERT_NE(name, columns.end());
        for (const char* product : {"Arroz", "Kiwi", "Feijão"}) {
            std::vector<engine::Value> values(columns.size());
            values[static_cast<std::size_t>(name - columns.begin())] = std::string(product);
            products->insert(std::nullopt, values);
        }
    }
    alias->otherProgram("tabela.db",
                        "DROP TRIGGER quorvane_grams_Produtos_insert; DROP TRIGGER "
                        "quorvane_grams_Produtos_update; DROP TABLE quorvane_grams_Produtos");
    const auto gramObjects = [&] {
        return alias->otherProgramText(
            "tabela.db",
            "SELECT count(*) FROM sqlite_master WHERE substr(name, 1, 15) = 'quorvane_grams_'");
    };
    // Checks, quick and full, accept it as it is and leave it so.
    for (const engine::PageCheck depth : {engine::PageCheck::Quick, engine::PageCheck::Full}) {
        EXPECT_EQ(check(depth), data::AdminOk) << output.str();
        EXPECT_EQ(gramObjects(), "0");
    }
    // The program opening its views makes the table with its two triggers from the rows there,
    // and the checks accept the file then too.
    driver = alias->open();
    {
        data::FormViews views;
        views.openViews(*driver);
    }
    EXPECT_EQ(gramObjects(), "3");
    EXPECT_EQ(alias->otherProgramText("tabela.db",
                                      "SELECT count(*) FROM quorvane_grams_Produtos WHERE gram = "
                                      "hex('KI') AND block = 0"),
              "1");
    for (const engine::PageCheck depth : {engine::PageCheck::Quick, engine::PageCheck::Full})
        EXPECT_EQ(check(depth), data::AdminOk) << output.str();
}

// An alias as a killed create, a lost file or damage left it: what check says and its status,
// then what create does and its status; a check after that create passes unless the case says
// otherwise.
struct LeftAliasCase {
    const char* name;
    std::function<void(engine::Driver& driver, const std::string& directory)> leave;
    data::AdminStatus checkStatus;
    std::vector<std::string> checkSays;
    data::AdminStatus createStatus;
    std::vector<std::string> createSays;
};

// Every table file of the alias but `fileName`.
void createAllBut(engine::Driver& driver, const std::string& fileName) {
    for (const engine::TableSchema& schema : data::tableSchemas())
        if (schema.fileName != fileName) driver.create(schema);
}

// Files in a directory, as only SQLite keeps them.
class LeftAlias : public AdminFixture, public testing::TestWithParam<LeftAliasCase> {
protected:
    void SetUp() override { openAlias(DriverKind::Sqlite); }
};

TEST_P(LeftAlias, CheckSaysWhatToDoAndCreateFinishesWhatHoldsNothing) {
    const std::string directory = alias->place();
    GetParam().leave(*driver, directory);
    const auto before = test_support::snapshotDirectory(directory);
    EXPECT_EQ(check(), GetParam().checkStatus) << output.str();
    for (const std::string& line : GetParam().checkSays)
        EXPECT_TRUE(contains(output.str(), line)) << line << "\n" << output.str();
    EXPECT_EQ(test_support::snapshotDirectory(directory), before) << "the check changed a file";

    EXPECT_EQ(create(), GetParam().createStatus) << output.str();
    for (const std::string& line : GetParam().createSays)
        EXPECT_TRUE(contains(output.str(), line)) << line << "\n" << output.str();
    if (GetParam().createStatus == data::AdminOk) {
        EXPECT_EQ(check(), data::AdminOk) << output.str();
    } else {
        EXPECT_EQ(test_support::snapshotDirectory(directory), before) << "create changed a file";
    }
}

// Overwrites the header of the first table page of a file made by create with bytes that no
// page holds.
void damageTablePage(const std::string& path) {
    std::fstream file(path, std::ios::in | std::ios::out | std::ios::binary);
    file.seekp(4096);
    file << std::string(8, '\xff');
}

INSTANTIATE_TEST_SUITE_P(
    Aliases, LeftAlias,
    testing::Values(
        LeftAliasCase{
            "KilledAfterItsFirstFile",
            [](engine::Driver& driver, const std::string&) {
                driver.create(data::tableSchemas().front());
            },
            data::AdminNothingYet,
            {"tabela.db: ok", "tabela2.db: não encontrado", "Nem todas as tabelas existem ainda",
             "execute \"quorvane-db create\" para terminar"},
            data::AdminOk,
            {"tabela.db: já existe, deixado como está", "tabela2.db: criado"}},
        LeftAliasCase{
            "EmptyFileOfAnEarlierCreate",
            [](engine::Driver& driver, const std::string& directory) {
                createAllBut(driver, "tabela3.db");
                std::ofstream(directory + "/tabela3.db");
            },
            data::AdminNothingYet,
            {"tabela3.db: Arquivo de tabela vazio: "},
            data::AdminOk,
            {"tabela3.db: criado de novo, uma criação interrompida o deixara pela metade, "
             "com 12 campos"}},
        LeftAliasCase{"RowsWithoutTheOtherFiles",
                      [](engine::Driver& driver, const std::string&) {
                          createAllBut(driver, "tabela2.db");
                          driver.open("tabela.db")
                              ->insert(std::nullopt,
                                       std::vector<engine::Value>(9, std::string("x")));
                      },
                      data::AdminProblem,
                      {"tabela2.db: não encontrado", "ao lado de outras que têm registros",
                       "restaure as que faltam de uma cópia de segurança"},
                      data::AdminOk,
                      {"tabela2.db: criado"}},
        LeftAliasCase{
            "DamagedFile",
            [](engine::Driver& driver, const std::string& directory) {
                for (const engine::TableSchema& schema : data::tableSchemas())
                    driver.create(schema);
                damageTablePage(directory + "/tabela2.db");
            },
            data::AdminProblem,
            {"tabela2.db: Arquivo danificado", "restaure uma cópia de segurança", "tabela.db: ok"},
            data::AdminProblem,
            {"tabela2.db: já existe mas não pode ser usado, deixado como está: Arquivo "
             "danificado"}}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
