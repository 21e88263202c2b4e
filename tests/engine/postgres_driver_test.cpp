// What only the PostgreSQL driver meets: connection strings and their secrets, the schema the
// tables live in, a connection that the server ends or loses, and clerks on other machines
// writing the same table at the same moment.

#include "engine/postgres/postgres_driver.h"

#include <gtest/gtest.h>

#include <thread>

#include "engine_fixtures.h"
#include "filter_cases.h"
#include "support/server_proxy.h"
#include "support/test_store.h"

namespace {

using engine::EngineError;
using engine::ErrorKind;
using engine::Row;
using engine::TableFile;
using engine::Value;
using engine_test::errorOf;
using engine_test::namesForward;
using engine_test::supplier;
using test_store::DriverKind;
using test_store::TestAlias;

bool contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

class PostgresDriver : public testing::Test {
protected:
    void SetUp() override {
        if (auto why = test_store::unavailable(DriverKind::Postgresql)) GTEST_SKIP() << *why;
        alias_ = std::make_unique<TestAlias>(DriverKind::Postgresql);
    }

    // A driver whose session another program can find by its application name.
    std::unique_ptr<engine::Driver> driverNamed(const std::string& applicationName) {
        return engine::postgres::openDriver(
            test_store::testServer() + " application_name=" + applicationName, alias_->place());
    }
    // Ends the sessions of that application name as an administrator would, and waits until
    // they are gone.
    void terminate(const std::string& applicationName) {
        // The sessions are chosen before any is ended: in a WHERE clause the server may end them
        // all before it looks at their names.
        EXPECT_EQ(alias_->otherProgramText(
                      "",
                      "SELECT count(*) FROM (SELECT pg_terminate_backend(pid, 10000) AS ended "
                      "FROM pg_stat_activity WHERE application_name = '" +
                          applicationName + "') AS sessions WHERE ended"),
                  "1");
    }
    // What another program sees of the stock file.
    std::string stockRows() {
        return alias_->otherProgramText("tabela2.db", "SELECT count(*) FROM tabela2");
    }

    std::unique_ptr<TestAlias> alias_;
};

TEST_F(PostgresDriver, ConnectionStringsWithSecretsOrNoServerAreRefusedWithoutTheSecret) {
    // libpq takes a password from the environment; no message may show it.
    engine_test::ScopedEnvironment password("PGPASSWORD", "segredo-do-ambiente");
    const std::string server = test_store::testServer();
    const std::string nested = "'" + server + " password=segredo'";
    struct Case {
        const char* name;
        std::string conninfo;
        ErrorKind kind;
        std::vector<std::string> named;  // what the message must name
    };
    const Case cases[] = {
        {"password in the string",
         server + " password=segredo",
         ErrorKind::Config,
         {"senha", "~/.pgpass"}},
        {"password in a URI",
         "postgresql://clerk:segredo@localhost/contabil",
         ErrorKind::Config,
         {"senha"}},
        {"password in a URI's query",
         "postgres:///contabil?password=segredo",
         ErrorKind::Config,
         {"senha"}},
        {"the password of the SSL key",
         server + " sslpassword=segredo",
         ErrorKind::Config,
         {"senha"}},
        // libpq reads a dbname that holds "=" or is a URI as a connection string of its own.
        {"password in a dbname that is a connection string",
         "dbname=" + nested,
         ErrorKind::Config,
         {"senha"}},
        {"password in a connection string inside that one",
         "dbname='dbname=\\'" + server + " password=segredo\\''",
         ErrorKind::Config,
         {"senha"}},
        {"password in a dbname that is a URI",
         "dbname=postgresql://clerk:segredo@localhost/contabil",
         ErrorKind::Config,
         {"senha"}},
        {"password in a URI's dbname that is a connection string",
         "postgresql:///?dbname=host%3Dlocalhost%20password%3Dsegredo",
         ErrorKind::Config,
         {"senha"}},
        {"password escaped into a URI's user",
         "postgresql://clerk%3Asegredo@localhost/contabil",
         ErrorKind::Config,
         {"senha"}},
        {"a word that does not read", server + " segredo", ErrorKind::Config, {"conninfo"}},
        {"a dbname that is a connection string that does not read",
         "dbname='password=segredo x'",
         ErrorKind::Config,
         {"conninfo"}},
        {"no server there",
         "host=/nonexistent/quorvane port=5999 dbname=contabil user=clerk",
         ErrorKind::Unreachable,
         {"/nonexistent/quorvane", "5999", "contabil", "clerk"}},
        {"sslmode reaches libpq", server + " sslmode=nenhum", ErrorKind::Unreachable, {"sslmode"}},
        {"a name that might hold a secret is not shown",
         "host=/nonexistent/quorvane port=5999 dbname='segredo;x' user=clerk",
         ErrorKind::Unreachable,
         {"/nonexistent/quorvane", "5999", "banco (não mostrado)", "clerk"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const EngineError error =
            errorOf([&] { engine::postgres::openDriver(c.conninfo, alias_->place()); });
        EXPECT_EQ(error.kind(), c.kind) << error.what();
        for (const std::string& part : c.named) EXPECT_TRUE(contains(error.what(), part)) << part;
        if (c.kind == ErrorKind::Config || c.conninfo.find("nonexistent") != std::string::npos) {
            EXPECT_FALSE(contains(error.what(), "segredo")) << error.what();
        }
    }
    EXPECT_NO_THROW(engine::postgres::openDriver(server + " sslmode=prefer", alias_->place()));
}

TEST_F(PostgresDriver, TablesLiveInTheSchemaNamedAfterTheAliasWithTheFieldsKindsAndWidths) {
    // The alias's name in any case names one schema.
    std::string upper = alias_->place();
    for (char& character : upper) character = static_cast<char>(std::toupper(character));
    auto driver = engine::postgres::openDriver(test_store::testServer(), upper);
    EXPECT_TRUE(contains(driver->location(), "esquema \"" + alias_->place() + "\""))
        << driver->location();
    EXPECT_EQ(errorOf([&] { driver->open("tabela.db"); }).kind(), ErrorKind::Missing);
    driver->create(engine_test::supplierSchema());
    driver->create(engine_test::supplierSchema("tabela2.db"));
    driver->open("tabela.db")->insert(std::nullopt, supplier("Acme"));

    const auto typeOf = [&](const char* column) {
        return alias_->otherProgramText(
            "", std::string("SELECT format_type(atttypid, atttypmod) FROM pg_attribute WHERE ") +
                    "attrelid = 'tabela'::regclass AND attname = '" + column + "'");
    };
    EXPECT_EQ(typeOf("Nome"), "character varying(40)");
    EXPECT_EQ(typeOf("Endereço"), "character varying(40)");
    EXPECT_EQ(typeOf("CNPJ"), "double precision");
    EXPECT_EQ(typeOf("C.U."), "quorvane_money");
    EXPECT_EQ(alias_->otherProgramText(
                  "",
                  "SELECT c.collname FROM pg_attribute a JOIN pg_collation c ON c.oid = "
                  "a.attcollation WHERE attrelid = 'tabela'::regclass AND attname = "
                  "'quorvane_order'"),
              "C");
    EXPECT_EQ(alias_->otherProgramText("",
                                       "SELECT string_agg(tablename, ',' ORDER BY tablename) "
                                       "FROM pg_tables WHERE schemaname = current_schema()"),
              "quorvane_saves,tabela,tabela2");
    EXPECT_EQ(alias_->otherProgramText("", "SELECT \"Nome\" FROM tabela WHERE \"CNPJ\" IS NULL"),
              "Acme");
}

TEST_F(PostgresDriver, ATableOfAnotherProgramIsRefusedAsOneWithoutTheOrder) {
    alias_->open()->create(engine_test::supplierSchema());
    alias_->otherProgram("", "CREATE TABLE tabela3 (\"Nome\" varchar(40))");
    const EngineError error = errorOf([&] { alias_->open()->open("tabela3.db"); });
    EXPECT_EQ(error.kind(), ErrorKind::Schema);
    EXPECT_TRUE(contains(error.what(), "quorvane_order")) << error.what();
}

TEST_F(PostgresDriver, AUnitWhoseConnectionIsKilledStoresNothingAndLeavesNoLockBehind) {
    auto maker = alias_->open();
    maker->create(engine_test::supplierSchema());
    maker->create(engine_test::supplierSchema("tabela2.db"));
    const Row acme = maker->open("tabela.db")->insert(std::nullopt, supplier("Acme"));

    // The kill comes between two writes of the unit, and between its last write and its commit.
    for (const bool killBeforeTheLastWrite : {true, false}) {
        SCOPED_TRACE(killBeforeTheLastWrite ? "between writes" : "before the commit");
        const std::string name = killBeforeTheLastWrite ? "quorvane-killed-1" : "quorvane-killed-2";
        auto driver = driverNamed(name);
        auto suppliers = driver->open("tabela.db");
        auto stock = driver->open("tabela2.db");
        driver->beginWork();
        suppliers->update(acme.id, {{0, std::string("Acme"), std::string("Acme S.A.")}});
        if (!killBeforeTheLastWrite) stock->insert(std::nullopt, supplier("saldo"));
        terminate(name);
        if (killBeforeTheLastWrite) {
            EXPECT_EQ(errorOf([&] { stock->insert(std::nullopt, supplier("saldo")); }).kind(),
                      ErrorKind::Unreachable);
        }
        const EngineError refused = errorOf([&] { driver->commitWork(); });
        EXPECT_EQ(refused.kind(), ErrorKind::Unreachable);
        EXPECT_TRUE(contains(refused.what(), "nada foi gravado")) << refused.what();
        driver->rollbackWork();

        EXPECT_EQ(stockRows(), "0");
        // Nothing that the killed unit locked holds another clerk up.
        auto other = alias_->open(std::chrono::milliseconds(100));
        other->open("tabela.db")->update(acme.id, {{2, std::monostate{}, 1.0}});
        other->open("tabela.db")->update(acme.id, {{2, 1.0, std::monostate{}}});
        // The next operation connects again.
        EXPECT_EQ(namesForward(*suppliers), std::vector<std::string>{"Acme"});
        stock->insert(std::nullopt, supplier("depois"));
        stock->remove(stock->readForward(std::nullopt, 1).at(0).id);
    }
}

TEST_F(PostgresDriver, AnEndedIdleSessionIsConnectedAgainBeforeTheNextReadOrWrite) {
    auto driver = driverNamed("quorvane-idle");
    driver->create(engine_test::supplierSchema());
    auto file = driver->open("tabela.db");
    file->insert(std::nullopt, supplier("A"));
    terminate("quorvane-idle");
    EXPECT_EQ(namesForward(*file), std::vector<std::string>{"A"});
    terminate("quorvane-idle");
    file->insert(std::nullopt, supplier("B"));
    EXPECT_EQ(namesForward(*file), (std::vector<std::string>{"A", "B"}));
}

TEST_F(PostgresDriver, OutsideAUnitTheSessionHoldsNoTransactionAndNoLock) {
    auto driver = driverNamed("quorvane-quiet");
    driver->create(engine_test::supplierSchema());
    auto file = driver->open("tabela.db");
    const Row row = file->insert(std::nullopt, supplier("A"));
    file->update(row.id, {{0, std::string("A"), std::string("B")}});
    driver->beginWork();
    file->insert(std::nullopt, supplier("C"));
    driver->commitWork();
    file->readForward(std::nullopt, 5);
    // Only the alias's hold, shared and on no row or table: it keeps a restore away, no clerk.
    EXPECT_EQ(alias_->otherProgramText(
                  "",
                  "SELECT state || ' ' || (SELECT count(*) FROM pg_locks l WHERE l.pid = a.pid AND "
                  "l.locktype <> 'advisory') || ' ' || (SELECT string_agg(l.mode, ',') FROM "
                  "pg_locks l WHERE l.pid = a.pid AND l.locktype = 'advisory') FROM "
                  "pg_stat_activity a WHERE application_name = 'quorvane-quiet'"),
              "idle 0 ShareLock");
}

TEST_F(PostgresDriver, AServerThatGoesAwayIsReportedAndServesAgainOnceBack) {
    test_store::ServerProxy proxy;
    auto driver = engine::postgres::openDriver(proxy.conninfo(), alias_->place());
    driver->create(engine_test::supplierSchema());
    auto file = driver->open("tabela.db");
    file->insert(std::nullopt, supplier("A"));

    proxy.takeAway();
    for (const auto& operation : std::vector<std::function<void()>>{
             [&] { file->readForward(std::nullopt, 5); },
             [&] { file->insert(std::nullopt, supplier("B")); }, [&] { driver->beginWork(); }}) {
        const EngineError error = errorOf(operation);
        EXPECT_EQ(error.kind(), ErrorKind::Unreachable) << error.what();
        EXPECT_TRUE(contains(error.what(), proxy.directory())) << error.what();
    }
    proxy.bringBack();
    EXPECT_EQ(namesForward(*file), std::vector<std::string>{"A"});

    // A unit under way when the server goes stores nothing of itself.
    driver->beginWork();
    file->insert(std::nullopt, supplier("B"));
    proxy.takeAway();
    EXPECT_EQ(errorOf([&] { driver->commitWork(); }).kind(), ErrorKind::Unreachable);
    driver->rollbackWork();
    proxy.bringBack();
    file->insert(std::nullopt, supplier("C"));
    EXPECT_EQ(namesForward(*file), (std::vector<std::string>{"A", "C"}));
}

TEST_F(PostgresDriver, ACommitWhoseConnectionIsCutIsAskedAboutAndNeverStoredTwice) {
    using Cut = test_store::ServerProxy::CommitCut;
    struct Case {
        const char* name;
        Cut cut;
        bool stayAway;           // the server seems gone until the test brings it back
        const char* commitSays;  // empty: the commit succeeds
        bool stored;
    };
    const Case cases[] = {
        {"stored, the server answering at once", Cut::Delivered, false, "", true},
        {"not stored, the server answering at once", Cut::Lost, false,
         "o servidor confirma que ela não foi gravada", false},
        {"stored, the server staying away", Cut::Delivered, true, "não se sabe se ela foi gravada",
         true},
        {"not stored, the server staying away", Cut::Lost, true, "não se sabe se ela foi gravada",
         false},
    };
    alias_->open()->create(engine_test::supplierSchema("tabela2.db"));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test_store::ServerProxy proxy;
        auto driver = engine::postgres::openDriver(proxy.conninfo(), alias_->place());
        auto stock = driver->open("tabela2.db");
        driver->beginWork();
        stock->insert(std::nullopt, supplier("saldo"));
        proxy.cutAtNextCommit(c.cut, c.stayAway);
        std::optional<std::string> identity;
        std::string said;
        try {
            driver->commitWork();
        } catch (const engine::WorkInDoubt& doubt) {
            identity = doubt.identity();
            said = doubt.what();
        } catch (const EngineError& error) {
            EXPECT_EQ(error.kind(), ErrorKind::Unreachable);
            said = error.what();
        }
        EXPECT_TRUE(contains(said, c.commitSays)) << said;
        EXPECT_EQ(said.empty(), !*c.commitSays) << said;
        EXPECT_EQ(identity.has_value(), c.stayAway) << said;
        if (identity) {
            // Still away: not known yet, and asking changes nothing.
            const EngineError unknown = errorOf([&] { driver->workStored(*identity); });
            EXPECT_EQ(unknown.kind(), ErrorKind::Unreachable);
            EXPECT_TRUE(contains(unknown.what(), "Ainda não se sabe")) << unknown.what();
            proxy.bringBack();
            EXPECT_EQ(driver->workStored(*identity), c.stored);
            EXPECT_EQ(driver->workStored(*identity), c.stored) << "asking stores nothing";
        }
        EXPECT_EQ(stockRows(), c.stored ? "1" : "0");
        alias_->otherProgram("", "DELETE FROM tabela2");
    }
}

TEST_F(PostgresDriver, AskingAboutASaveThatTheServerStillConcludesWaitsForItsEnd) {
    alias_->open()->create(engine_test::supplierSchema("tabela2.db"));
    auto driver = alias_->open(std::chrono::milliseconds(100));
    const std::string identity = "6f1c2b1e-8d4a-4c3e-9b2a-1d2e3f4a5b6c";
    // Another session holds the identity in a unit not yet concluded, as the server holds that
    // of a save whose commit it received when the connection went.
    for (const char* end : {"COMMIT", "ROLLBACK"}) {
        SCOPED_TRACE(end);
        alias_->otherProgram("", "DELETE FROM quorvane_saves");
        alias_->otherProgram(
            "", "BEGIN; INSERT INTO quorvane_saves (quorvane_save) VALUES ('" + identity + "')");
        const EngineError waited = errorOf([&] { driver->workStored(identity); });
        EXPECT_TRUE(contains(waited.what(), "o servidor ainda a está concluindo")) << waited.what();
        alias_->otherProgram("", end);
        EXPECT_EQ(driver->workStored(identity), std::string(end) == "COMMIT");
    }
}

TEST_F(PostgresDriver, TwoClerksAddingAtTheEndAtOnceBothKeepTheirRows) {
    alias_->open()->create(engine_test::supplierSchema());
    auto first = alias_->open();
    auto second = driverNamed("quorvane-second");
    auto firstFile = first->open("tabela.db");
    auto secondFile = second->open("tabela.db");

    // The first clerk's save has placed its row and not yet committed; the second clerk's row
    // takes the same key, waits for the first save, and then takes the next one.
    first->beginWork();
    firstFile->insert(std::nullopt, supplier("first"));
    std::optional<EngineError> secondError;
    std::thread secondClerk([&] {
        try {
            secondFile->insert(std::nullopt, supplier("second"));
        } catch (const EngineError& error) {
            secondError = error;
        }
    });
    for (int look = 0; look < 10000; ++look) {
        if (alias_->otherProgramText("",
                                     "SELECT wait_event_type FROM pg_stat_activity WHERE "
                                     "application_name = 'quorvane-second'") == "Lock")
            break;
        std::this_thread::yield();
    }
    first->commitWork();
    secondClerk.join();
    EXPECT_FALSE(secondError) << secondError->what();
    EXPECT_EQ(namesForward(*firstFile), (std::vector<std::string>{"first", "second"}));
}

TEST_F(PostgresDriver, TheServerReturnsWhatTheFilterAcceptsWithTheTrigramIndexAndWithout) {
    namespace cases = engine_test::filter_cases;
    auto driver = alias_->open();
    driver->create(cases::productSchema(true));
    auto file = driver->open("tabela.db");
    // The server holds no text with a zero byte: those names stay out, the texts stay in.
    std::vector<std::optional<std::string>> stored;
    for (const auto& name : cases::names())
        if (!name || name->find('\0') == std::string::npos) stored.push_back(name);
    driver->beginWork();
    for (const auto& name : stored) file->insert(std::nullopt, cases::product(name));
    driver->commitWork();
    alias_->otherProgram("", "ANALYZE tabela");
    const auto indexes = [&] {
        return alias_->otherProgramText(
            "",
            "SELECT count(*) FROM pg_indexes WHERE schemaname = current_schema() AND "
            "indexname = 'quorvane_tabela_Produtos_trigram'");
    };
    ASSERT_EQ(indexes(), "1") << "the test server has pg_trgm";
    cases::expectAgreement(*file, stored, "trigram index");
    alias_->otherProgram("", "DROP INDEX \"quorvane_tabela_Produtos_trigram\"");
    cases::expectAgreement(*file, stored, "scan");
    // The next run of the program makes it again for the table as it is.
    auto nextRun = alias_->open();
    nextRun->open("tabela.db");
    nextRun->keepLookups("tabela.db", cases::productSchema(true).lookups);
    EXPECT_EQ(indexes(), "1");
}

}  // namespace
