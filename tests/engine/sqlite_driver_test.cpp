#include "engine/sqlite/sqlite_driver.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <random>

#include "engine_fixtures.h"
#include "support/child_process.h"
#include "support/file_snapshot.h"

namespace {

using engine::ColumnKind;
using engine::EngineError;
using engine::ErrorKind;
using engine::FieldChange;
using engine::Row;
using engine::TableFile;
using engine::Value;
using engine_test::errorOf;
using engine_test::RawDatabase;
using engine_test::TemporaryDirectory;
using test_support::writeFile;

constexpr std::size_t kNome = 0;
constexpr std::size_t kEndereco = 1;
constexpr std::size_t kCnpj = 2;
constexpr std::size_t kCustoUnitario = 3;

std::vector<Value> supplier(const std::string& name, Value cnpj = std::monostate{}) {
    return {name, std::monostate{}, cnpj, std::monostate{}};
}

std::string nameOf(const Row& row) {
    return std::get<std::string>(row.values[kNome]);
}

// Every row of a file in order, read in small windows as a view moves through it.
std::vector<std::string> namesForward(TableFile& file) {
    std::vector<std::string> names;
    std::optional<std::string> after;
    for (;;) {
        const auto window = file.readForward(after, 7);
        for (const Row& row : window) names.push_back(nameOf(row));
        if (window.size() < 7) return names;
        after = window.back().orderKey;
    }
}

std::vector<std::string> namesBackward(TableFile& file) {
    std::vector<std::string> names;
    std::optional<std::string> before;
    for (;;) {
        const auto window = file.readBackward(before, 7);
        for (const Row& row : window) names.push_back(nameOf(row));
        if (window.size() < 7) return names;
        before = window.back().orderKey;
    }
}

class SqliteDriverTest : public testing::Test {
protected:
    SqliteDriverTest() : directory_(alias_ / "contabil") {}

    // A driver as the program opens it; tests that wait on a lock wait briefly.
    std::unique_ptr<engine::Driver> driver(engine::sqlite::DriverOptions options = {}) {
        options.busyTimeout = std::chrono::milliseconds(100);
        return engine::sqlite::openDriver(directory_, options);
    }
    std::unique_ptr<TableFile> createSuppliers() {
        auto made = driver();
        made->create(engine_test::supplierSchema());
        return made->open("tabela.db");
    }

    TemporaryDirectory alias_;
    std::string directory_;
};

TEST_F(SqliteDriverTest, CreateMakesTheDirectoryAndAFileThatOpensUnderAnyCase) {
    auto made = driver();
    EXPECT_FALSE(made->exists("tabela.db"));
    made->create(engine_test::supplierSchema());
    EXPECT_TRUE(std::filesystem::is_regular_file(directory_ + "/tabela.db"));
    EXPECT_TRUE(made->exists("TABELA.db"));

    for (const char* name : {"tabela.db", "tabela.DB", "Tabela.Db"}) {
        auto file = driver()->open(name);
        const std::vector<engine::ColumnSpec>& columns = file->columns();
        ASSERT_EQ(columns.size(), 4u) << name;
        EXPECT_EQ(columns[kNome].name, "Nome");
        EXPECT_EQ(columns[kNome].kind, ColumnKind::Text);
        EXPECT_EQ(columns[kNome].width, 40);
        EXPECT_EQ(columns[kEndereco].name, "Endereço");
        EXPECT_EQ(columns[kCnpj].kind, ColumnKind::Number);
        EXPECT_EQ(columns[kCustoUnitario].name, "C.U.");
        EXPECT_EQ(columns[kCustoUnitario].kind, ColumnKind::Money);
    }
}

TEST_F(SqliteDriverTest, CreateRefusesAFileThatExistsUnderAnotherCase) {
    createSuppliers()->insert(std::nullopt, supplier("Acme"));
    const EngineError error =
        errorOf([&] { driver()->create(engine_test::supplierSchema("TABELA.DB")); });
    EXPECT_NE(std::string(error.what()).find("tabela.db"), std::string::npos) << error.what();
    EXPECT_EQ(namesForward(*driver()->open("tabela.db")), std::vector<std::string>{"Acme"});
}

TEST_F(SqliteDriverTest, FileHoldsOneTableNamedAfterTheStemWithTypedColumns) {
    createSuppliers()->insert(std::nullopt, supplier("Acme", 12.5));
    RawDatabase raw(directory_ + "/tabela.db");
    EXPECT_EQ(raw.text("PRAGMA journal_mode"), "delete");
    EXPECT_EQ(raw.text("SELECT type FROM pragma_table_info('tabela') WHERE name = 'Nome'"),
              "VARCHAR(40)");
    EXPECT_EQ(raw.text("SELECT typeof(\"CNPJ\") FROM tabela"), "real");
    EXPECT_EQ(raw.text("SELECT typeof(\"C.U.\") FROM tabela"), "null");
    EXPECT_EQ(raw.text("SELECT \"Nome\" FROM tabela"), "Acme");
}

TEST_F(SqliteDriverTest, RowSurvivesClosingAndReopeningTheDriver) {
    const std::vector<Value> values{std::string("Comércio São João Ltda."),
                                    std::string("Rua das Flores, 12"), 12345678000190.0, 0.1 + 0.2};
    {
        auto file = createSuppliers();
        file->insert(std::nullopt, values);
    }
    auto reopened = driver()->open("tabela.db");
    const auto rows = reopened->readForward(std::nullopt, 10);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].values, values);
    ASSERT_TRUE(reopened->readRow(rows[0].id));
    EXPECT_EQ(reopened->readRow(rows[0].id)->values, values);
}

TEST_F(SqliteDriverTest, EmptyFieldsAreStoredAsNull) {
    auto file = createSuppliers();
    const Row stored = file->insert(std::nullopt, std::vector<Value>(4));
    EXPECT_EQ(stored.values, std::vector<Value>(4));
    RawDatabase raw(directory_ + "/tabela.db");
    EXPECT_EQ(raw.text("SELECT count(*) FROM tabela WHERE \"Nome\" IS NULL AND \"C.U.\" IS NULL"),
              "1");
}

TEST_F(SqliteDriverTest, InsertsAtTheEndBeforeTheFirstAndInTheMiddleKeepTheirPlaces) {
    // A model of the table's order checked against the file after every batch of inserts.
    auto file = createSuppliers();
    std::vector<std::string> expected;
    std::vector<std::string> keys;
    std::mt19937 random(7);
    for (int i = 0; i < 600; ++i) {
        const std::string name = "row" + std::to_string(i);
        std::size_t place = keys.size();
        switch (i % 3) {
            case 0:
                place = keys.size();
                break;
            case 1:
                place = 0;
                break;
            default:
                place = std::uniform_int_distribution<std::size_t>(0, keys.size())(random);
        }
        const std::optional<std::string> before =
            place < keys.size() ? std::optional<std::string>(keys[place]) : std::nullopt;
        const Row stored = file->insert(before, supplier(name));
        expected.insert(expected.begin() + static_cast<std::ptrdiff_t>(place), name);
        keys.insert(keys.begin() + static_cast<std::ptrdiff_t>(place), stored.orderKey);
        if (i % 100 == 99) {
            ASSERT_EQ(namesForward(*file), expected) << "after " << i + 1 << " inserts";
        }
    }
    EXPECT_EQ(namesBackward(*file), std::vector<std::string>(expected.rbegin(), expected.rend()));
    EXPECT_LE(std::max_element(keys.begin(), keys.end(),
                               [](const auto& a, const auto& b) { return a.size() < b.size(); })
                  ->size(),
              40u);
}

TEST_F(SqliteDriverTest, InsertBeforeARemovedRowTakesThatRowsPlace) {
    auto file = createSuppliers();
    file->insert(std::nullopt, supplier("A"));
    const Row removed = file->insert(std::nullopt, supplier("B"));
    file->insert(std::nullopt, supplier("C"));
    file->remove(removed.id);
    file->insert(removed.orderKey, supplier("new"));
    EXPECT_EQ(namesForward(*file), (std::vector<std::string>{"A", "new", "C"}));
}

TEST_F(SqliteDriverTest, ReadsStopAtTheLimitAndStartStrictlyPastTheKey) {
    auto file = createSuppliers();
    std::vector<Row> rows;
    for (const char* name : {"A", "B", "C", "D"})
        rows.push_back(file->insert(std::nullopt, supplier(name)));
    const auto forward = file->readForward(rows[1].orderKey, 2);
    ASSERT_EQ(forward.size(), 2u);
    EXPECT_EQ(nameOf(forward[0]), "C");
    EXPECT_EQ(nameOf(forward[1]), "D");
    const auto backward = file->readBackward(rows[2].orderKey, 5);
    ASSERT_EQ(backward.size(), 2u);
    EXPECT_EQ(nameOf(backward[0]), "B");
    EXPECT_EQ(nameOf(backward[1]), "A");
    EXPECT_TRUE(file->readForward(std::nullopt, 0).empty());
    EXPECT_EQ(nameOf(file->readBackward(std::nullopt, 1).at(0)), "D");
    file->remove(rows[0].id);
    EXPECT_FALSE(file->readRow(rows[0].id));
}

// Two handles on one file: two views of one program, or two programs.
struct HandlePair {
    const char* name;
    bool separateDrivers;
};

class UpdateRule : public SqliteDriverTest, public testing::WithParamInterface<HandlePair> {
protected:
    void SetUp() override {
        createSuppliers();
        firstDriver_ = driver();
        secondDriver_ = GetParam().separateDrivers ? driver() : nullptr;
        first_ = firstDriver_->open("tabela.db");
        second_ = (secondDriver_ ? *secondDriver_ : *firstDriver_).open("tabela.DB");
        row_ = first_->insert(std::nullopt,
                              {std::string("Acme"), std::string("Rua A"), 1.0, std::monostate{}});
    }
    std::vector<Value> stored() { return first_->readRow(row_.id).value().values; }

    std::unique_ptr<engine::Driver> firstDriver_;
    std::unique_ptr<engine::Driver> secondDriver_;
    std::unique_ptr<TableFile> first_;
    std::unique_ptr<TableFile> second_;
    Row row_;
};

TEST_P(UpdateRule, WritesOnlyTheChangedFieldsOverAnotherHandlesChange) {
    second_->update(row_.id, {{kEndereco, std::string("Rua A"), std::string("Rua B")}});
    const Row result =
        first_->update(row_.id, {{kNome, std::string("Acme"), std::string("Acme S.A.")},
                                 {kCustoUnitario, std::monostate{}, 2.5}});
    const std::vector<Value> expected{std::string("Acme S.A."), std::string("Rua B"), 1.0, 2.5};
    EXPECT_EQ(result.values, expected);
    EXPECT_EQ(result.orderKey, row_.orderKey);
    EXPECT_EQ(stored(), expected);
}

TEST_P(UpdateRule, RefusesAndWritesNothingWhenAChangedFieldWasChangedMeanwhile) {
    second_->update(row_.id, {{kCnpj, 1.0, 2.0}});
    const EngineError error = errorOf([&] {
        first_->update(row_.id,
                       {{kNome, std::string("Acme"), std::string("Outra")}, {kCnpj, 1.0, 3.0}});
    });
    EXPECT_EQ(error.kind(), ErrorKind::Conflict);
    EXPECT_EQ(std::string(error.what()),
              "Registro alterado desde que foi lido em tabela.db: campo \"CNPJ\"");
    EXPECT_EQ(stored(), (std::vector<Value>{std::string("Acme"), std::string("Rua A"), 2.0,
                                            std::monostate{}}));
}

TEST_P(UpdateRule, ComparesEmptyFieldsAsEqual) {
    second_->update(row_.id, {{kCustoUnitario, std::monostate{}, 4.0}});
    EXPECT_EQ(errorOf([&] {
                  first_->update(row_.id, {{kCustoUnitario, std::monostate{}, 5.0}});
              }).kind(),
              ErrorKind::Conflict);
    second_->update(row_.id, {{kCustoUnitario, 4.0, std::monostate{}}});
    first_->update(row_.id, {{kCustoUnitario, std::monostate{}, 5.0}});
    EXPECT_EQ(stored()[kCustoUnitario], Value(5.0));
}

TEST_P(UpdateRule, ReportsARowRemovedMeanwhile) {
    second_->remove(row_.id);
    const EngineError error = errorOf([&] { first_->update(row_.id, {{kCnpj, 1.0, 2.0}}); });
    EXPECT_EQ(error.kind(), ErrorKind::RowGone);
    EXPECT_NE(std::string(error.what()).find("tabela.db"), std::string::npos) << error.what();
    EXPECT_EQ(errorOf([&] { first_->update(row_.id, {}); }).kind(), ErrorKind::RowGone);
    first_->remove(row_.id);  // already gone: nothing happens
    EXPECT_TRUE(first_->readForward(std::nullopt, 5).empty());
}

INSTANTIATE_TEST_SUITE_P(Handles, UpdateRule,
                         testing::Values(HandlePair{"TwoViews", false},
                                         HandlePair{"TwoPrograms", true}),
                         [](const auto& info) { return std::string(info.param.name); });

// A file in the alias directory that the driver must refuse to open, and why.
struct BadFileCase {
    const char* name;
    std::function<void(const std::string& directory)> make;  // builds the alias directory
    ErrorKind kind;
    const char* messageStart;
};

void makeDirectory(const std::string& directory) {
    std::filesystem::create_directories(directory);
}

class BadFile : public SqliteDriverTest, public testing::WithParamInterface<BadFileCase> {};

TEST_P(BadFile, OpenFailsWithItsKindAndAMessageNamingThePath) {
    GetParam().make(directory_);
    const EngineError error = errorOf([&] { driver()->open("tabela.db"); });
    EXPECT_EQ(error.kind(), GetParam().kind) << error.what();
    const std::string message = error.what();
    EXPECT_EQ(message.rfind(GetParam().messageStart, 0), 0u) << message;
    EXPECT_NE(message.find(directory_), std::string::npos) << message;
}

INSTANTIATE_TEST_SUITE_P(
    Files, BadFile,
    testing::Values(
        BadFileCase{"NoDirectory", [](const std::string&) {}, ErrorKind::Missing,
                    "Diretório do alias não encontrado: "},
        BadFileCase{"NoFile", makeDirectory, ErrorKind::Missing,
                    "Arquivo de tabela não encontrado: "},
        BadFileCase{"Garbage",
                    [](const std::string& directory) {
                        makeDirectory(directory);
                        writeFile(directory + "/tabela.db",
                                  std::string(8192, 'x') + "not a database at all");
                    },
                    ErrorKind::Corrupt, "Arquivo danificado ou não é um arquivo de tabela: "},
        BadFileCase{"EmptyFile",
                    [](const std::string& directory) {
                        makeDirectory(directory);
                        writeFile(directory + "/tabela.db", "");
                    },
                    ErrorKind::HalfMade, "Arquivo de tabela vazio: "},
        BadFileCase{"OtherTable",
                    [](const std::string& directory) {
                        makeDirectory(directory);
                        RawDatabase(directory + "/tabela.db").execute("CREATE TABLE outra (x)");
                    },
                    ErrorKind::Schema, "Arquivo sem a tabela \"tabela\": "},
        BadFileCase{"TableWithoutOrder",
                    [](const std::string& directory) {
                        makeDirectory(directory);
                        RawDatabase(directory + "/tabela.db")
                            .execute("CREATE TABLE tabela (\"Nome\" VARCHAR(40))");
                    },
                    ErrorKind::Schema, "Arquivo sem as colunas quorvane_id e quorvane_order"},
        BadFileCase{"OtherProgram",
                    [](const std::string& directory) {
                        makeDirectory(directory);
                        RawDatabase(directory + "/tabela.db")
                            .execute("PRAGMA application_id=42; CREATE TABLE tabela (x)");
                    },
                    ErrorKind::Corrupt, "Arquivo de outro programa, não é um arquivo de tabela: "}),
    [](const auto& info) { return std::string(info.param.name); });

// A file that cannot be written: by the driver's read-only opening, by its own permission bits
// (the directory still writable) or by its directory's. Root writes through permission bits,
// so under root the case runs in a child process of an unprivileged user that owns the files.
struct ReadOnlyCase {
    const char* name;
    bool driverReadOnly;
    bool protectFile;
    bool protectDirectory;
    std::string expected;  // what the clerk meets, with @ for the file's path, # its directory's
};

// Opens the file and tries each kind of write; describes what happened, one step per line.
std::string readOnlyOutcome(const std::string& directory, bool driverReadOnly) {
    engine::sqlite::DriverOptions options;
    options.readOnly = driverReadOnly;
    const auto describe = [](const std::function<void()>& step) -> std::string {
        try {
            step();
            return "done";
        } catch (const EngineError& error) {
            return error.what();
        }
    };
    std::unique_ptr<TableFile> file;
    std::string outcome =
        "open: " +
        describe([&] { file = engine::sqlite::openDriver(directory, options)->open("tabela.db"); });
    if (!file) return outcome;
    const auto rows = file->readForward(std::nullopt, 5);
    outcome += "\nread: " + (rows.size() == 1 ? nameOf(rows[0]) : std::to_string(rows.size()));
    outcome += "\ninsert: " + describe([&] { file->insert(std::nullopt, supplier("Outra")); });
    outcome +=
        "\nupdate: " + describe([&] {
            file->update(rows.at(0).id, {{kNome, std::string("Acme"), std::string("Outra")}});
        });
    outcome += "\nremove: " + describe([&] { file->remove(rows.at(0).id); });
    outcome += "\nafter: " + std::to_string(file->readForward(std::nullopt, 5).size());
    return outcome;
}

class ReadOnly : public SqliteDriverTest, public testing::WithParamInterface<ReadOnlyCase> {};

TEST_P(ReadOnly, WritesAreRefusedAndNothingChanges) {
    namespace fs = std::filesystem;
    createSuppliers()->insert(std::nullopt, supplier("Acme"));
    const std::string path = directory_ + "/tabela.db";
    if (GetParam().protectFile) fs::permissions(path, fs::perms::owner_read);
    if (GetParam().protectDirectory)
        fs::permissions(directory_, fs::perms::owner_read | fs::perms::owner_exec);

    std::string expected = GetParam().expected;
    for (auto at = expected.find('@'); at != std::string::npos; at = expected.find('@'))
        expected.replace(at, 1, path);
    for (auto at = expected.find('#'); at != std::string::npos; at = expected.find('#'))
        expected.replace(at, 1, directory_);
    const std::optional<std::string> outcome = test_support::runWithoutPrivileges(
        [&] { return readOnlyOutcome(directory_, GetParam().driverReadOnly); },
        {alias_.path().string(), directory_, path});
    if (!outcome)
        GTEST_SKIP() << "root here cannot become an unprivileged user, and permission bits do not "
                        "stop root's writes";
    EXPECT_EQ(*outcome, expected);
}

// What readOnlyOutcome describes when every write is refused with `refusal`.
std::string writesRefused(const std::string& refusal) {
    return "open: done\nread: Acme\ninsert: " + refusal + "\nupdate: " + refusal +
           "\nremove: " + refusal + "\nafter: 1";
}

const std::string kFileRightsRefusal =
    "Sem permissão de gravação no arquivo @: peça ao administrador essa permissão; depois tente "
    "de novo";

INSTANTIATE_TEST_SUITE_P(
    Protections, ReadOnly,
    testing::Values(
        ReadOnlyCase{"DriverOpensReadOnly", true, false, false,
                     writesRefused("Arquivo somente leitura: @")},
        ReadOnlyCase{"WriteProtectedFile", false, true, false, writesRefused(kFileRightsRefusal)},
        // SQLite writes a journal beside the file: the file's own rights are not the cause.
        ReadOnlyCase{"WriteProtectedDirectory", false, false, true,
                     writesRefused("Sem permissão de gravação no diretório #, onde ficam tabela.db "
                                   "e o diário de cada gravação: peça ao administrador permissão "
                                   "de gravação no diretório; depois tente de novo")},
        ReadOnlyCase{"WriteProtectedFileAndDirectory", false, true, true,
                     writesRefused(kFileRightsRefusal)}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(SqliteDriverTest, CreateIsRefusedByAReadOnlyDriver) {
    engine::sqlite::DriverOptions options;
    options.readOnly = true;
    const EngineError error =
        errorOf([&] { driver(options)->create(engine_test::supplierSchema()); });
    EXPECT_EQ(error.kind(), ErrorKind::ReadOnly);
    EXPECT_FALSE(driver()->exists("tabela.db"));
}

TEST_F(SqliteDriverTest, FullDiskRefusesTheWriteAndKeepsTheFileUsable) {
    const Row row = createSuppliers()->insert(std::nullopt, supplier("Acme"));
    engine::sqlite::DriverOptions options;
    options.maxPageCount = 1;  // no larger than the file is now
    auto file = driver(options)->open("tabela.db");
    const std::string large(200000, 'x');

    const EngineError insertError = errorOf([&] { file->insert(std::nullopt, supplier(large)); });
    EXPECT_EQ(insertError.kind(), ErrorKind::DiskFull) << insertError.what();
    EXPECT_EQ(std::string(insertError.what()),
              "Disco cheio ao gravar em " + directory_ + "/tabela.db");
    const EngineError updateError = errorOf([&] {
        file->update(row.id, {{kEndereco, std::monostate{}, std::string(large)}});
    });
    EXPECT_EQ(updateError.kind(), ErrorKind::DiskFull) << updateError.what();

    EXPECT_EQ(namesForward(*file), std::vector<std::string>{"Acme"});
    file->update(row.id, {{kCnpj, std::monostate{}, 7.0}});  // fits in the pages it has
    EXPECT_EQ(file->readRow(row.id)->values[kCnpj], Value(7.0));
}

TEST_F(SqliteDriverTest, WriteWhileAnotherProgramHoldsTheFileFailsAsLocked) {
    auto file = createSuppliers();
    const Row row = file->insert(std::nullopt, supplier("Acme"));
    {
        RawDatabase other(directory_ + "/tabela.db");
        other.execute("BEGIN IMMEDIATE; UPDATE tabela SET \"CNPJ\" = 9");
        const EngineError error = errorOf([&] { file->insert(std::nullopt, supplier("B")); });
        EXPECT_EQ(error.kind(), ErrorKind::Locked) << error.what();
        EXPECT_EQ(std::string(error.what()),
                  "Arquivo em uso por outro programa: " + directory_ + "/tabela.db");
        EXPECT_EQ(namesForward(*file), std::vector<std::string>{"Acme"});  // reads go on
    }  // the other program ends; its open transaction is dropped
    file->insert(std::nullopt, supplier("B"));
    EXPECT_EQ(namesForward(*file), (std::vector<std::string>{"Acme", "B"}));
    EXPECT_TRUE(engine::isEmpty(file->readRow(row.id)->values[kCnpj]));
}

}  // namespace
