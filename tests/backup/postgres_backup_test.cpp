// Backups of a PostgreSQL alias by the server's own programs, on the test server: taken while
// another program saves, restored whole or not at all, refused while a program has the alias
// open, and the connection handed to pg_dump and pg_restore without a password or a shell.

#include "backup/postgres_backup.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <sstream>
#include <thread>

#include "backup/archive.h"
#include "backup/backup.h"
#include "data/data_fixtures.h"
#include "data/schema.h"
#include "engine/postgres/alias_hold.h"
#include "engine/table_rules.h"
#include "support/run_program.h"
#include "support/test_store.h"

namespace {

using test_store::DriverKind;
using test_store::quoteLiteral;
using test_store::TestAlias;

// Each of these tables needs a column whose name begins with "Produto": saveRound fills it and
// products looks for it without a bound on the search.
const char* const kFiles[] = {"tabela.db", "tabela4.db", "tabela3.db", "tabela2.db"};

// An empty `part` is found at position 0, so a case table can pass "" to ask nothing of that text.
bool contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

// Zero-padded to six digits, so round 1 gives "P000001" and round 12 gives "P000012". The same
// round number yields the same name when it is saved and when a restored table is checked.
std::string productName(long round) {
    char name[32];
    std::snprintf(name, sizeof name, "P%06ld", round);
    return name;
}

// Stores one row holding `product` in each of the four tables, as one unit of work.
void saveRound(engine::Driver& driver, const std::string& product) {
    // The four tables are opened before the unit of work begins, so only the inserts stand between
    // beginWork and commitWork.
    std::vector<std::unique_ptr<engine::TableFile>> files;
    for (const char* fileName : kFiles) files.push_back(driver.open(fileName));
    driver.beginWork();
    for (auto& file : files) {
        // One value for each column, default-constructed, so the row fits whatever columns the
        // table has. Only the columns whose name begins with "Produto" are then given a value.
        std::vector<engine::Value> row(file->columns().size());
        for (std::size_t column = 0; column < row.size(); ++column)
            if (file->columns()[column].name.rfind("Produto", 0) == 0) row[column] = product;
        file->insert(std::nullopt, row);
    }
    // The four rows become visible together here. A backup that held this round in one table and
    // not in another would therefore not show a single moment, which is what the first test looks
    // for.
    driver.commitWork();
}

// The product names of a table's rows in order.
std::vector<std::string> products(const TestAlias& alias, const std::string& fileName) {
    // The driver is a temporary that ends with this statement, while the table file is read
    // further down, so the file must stay usable without it.
    auto file = alias.open()->open(fileName);
    std::size_t column = 0;
    while (file->columns()[column].name.rfind("Produto", 0) != 0) ++column;
    std::vector<std::string> names;
    for (const engine::Row& row : file->readForward(std::nullopt, 1000000))
        names.push_back(std::get<std::string>(row.values[column]));
    return names;
}

// The schemas a restore of `alias` makes beside it: the fresh one and the old one's new name.
std::vector<std::string> restoreSchemas(const TestAlias& alias) {
    char hash[16];
    // Eight hexadecimal digits, padded with zeros: a hash of 0x1a2b gives "00001a2b", and the
    // fresh schema is then "quorvane_restauro_00001a2b". Both names carry the same hash of the
    // alias's place, and the tests rely on the fresh schema being at index 0.
    std::snprintf(hash, sizeof hash, "%08x", engine::postgres::schemaHash(alias.place()));
    return {"quorvane_restauro_" + std::string(hash), "quorvane_antes_" + std::string(hash)};
}

// How many of the schemas a restore of `alias` makes are there.
std::string restoreSchemasLeft(const TestAlias& alias) {
    const std::vector<std::string> names = restoreSchemas(alias);
    // The count comes back as text, so callers compare it with "0". It covers both names, so a
    // fresh schema left over and an old one left over are both noticed.
    return alias.otherProgramText("",
                                  "SELECT count(*) FROM pg_catalog.pg_namespace WHERE nspname "
                                  "IN (" +
                                      quoteLiteral(names[0]) + ", " + quoteLiteral(names[1]) + ")");
}

// Another program saving rounds in a loop on its own connection until stopped.
class Saver {
public:
    // The thread starts while the object is being built and keeps a reference to `alias`, so the
    // alias must outlive the saver.
    explicit Saver(const TestAlias& alias)
        : thread_([this, &alias] {
              try {
                  // The saver has a driver of its own, opened once and kept for all its rounds, so
                  // the alias stays open in it while the backups run.
                  auto driver = alias.open();
                  while (!stop_) {
                      // Rounds are numbered from 1, so the row at index 0 of a table holds
                      // productName(1).
                      saveRound(*driver, productName(rounds_ + 1));
                      // Counted only after saveRound has returned, so `rounds_` never exceeds the
                      // number of committed rounds. It can be one behind, between the commit and
                      // this line.
                      ++rounds_;
                  }
              } catch (const std::exception& error) {
                  // An exception leaving a thread's function would end the whole test program. Its
                  // text is kept instead, and stop() hands it to the test.
                  failure_ = error.what();
              }
          }) {}
    // A failed ASSERT returns from the test before it calls stop(). Joining here covers that path,
    // since destroying a std::thread that is still joinable terminates the program.
    ~Saver() { stop(); }
    // Waits until `round` rounds are saved; false when the saver stopped first.
    bool waitForRound(long round) {
        while (rounds_ < round && failure_.empty())
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        return failure_.empty();
    }
    long rounds() const { return rounds_; }
    // Stops after the round in flight; what stopped it early, or "".
    std::string stop() {
        stop_ = true;
        // The second call, from the destructor after an explicit stop(), finds the thread already
        // joined and skips this. The join comes before `failure_` is returned, so the text is
        // final by then.
        if (thread_.joinable()) thread_.join();
        return failure_;
    }

private:
    std::atomic<bool> stop_{false};
    std::atomic<long> rounds_{0};
    std::string failure_;
    // Declared last because members are built in order of declaration: the thread uses the three
    // members above as soon as it starts, so they must exist before it.
    std::thread thread_;
};

// Gives each test a PostgreSQL alias of its own with the program's tables created and empty, a
// directory for archives, and the two streams that the backup and restore calls write to.
class PostgresBackupTest : public testing::Test {
protected:
    void SetUp() override {
        // GTEST_SKIP returns from SetUp at once and the test body is not run, so `alias_` stays
        // null only in tests that never use it.
        if (const auto why = test_store::unavailable(DriverKind::Postgresql)) GTEST_SKIP() << *why;
        alias_ = std::make_unique<TestAlias>(DriverKind::Postgresql);
        // This driver ends with SetUp. One kept open would make the tests' restores into this
        // alias fail, because a restore is refused while a program has the alias open.
        auto driver = alias_->open();
        for (const engine::TableSchema& schema : data::tableSchemas()) driver->create(schema);
    }
    const TestAlias& alias() const { return *alias_; }

    data::AdminStatus takeBackup(const std::string& archive, const TestAlias& from) {
        return takeBackup(archive, from.config());
    }
    data::AdminStatus takeBackup(const std::string& archive, const engine::AliasConfig& from) {
        // Both streams are emptied before each call, so what a test finds in them comes from the
        // latest backup or restore. A test that calls backup::restoreAlias directly has to do this
        // itself.
        output.str("");
        problems.str("");
        return backup::backupAlias(from, archive, output, problems);
    }
    data::AdminStatus restore(const std::string& archive, const TestAlias& into) {
        output.str("");
        problems.str("");
        return backup::restoreAlias(into.config(), archive, output, problems);
    }

    // A pointer because the alias can only be made once SetUp knows that the server is available.
    std::unique_ptr<TestAlias> alias_;
    data_test::TemporaryDirectory archives;
    std::ostringstream output;
    std::ostringstream problems;
};

TEST_F(PostgresBackupTest, ABackupTakenWhileAProgramSavesRestoresEveryTableAsOfOneMoment) {
    std::vector<std::string> taken;
    {
        // The inner block ends the saver before the archives are restored, so the restores run
        // without it.
        Saver saver(alias());
        ASSERT_TRUE(saver.waitForRound(3));
        for (int backup = 1; backup <= 3; ++backup) {
            taken.push_back(archives / ("copia" + std::to_string(backup) + ".tar"));
            ASSERT_EQ(takeBackup(taken.back(), alias()), data::AdminOk) << problems.str();
            // A backup can hold one round more than rounds() tells, as the count rises after the
            // commit. With rounds() at 7 after a backup, that backup holds at most 8 rounds, and
            // waiting for 9 makes the next one hold more. The strict comparison of row counts
            // below depends on this.
            ASSERT_TRUE(saver.waitForRound(saver.rounds() + 2));
        }
        EXPECT_EQ(saver.stop(), "") << "a save was refused while backups were taken";
    }
    std::size_t previousRounds = 0;
    for (const std::string& archive : taken) {
        SCOPED_TRACE(archive);
        // A new alias for each archive, so the rows found in it can only come from that archive.
        TestAlias restored(DriverKind::Postgresql);
        ASSERT_EQ(restore(archive, restored), data::AdminOk) << problems.str();
        // Every table holds rounds 1 to N, the same N in all four.
        const std::vector<std::string> suppliers = products(restored, "tabela.db");
        // The saver had finished three rounds before the first backup began, so fewer rows would
        // mean that committed work was lost.
        ASSERT_GE(suppliers.size(), 3u);
        EXPECT_GT(suppliers.size(), previousRounds);
        previousRounds = suppliers.size();
        // Row by row, so a gap, a repeated round or a changed order fails at the first wrong row.
        // Round 1 is at index 0.
        for (std::size_t round = 1; round <= suppliers.size(); ++round)
            ASSERT_EQ(suppliers[round - 1], productName(static_cast<long>(round)));
        // Comparing whole lists with the first table's shows a table that was copied a round
        // earlier or later than the others.
        for (const char* fileName : {"tabela4.db", "tabela3.db", "tabela2.db"})
            EXPECT_EQ(products(restored, fileName), suppliers) << fileName;
        EXPECT_TRUE(contains(output.str(),
                             "tabela3.db: " + std::to_string(suppliers.size()) + " registros"))
            << output.str();
    }
}

TEST_F(PostgresBackupTest, RestoreReplacesWhatCameAfterKeepingRightsAndNewRowsStore) {
    saveRound(*alias().open(), "Antes");
    // The NF-e imported so far, kept in tabela4.db's side table.
    const auto keyRow = [](engine::TableFile& keys, const std::string& key) {
        // As in saveRound, the columns not set here keep a default-constructed value.
        std::vector<engine::Value> row(keys.columns().size());
        row[0] = key;
        row[1] = std::string("02/06/2004 14:35:00");
        keys.insert(std::nullopt, row);
    };
    const auto keys = [&] {
        auto driver = alias().open();
        std::vector<std::string> stored;
        for (const engine::Row& row :
             driver->openSideTable("tabela4.db", data::importedInvoicesTable(), false)
                 ->readForward(std::nullopt, 100))
            stored.push_back(std::get<std::string>(row.values[0]));
        return stored;
    };
    const std::string before(44, '1');
    const std::string after(44, '2');
    keyRow(*alias().open()->openSideTable("tabela4.db", data::importedInvoicesTable(), true),
           before);
    // Rights are granted before the backup and asked about after the restore. PUBLIC needs no
    // extra role on the test server, and has_table_privilege accepts 'public' as its name.
    alias().otherProgram("tabela.db", "GRANT USAGE ON SCHEMA " +
                                          engine::quoteIdentifier(alias().place()) +
                                          " TO PUBLIC; GRANT SELECT, UPDATE ON tabela TO PUBLIC");
    const std::string archive = archives / "copia.tar";
    ASSERT_EQ(takeBackup(archive, alias()), data::AdminOk) << problems.str();
    EXPECT_TRUE(contains(output.str(), "gravada em " + archive)) << output.str();
    // The line break in the expected text matters: it tells "1 registro" from a plural "1
    // registros".
    EXPECT_TRUE(contains(output.str(), "tabela.db: 1 registro\n")) << output.str();
    const backup::Manifest manifest = backup::readManifest(archive);
    EXPECT_EQ(manifest.driver, "postgresql");
    // The four tables and the side table of imported invoices. The side table is counted as an
    // entry of its own.
    EXPECT_EQ(manifest.tables.size(), 5u);
    EXPECT_TRUE(contains(output.str(), "nfe_importadas: 1 registro\n")) << output.str();
    // This round and the key stored next come after the backup, so both must be gone once the
    // archive is restored.
    saveRound(*alias().open(), "Depois");
    keyRow(*alias().open()->openSideTable("tabela4.db", data::importedInvoicesTable(), true),
           after);

    // The restore goes into the alias the test has been using. It is accepted because every driver
    // opened above was a temporary or local to a lambda, and none is open any more.
    ASSERT_EQ(restore(archive, alias()), data::AdminOk) << problems.str();
    EXPECT_TRUE(contains(output.str(), "Restaurada no alias \"" + alias().place() + "\""))
        << output.str();
    for (const char* fileName : kFiles)
        EXPECT_EQ(products(alias(), fileName), std::vector<std::string>{"Antes"}) << fileName;
    // Exactly the key stored before the backup: the later one is gone, and the earlier one is
    // there once.
    EXPECT_EQ(keys(), std::vector<std::string>{before});
    // The rights granted on the alias's schema and table hold on the restored ones.
    EXPECT_EQ(
        alias().otherProgramText(
            "tabela.db", "SELECT pg_catalog.has_table_privilege('public', " +
                             quoteLiteral(engine::quoteIdentifier(alias().place()) + ".tabela") +
                             ", 'UPDATE')"),
        "t");
    // New rows take identities after the restored ones, in every table.
    saveRound(*alias().open(), "Novo");
    // Rows are read in order, so "Novo" after "Antes" shows that the new row's identity came after
    // the restored row's and did not collide with it.
    for (const char* fileName : kFiles)
        EXPECT_EQ(products(alias(), fileName), (std::vector<std::string>{"Antes", "Novo"}))
            << fileName;
    // Nothing is left beside the alias.
    EXPECT_EQ(restoreSchemasLeft(alias()), "0");
}

TEST_F(PostgresBackupTest, RestoreWaitsForNoProgramAndChangesNothingWhenRefused) {
    saveRound(*alias().open(), "Antes");
    const std::string archive = archives / "copia.tar";
    ASSERT_EQ(takeBackup(archive, alias()), data::AdminOk) << problems.str();
    std::ifstream input(archive, std::ios::binary);
    // The whole archive as it was written. The cases that damage the file put it back from these
    // bytes.
    const std::string sound(std::istreambuf_iterator<char>(input), {});
    saveRound(*alias().open(), "Depois");
    // Holds "Antes" and "Depois", while the archive holds only "Antes". A restore that went
    // through, wholly or for this table, would therefore show as a difference.
    const std::vector<std::string> current = products(alias(), "tabela3.db");
    const std::string freshSchema = restoreSchemas(alias())[0];

    // Each case spoils something and undoes it after the restore was refused.
    std::unique_ptr<engine::Driver> openProgram;
    // `spoil` creates the reason for refusal, `message` is part of the text expected for it, and
    // `undo` must leave the alias and the archive as they were, because the next case starts from
    // them. The functions hold the test's locals by reference.
    const struct {
        const char* what;
        std::function<void()> spoil;
        std::function<void()> undo;
        const char* message;
    } cases[] = {
        {"a program has the alias open", [&] { openProgram = alias().open(); },
         [&] { openProgram.reset(); }, "O alias está aberto em outro programa"},
        {"a byte changed",
         [&] {
             std::string bytes = sound;
             // Flips a single bit, 2048 bytes before the end. The file keeps its length, and the
             // refusal expected is the one about the checksum.
             bytes[bytes.size() - 2048] ^= 0x20;
             std::ofstream(archive, std::ios::binary | std::ios::trunc) << bytes;
         },
         [&] { std::ofstream(archive, std::ios::binary | std::ios::trunc) << sound; },
         "não confere com a soma de verificação do manifesto"},
        {"the manifest counts other rows",
         [&] {
             data_test::TemporaryDirectory parts;
             // Takes the archive apart and packs it again with the same dump and an altered
             // manifest. The checksum therefore agrees, and the restore gets as far as comparing
             // the row counts.
             backup::Manifest manifest =
                 backup::extractArchive(archive, parts.path(), {backup::kDumpName});
             for (backup::ArchivedTable& table : manifest.tables)
                 if (table.fileName == "tabela3.db") table.rows += 1;
             std::filesystem::remove(archive);
             backup::writeArchive(archive, manifest, {parts / backup::kDumpName});
         },
         [&] { std::ofstream(archive, std::ios::binary | std::ios::trunc) << sound; },
         "tabela3.db tem 1 registros na cópia e 2 no manifesto"},
        {"the alias's schema holds what the program did not make",
         [&] { alias().otherProgram("tabela3.db", "CREATE VIEW vendas AS SELECT * FROM tabela3"); },
         [&] { alias().otherProgram("tabela3.db", "DROP VIEW vendas"); },
         "O esquema do alias tem o que o programa não fez"},
        {"a schema of the restore's name that no restore made",
         [&] { alias().otherProgram("tabela.db", "CREATE SCHEMA " + freshSchema); },
         [&] { alias().otherProgram("tabela.db", "DROP SCHEMA " + freshSchema); },
         "que não é de uma restauração do QUORVANE"},
    };
    for (const auto& entry : cases) {
        SCOPED_TRACE(entry.what);
        entry.spoil();
        EXPECT_EQ(restore(archive, alias()), data::AdminProblem);
        EXPECT_TRUE(contains(problems.str(), entry.message)) << problems.str();
        EXPECT_TRUE(contains(problems.str(), "Nada foi restaurado.")) << problems.str();
        // Undone before the checks below, because the last case creates a schema with the very
        // name restoreSchemasLeft counts: still there, it would give "1".
        entry.undo();
        EXPECT_EQ(products(alias(), "tabela3.db"), current);
        EXPECT_EQ(restoreSchemasLeft(alias()), "0");
    }
    // What an interrupted restore left, marked as its own, goes with the next restore.
    alias().otherProgram("tabela.db", "CREATE SCHEMA " + freshSchema + "; COMMENT ON SCHEMA " +
                                          freshSchema + " IS 'QUORVANE: restauração em andamento'");
    // The last case above had a schema of the same name refused. The only difference here is the
    // comment on the schema, by which the restore knows it as its own and replaces it.
    ASSERT_EQ(restore(archive, alias()), data::AdminOk) << problems.str();
    EXPECT_EQ(products(alias(), "tabela3.db"), std::vector<std::string>{"Antes"});
}

TEST_F(PostgresBackupTest, AProgramOpeningTheAliasDuringARestoreWaitsThenSaysSo) {
    // The restore's hold, taken here as another program's session would.
    alias().otherProgram("", engine::postgres::exclusiveHoldStatement(alias().place()));
    try {
        // The short wait keeps the test quick: the hold is not released meanwhile, so the opening
        // can only end in the error.
        alias().open(std::chrono::milliseconds(100));
        ADD_FAILURE() << "opened during a restore";
    } catch (const engine::EngineError& error) {
        EXPECT_EQ(error.kind(), engine::ErrorKind::Locked);
        EXPECT_TRUE(contains(error.what(), "Tabelas do alias sendo restauradas por outro programa"))
            << error.what();
    }
    // Advisory locks taken for a session last until that session releases them. This must
    // therefore run on the connection that took the hold, which otherProgram uses again for the
    // same alias.
    alias().otherProgram("", "SELECT pg_catalog.pg_advisory_unlock_all()");
    EXPECT_NO_THROW(alias().open()->open("tabela.db"));
}

TEST_F(PostgresBackupTest, AnAliasInThePublicSchemaIsNeverSwappedWhole) {
    const std::string archive = archives / "copia.tar";
    // A sound archive from an ordinary alias, so the refusal below comes from where the target
    // keeps its tables and not from the archive.
    ASSERT_EQ(takeBackup(archive, alias()), data::AdminOk) << problems.str();
    engine::AliasConfig inPublic{"public", "postgresql", "", test_store::testServer()};
    inPublic.publicSchema = true;
    output.str("");
    problems.str("");
    EXPECT_EQ(backup::restoreAlias(inPublic, archive, output, problems), data::AdminProblem);
    EXPECT_TRUE(contains(problems.str(),
                         "guarda suas tabelas no esquema public, que uma "
                         "restauração não troca inteiro"))
        << problems.str();
    // The public schema must still be there after the refusal, neither dropped nor renamed.
    EXPECT_EQ(alias().otherProgramText(
                  "", "SELECT count(*) FROM pg_catalog.pg_namespace WHERE nspname = 'public'"),
              "1");
}

TEST_F(PostgresBackupTest, ArchivesOfTheOtherKindOfAliasAreRefusedByName) {
    data_test::TemporaryDirectory directory;
    const engine::AliasConfig files{"contabil", "sqlite", directory.path()};
    {
        // The inner block closes the SQLite driver before the backup of its files begins.
        auto driver = engine::openAlias(files);
        for (const engine::TableSchema& schema : data::tableSchemas()) driver->create(schema);
    }
    const std::string filesArchive = archives / "arquivos.tar";
    const std::string serverArchive = archives / "servidor.tar";
    ASSERT_EQ(takeBackup(filesArchive, files), data::AdminOk) << problems.str();
    ASSERT_EQ(takeBackup(serverArchive, alias()), data::AdminOk) << problems.str();

    // Each archive is tried on the other kind of alias, and the message must name the kind the
    // archive came from.
    EXPECT_EQ(restore(filesArchive, alias()), data::AdminProblem);
    EXPECT_TRUE(contains(problems.str(), "é dos arquivos de tabela de um alias SQLite"))
        << problems.str();
    // The fixture's restore() takes only a TestAlias, so this call goes straight to restoreAlias
    // and the streams are emptied by hand.
    output.str("");
    problems.str("");
    EXPECT_EQ(backup::restoreAlias(files, serverArchive, output, problems), data::AdminProblem);
    EXPECT_TRUE(contains(problems.str(), "é de um alias PostgreSQL")) << problems.str();
}

// pg_dump and pg_restore stand-ins that write down their arguments and environment, and fail.
class FakeServerTools {
public:
    FakeServerTools() {
        for (const char* name : {"pg_dump", "pg_restore"}) {
            const std::string path = directory / name;
            // "$0" is the path the script was started by, so its records land beside it as
            // "pg_dump.arguments" and "pg_dump.environment". Arguments are written one to a line,
            // which lets the test check them separately. The line on standard error and the exit
            // code 3 are what the backup has to report.
            std::ofstream(path) << "#!/bin/sh\nprintf '%s\\n' \"$@\" > \"$0.arguments\"\n"
                                   "env > \"$0.environment\"\necho 'falhou de propósito' >&2\n"
                                   "exit 3\n";
            ::chmod(path.c_str(), 0755);
        }
    }
    std::string path() const { return directory.path(); }
    std::string recorded(const std::string& file) const {
        // A tool that was never started leaves no file, and the result is then an empty string.
        std::ifstream input(directory / file);
        return std::string(std::istreambuf_iterator<char>(input), {});
    }

private:
    data_test::TemporaryDirectory directory;
};

TEST_F(PostgresBackupTest, TheServerToolsGetTheConnectionInTheirEnvironmentAndNoPassword) {
    FakeServerTools tools;
    engine::AliasConfig config = alias().config();
    config.postgresTools = tools.path();
    const std::string archive = archives / "copia.tar";
    EXPECT_EQ(takeBackup(archive, config), data::AdminProblem);
    EXPECT_TRUE(contains(problems.str(), "pg_dump terminou com erro 3 (falhou de propósito)"))
        << problems.str();
    EXPECT_TRUE(contains(problems.str(), "Nenhuma cópia de segurança foi gravada."))
        << problems.str();
    // A failed pg_dump must not leave a partial archive under the name that was asked for.
    EXPECT_FALSE(std::filesystem::exists(archive));

    // The connection string names the test server; it reaches pg_dump in libpq's variables,
    // and no argument names a server, a database or a user.
    const std::string arguments = tools.recorded("pg_dump.arguments");
    const std::string environment = tools.recorded("pg_dump.environment");
    // The connection string is split at blanks into key=value options, so "port=5433" becomes the
    // key "port" and the value "5433".
    std::istringstream options(test_store::testServer());
    for (std::string option; options >> option;) {
        const std::string key = option.substr(0, option.find('='));
        const std::string value = option.substr(option.find('=') + 1);
        // The variables libpq reads for these keys. Any other key gives an empty name and is not
        // looked for in the environment.
        const std::string variable = key == "host"     ? "PGHOST"
                                     : key == "port"   ? "PGPORT"
                                     : key == "dbname" ? "PGDATABASE"
                                     : key == "user"   ? "PGUSER"
                                                       : "";
        if (!variable.empty()) {
            // The line break closes the value: without it, port 543 would be found in
            // "PGPORT=5432".
            EXPECT_TRUE(contains(environment, variable + "=" + value + "\n")) << environment;
        }
        // Only the host's value is searched for in the arguments. The other keys are covered below
        // by the options that would carry them.
        if (key == "host") {
            EXPECT_FALSE(contains(arguments, value)) << arguments;
        }
    }
    // Each argument is checked by how it begins. Besides the long and short options, "host="
    // catches a connection string and "postgres" a connection URI given as an argument.
    std::istringstream lines(arguments);
    for (std::string line; std::getline(lines, line);)
        for (const char* option : {"--host", "--port", "--username", "--dbname", "-h", "-p", "-U",
                                   "-d", "host=", "postgres"})
            EXPECT_NE(line.rfind(option, 0), 0u) << line;
    EXPECT_TRUE(contains(arguments, "--no-password\n")) << arguments;
    // pg_dump reads --schema as a pattern. The double quotes make it take the name literally and
    // keep its capitals.
    EXPECT_TRUE(contains(arguments, "--schema=\"" + alias().place() + "\"\n")) << arguments;
    EXPECT_FALSE(contains(environment, "PGPASSWORD=")) << environment;
}

// Needs no test server: the tool is found missing before any connection matters, so the host given
// here need not exist.
TEST(ServerTools, MissingToolsSayWhereTheyWereLookedForAndWhatToInstall) {
    data_test::TemporaryDirectory empty;
    data_test::TemporaryDirectory archives;
    // Without pg_bin the message speaks of PATH and says what to install. With pg_bin set it names
    // that directory alone, although PATH holds the usual system directories. "@EMPTY" stands for
    // a directory whose path is known only at run time.
    const struct {
        const char* pgBin;
        const char* path;
        std::string message;
    } cases[] = {
        {"", "/nenhum:relativo/bin",
         "pg_dump não encontrado no PATH: instale o pacote postgresql-client, ou diga em "
         "aliases.ini onde ele está (pg_bin = DIRETÓRIO na seção do alias \"contabil\")"},
        {"@EMPTY", "/usr/bin:/bin",
         "pg_dump não encontrado em @EMPTY (pg_bin do alias \"contabil\""},
    };
    for (const auto& entry : cases) {
        engine::AliasConfig config{"contabil", "postgresql", "", "host=/nenhum dbname=nenhum"};
        // Replaces the six characters of "@EMPTY" with the directory's path, both in the setting
        // and in the expected message, and returns other text unchanged.
        const auto expand = [&](std::string text) {
            const auto at = text.find("@EMPTY");
            if (at != std::string::npos) text.replace(at, 6, empty.path());
            return text;
        };
        config.postgresTools = expand(entry.pgBin);
        const char* previous = std::getenv("PATH");
        // Copied before PATH is changed, because setenv may invalidate the text getenv pointed to.
        // PATH is put back before the checks, so a failing one does not affect later tests.
        const std::string kept = previous ? previous : "";
        ::setenv("PATH", entry.path, 1);
        std::ostringstream output;
        std::ostringstream problems;
        const data::AdminStatus status =
            backup::backupAlias(config, archives / "copia.tar", output, problems);
        ::setenv("PATH", kept.c_str(), 1);
        EXPECT_EQ(status, data::AdminProblem);
        // The message must begin with the expected text. What follows it is left open.
        EXPECT_EQ(problems.str().rfind(expand(entry.message), 0), 0u) << problems.str();
    }
}

TEST_F(PostgresBackupTest, TheCommandsExitWithZeroWhenDoneAndOneWithTheReason) {
    saveRound(*alias().open(), "Antes");
    std::filesystem::create_directories(archives / "config/quorvane");
    // The stream is a temporary, so the file is closed and complete before the program is run. The
    // section name is the alias's place, the name the commands below are given.
    std::ofstream(archives / "config/quorvane/aliases.ini")
        << "[" << alias().place()
        << "]\ndriver = postgresql\nconninfo = " << test_store::testServer() << "\n";
    // Runs the built command-line program as a separate process, with XDG_CONFIG_HOME leading it
    // to the aliases.ini written above.
    const auto run = [&](const std::vector<std::string>& arguments) {
        return test_support::runProgram(QUORVANE_BINARY_DIR "/quorvane-db", arguments,
                                        {{"XDG_CONFIG_HOME", archives / "config"}});
    };
    const std::string archive = archives / "copia.tar";
    // The order matters: the first command writes the archive that the second restores. The third
    // names an archive that does not exist and must give exit code 1 with the reason on standard
    // error.
    const struct {
        std::vector<std::string> arguments;
        int exitCode;
        const char* standardOutput;
        const char* standardError;
    } cases[] = {
        {{"backup", archive, alias().place()}, 0, "tabela2.db: 1 registro", ""},
        {{"restore", archive, alias().place()}, 0, "Restaurada no alias", ""},
        {{"restore", archives / "nada.tar", alias().place()}, 1, "", "não encontrada ou ilegível"},
    };
    for (const auto& command : cases) {
        SCOPED_TRACE(command.arguments.front());
        const test_support::ProgramRun result = run(command.arguments);
        EXPECT_EQ(result.exitCode, command.exitCode) << result.standardError;
        EXPECT_TRUE(contains(result.standardOutput, command.standardOutput))
            << result.standardOutput;
        EXPECT_TRUE(contains(result.standardError, command.standardError)) << result.standardError;
    }
    // Read after all three commands: the restored row is there once, and the failed restore has
    // not touched it.
    EXPECT_EQ(products(alias(), "tabela2.db"), std::vector<std::string>{"Antes"});
}

}  // namespace
