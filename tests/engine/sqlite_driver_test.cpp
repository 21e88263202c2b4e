/*
 * Exercises the SQLite driver on real files in a temporary directory: the layout it writes, the
 * files it refuses to open and the way it reports writes that cannot happen. A test prepares its
 * file through the driver, through a raw SQLite connection or as plain bytes, then looks at it
 * through a fresh driver or a raw connection. Failures are checked by error kind, by the
 * Portuguese message or by both. The protected-file cases collect their steps into one text, so
 * the same steps can run in this process or in a child.
 */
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
using engine_test::nameOf;
using engine_test::namesForward;
using engine_test::RawDatabase;
using engine_test::supplier;
using engine_test::TemporaryDirectory;
using test_support::writeFile;

// Positions of the supplier columns, used both to index a row's values and to name the field in an
// update.
constexpr std::size_t kNome = 0;
constexpr std::size_t kEndereco = 1;
constexpr std::size_t kCnpj = 2;

// The constructor only composes the path of the subdirectory and does not make it. The case with
// no directory depends on that, and the other bad-file cases make it themselves.
class SqliteDriverTest : public testing::Test {
protected:
    SqliteDriverTest() : directory_(alias_ / "contabil") {}

    // A driver as the program opens it; tests that wait on a lock wait briefly.
    std::unique_ptr<engine::Driver> driver(engine::sqlite::DriverOptions options = {}) {
        // Replaces any timeout the caller set. The options are a copy, so the caller's own object
        // stays as it was.
        options.busyTimeout = std::chrono::milliseconds(100);
        return engine::sqlite::openDriver(directory_, options);
    }
    // The local driver is destroyed on return while the table file lives on, so an open file must
    // not depend on the driver object that opened it.
    std::unique_ptr<TableFile> createSuppliers() {
        auto made = driver();
        made->create(engine_test::supplierSchema());
        return made->open("tabela.db");
    }

    // Must stay declared before directory_, because members are initialised in declaration order
    // and directory_ is built from this one.
    TemporaryDirectory alias_;
    std::string directory_;
};

// The handle from createSuppliers is a temporary that is gone at the end of its statement, so the
// raw connection looks at a file the driver has let go of.
TEST_F(SqliteDriverTest, FileHoldsOneTableNamedAfterTheStemWithTypedColumns) {
    createSuppliers()->insert(std::nullopt, supplier("Acme", 12.5));
    EXPECT_TRUE(std::filesystem::is_regular_file(directory_ + "/tabela.db"));
    RawDatabase raw(directory_ + "/tabela.db");
    // Write-ahead logging is recorded in the database file itself, so a driver that had switched
    // it on would make this fresh connection answer "wal".
    EXPECT_EQ(raw.text("PRAGMA journal_mode"), "delete");
    EXPECT_EQ(raw.text("SELECT type FROM pragma_table_info('tabela') WHERE name = 'Nome'"),
              "VARCHAR(40)");
    // typeof gives the storage class of the stored value, not the declared column type, so this
    // proves that 12.5 went in as a number and not as text.
    EXPECT_EQ(raw.text("SELECT typeof(\"CNPJ\") FROM tabela"), "real");
    EXPECT_EQ(raw.text("SELECT typeof(\"C.U.\") FROM tabela"), "null");
    EXPECT_EQ(raw.text("SELECT \"Nome\" FROM tabela"), "Acme");
}

// A file in the alias directory that the driver must refuse to open, and why.
struct BadFileCase {
    const char* name;
    std::function<void(const std::string& directory)> make;  // builds the alias directory
    ErrorKind kind;
    // Only the beginning is fixed, since the rest of the message holds a path that differs from
    // run to run.
    const char* messageStart;
};

void makeDirectory(const std::string& directory) {
    std::filesystem::create_directories(directory);
}

class BadFile : public SqliteDriverTest, public testing::WithParamInterface<BadFileCase> {};

TEST_P(BadFile, OpenFailsWithItsKindAndAMessageNamingThePath) {
    GetParam().make(directory_);
    // The driver is opened inside the checked call, so an error raised by opening either the
    // driver or the table is caught here.
    const EngineError error = errorOf([&] { driver()->open("tabela.db"); });
    EXPECT_EQ(error.kind(), GetParam().kind) << error.what();
    const std::string message = error.what();
    // Searching backwards from position 0 can match only at position 0, which makes this a "starts
    // with" test; any other message gives npos.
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
                        // The 8213 bytes do not begin with SQLite's file header, so the content is
                        // refused although the length is plausible for a database.
                        makeDirectory(directory);
                        writeFile(directory + "/tabela.db",
                                  std::string(8192, 'x') + "not a database at all");
                    },
                    ErrorKind::Corrupt, "Arquivo danificado ou não é um arquivo de tabela: "},
        BadFileCase{"EmptyFile",
                    [](const std::string& directory) {
                        // SQLite itself accepts a zero-length file as a new, empty database, so
                        // this case holds only if the driver tells it apart on its own.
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
                        // This table also lacks the order columns, so expecting Corrupt instead of
                        // Schema fixes the order of checks: the application id comes before the
                        // columns. The two cases above leave the id at SQLite's default of 0 and
                        // get as far as Schema.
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
    // Sets only the driver's own option; the permission bits on disk are governed by the two flags
    // below.
    bool driverReadOnly;
    bool protectFile;
    bool protectDirectory;
    std::string expected;  // what the clerk meets, with @ for the file's path, # its directory's
};

// Opens the file and tries each kind of write; describes what happened, one step per line.
std::string readOnlyOutcome(const std::string& directory, bool driverReadOnly) {
    engine::sqlite::DriverOptions options;
    options.readOnly = driverReadOnly;
    // Turns an engine error into its message so that the next step still runs. Other exceptions
    // are not caught and end the whole run.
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
    // Without a file the later steps have nothing to act on, so the outcome is then the single
    // "open: " line.
    if (!file) return outcome;
    const auto rows = file->readForward(std::nullopt, 5);
    // One row is shown by its name and any other number as a count, so a wrong read appears as,
    // say, "read: 0" in the comparison.
    outcome += "\nread: " + (rows.size() == 1 ? nameOf(rows[0]) : std::to_string(rows.size()));
    outcome += "\ninsert: " + describe([&] { file->insert(std::nullopt, supplier("Outra")); });
    outcome +=
        "\nupdate: " + describe([&] {
            // The old value given is the one really stored, so a refusal here comes from the
            // protection and not from a conflict.
            file->update(rows.at(0).id, {{kNome, std::string("Acme"), std::string("Outra")}});
        });
    outcome += "\nremove: " + describe([&] { file->remove(rows.at(0).id); });
    outcome += "\nafter: " + std::to_string(file->readForward(std::nullopt, 5).size());
    return outcome;
}

class ReadOnly : public SqliteDriverTest, public testing::WithParamInterface<ReadOnlyCase> {};

TEST_P(ReadOnly, WritesAreRefusedAndNothingChanges) {
    namespace fs = std::filesystem;
    // The row has to be written before any permission is taken away, or the setup itself would be
    // refused.
    createSuppliers()->insert(std::nullopt, supplier("Acme"));
    const std::string path = directory_ + "/tabela.db";
    if (GetParam().protectFile) fs::permissions(path, fs::perms::owner_read);
    // Read and search rights stay, so the table can still be found and opened; what is lost is
    // creating files in the directory.
    if (GetParam().protectDirectory)
        fs::permissions(directory_, fs::perms::owner_read | fs::perms::owner_exec);

    std::string expected = GetParam().expected;
    // The refusal is repeated for insert, update and remove, so a mark can occur several times and
    // is replaced until none is left.
    for (auto at = expected.find('@'); at != std::string::npos; at = expected.find('@'))
        expected.replace(at, 1, path);
    for (auto at = expected.find('#'); at != std::string::npos; at = expected.find('#'))
        expected.replace(at, 1, directory_);
    // The permissions set above give rights to the owner alone, so the listed directories and file
    // must belong to the user who runs the steps, or even reading would fail.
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
    // Must match the text built by readOnlyOutcome character for character, line breaks included.
    // The final count of 1 says that the row was neither removed nor joined by another.
    return "open: done\nread: Acme\ninsert: " + refusal + "\nupdate: " + refusal +
           "\nremove: " + refusal + "\nafter: 1";
}

// Expected both when the file alone is protected and when its directory is too, so the file's
// rights are the cause to report when both apply.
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
    // Asked through a second, writable driver, to show that the refused create left no file
    // behind.
    EXPECT_FALSE(driver()->exists("tabela.db"));
}

TEST_F(SqliteDriverTest, FullDiskRefusesTheWriteAndKeepsTheFileUsable) {
    const Row row = createSuppliers()->insert(std::nullopt, supplier("Acme"));
    engine::sqlite::DriverOptions options;
    options.maxPageCount = 1;  // no larger than the file is now
    auto file = driver(options)->open("tabela.db");
    // SQLite pages hold at most 65536 bytes, so 200000 bytes need several new pages whatever the
    // page size, and the limit set above forbids them.
    const std::string large(200000, 'x');

    const EngineError insertError = errorOf([&] { file->insert(std::nullopt, supplier(large)); });
    EXPECT_EQ(insertError.kind(), ErrorKind::DiskFull) << insertError.what();
    EXPECT_EQ(std::string(insertError.what()),
              "Disco cheio ao gravar em " + directory_ + "/tabela.db");
    const EngineError updateError = errorOf([&] {
        // Endereço was left empty by the insert, so the old value matches and the write gets as
        // far as running out of space instead of stopping at a conflict.
        file->update(row.id, {{kEndereco, std::monostate{}, std::string(large)}});
    });
    EXPECT_EQ(updateError.kind(), ErrorKind::DiskFull) << updateError.what();

    // Neither failed write may leave a trace or an open transaction: the old row is still the only
    // one, and the small update that follows must succeed on the same handle.
    EXPECT_EQ(namesForward(*file), std::vector<std::string>{"Acme"});
    file->update(row.id, {{kCnpj, std::monostate{}, 7.0}});  // fits in the pages it has
    EXPECT_EQ(file->readRow(row.id)->values[kCnpj], Value(7.0));
}

}  // namespace
