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
        {"a word that does not read", server + " segredo", ErrorKind::Config, {"conninfo"}},
        {"no server there",
         "host=/nonexistent/quorvane port=5999 dbname=contabil user=clerk",
         ErrorKind::Unreachable,
         {"/nonexistent/quorvane", "5999", "contabil", "clerk"}},
        {"sslmode reaches libpq", server + " sslmode=nenhum", ErrorKind::Unreachable, {"sslmode"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const EngineError error =
            errorOf([&] { engine::postgres::openDriver(c.conninfo, alias_->place()); });
        EXPECT_EQ(error.kind(), c.kind) << error.what();
        for (const std::string& part : c.named) EXPECT_TRUE(contains(error.what(), part)) << part;
        if (c.kind == ErrorKind::Config || c.name == std::string("no server there")) {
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
              "tabela,tabela2");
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
