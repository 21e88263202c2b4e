// What an alias's schema on a PostgreSQL server may hold and who may work in it: the program's
// own objects only, in a schema that is no system's, by a role with the rights the work needs.

#include <gtest/gtest.h>

#include <sstream>

#include "data/admin.h"
#include "engine/postgres/postgres_driver.h"
#include "engine_fixtures.h"
#include "support/test_store.h"

namespace {

using engine::EngineError;
using engine::ErrorKind;
using engine_test::errorOf;
using engine_test::supplier;
using test_store::DriverKind;
using test_store::TestAlias;

// Drives a real PostgreSQL server through the engine's driver and the admin functions, and checks
// which error or report comes back. Each test gets an alias of its own from the fixture, and
// otherProgram changes the schema behind the driver's back with plain SQL. The driver or the admin
// check then runs over the result, and its error kind and parts of its Portuguese text are
// compared by contains. Tests of rights add a Clerk, a server role that starts with no grants and
// is given them one step at a time, so the order of the grants is part of what is tested.
bool contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

class PostgresSchema : public testing::Test {
protected:
    void SetUp() override {
        // A skip here returns before alias_ is set and keeps the test body from running, so the
        // bodies may use alias_ without a null check.
        if (auto why = test_store::unavailable(DriverKind::Postgresql)) GTEST_SKIP() << *why;
        alias_ = std::make_unique<TestAlias>(DriverKind::Postgresql);
    }

    // The admin tool's check over the alias, as it prints it.
    std::string checked() {
        std::ostringstream out;
        // The driver is a temporary that lives to the end of this statement, so each call checks
        // over a driver newly opened and leaves none open behind it.
        data::checkTableFiles(*alias_->open(), out);
        return out.str();
    }

    std::unique_ptr<TestAlias> alias_;
};

TEST_F(PostgresSchema, CheckNamesTriggersAndRulesThatTheProgramDidNotMake) {
    {
        std::ostringstream out;
        // The tables must exist before the cases run, since their triggers and rules are attached
        // to them. ASSERT stops the test here, where otherwise each CREATE would fail for want of
        // its table.
        ASSERT_EQ(data::createTableFiles(*alias_->open(), out), data::AdminOk) << out.str();
    }
    // The starting point: an alias just made reports no triggers, so what the cases find below
    // comes from the object each one adds.
    EXPECT_FALSE(contains(checked(), "gatilhos")) << checked();
    alias_->otherProgram("",
                         "CREATE FUNCTION empty_stock() RETURNS trigger LANGUAGE plpgsql AS "
                         "$$BEGIN DELETE FROM tabela2; RETURN NULL; END$$");
    struct Case {
        const char* made;     // by another program, on the alias's tables
        const char* named;    // as the check names it
        const char* file;     // whose line names it
        const char* dropped;  // how it goes again
    };
    // The file named is not always the table's own name with .db added: a trigger on
    // quorvane_saves is expected on the line of tabela3.db, and a rule on nfe_importadas on that
    // of tabela4.db. The three triggers share empty_stock(), which therefore has to be created
    // before the loop.
    const Case cases[] = {
        {"CREATE TRIGGER empty_after AFTER INSERT ON tabela2 FOR EACH STATEMENT EXECUTE "
         "PROCEDURE empty_stock()",
         "gatilho \"empty_after\" da tabela \"tabela2\"", "tabela2.db",
         "DROP TRIGGER empty_after ON tabela2"},
        {"CREATE CONSTRAINT TRIGGER at_commit AFTER UPDATE ON tabela DEFERRABLE INITIALLY "
         "DEFERRED FOR EACH ROW EXECUTE PROCEDURE empty_stock()",
         "gatilho \"at_commit\" da tabela \"tabela\"", "tabela.db",
         "DROP TRIGGER at_commit ON tabela"},
        {"CREATE RULE swallow AS ON INSERT TO tabela4 DO INSTEAD NOTHING",
         "regra \"swallow\" da tabela \"tabela4\"", "tabela4.db", "DROP RULE swallow ON tabela4"},
        {"CREATE TRIGGER forget AFTER INSERT ON quorvane_saves FOR EACH STATEMENT EXECUTE "
         "PROCEDURE empty_stock()",
         "gatilho \"forget\" da tabela \"quorvane_saves\"", "tabela3.db",
         "DROP TRIGGER forget ON quorvane_saves"},
        {"CREATE RULE keep_nothing AS ON INSERT TO nfe_importadas DO INSTEAD NOTHING",
         "regra \"keep_nothing\" da tabela \"nfe_importadas\"", "tabela4.db",
         "DROP RULE keep_nothing ON nfe_importadas"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.made);
        alias_->otherProgram("", c.made);
        const std::string output = checked();
        // For the first case this looks for: tabela2.db: gatilho "empty_after" da tabela
        // "tabela2". File and object must stand together, so a report under another file's line
        // does not pass.
        EXPECT_TRUE(contains(output, std::string(c.file) + ": " + c.named)) << output;
        EXPECT_TRUE(contains(output, "remova-os (DROP TRIGGER, DROP RULE)")) << output;
        // Dropped before the next case, so that each output holds one foreign object only. The
        // expectations above do not stop the test when they fail, so this still runs and later
        // cases are not disturbed.
        alias_->otherProgram("", c.dropped);
    }
    // The function empty_stock() is still in the schema here. Only triggers and rules count for
    // this message, not a function left without a trigger.
    EXPECT_FALSE(contains(checked(), "gatilhos")) << checked();
}

TEST_F(PostgresSchema, AnAliasNamedLikeASystemSchemaIsRefusedBeforeAnythingConnects) {
    // Not even a server is needed to refuse them.
    const std::string nowhere = "host=/nonexistent/quorvane port=5999 dbname=contabil";
    // PG_Toast shows that letter case does not matter, and pg_minhas that the pg_ prefix alone is
    // enough, whether or not the server has such a schema.
    for (const char* name : {"information_schema", "pg_catalog", "PG_Toast", "pg_minhas"}) {
        SCOPED_TRACE(name);
        const EngineError error = errorOf([&] { engine::postgres::openDriver(nowhere, name); });
        // The address leads nowhere, so an attempt to connect would end in Unreachable. Config
        // shows that the name was refused first.
        EXPECT_EQ(error.kind(), ErrorKind::Config) << error.what();
        EXPECT_TRUE(contains(error.what(), "esquema do próprio servidor")) << error.what();
    }
    const EngineError error = errorOf([&] { engine::postgres::openDriver(nowhere, "public"); });
    EXPECT_EQ(error.kind(), ErrorKind::Config) << error.what();
    // Unlike the system schemas, public can be allowed, so its message must name the setting that
    // does it.
    EXPECT_TRUE(contains(error.what(), "public_schema = yes")) << error.what();
    engine::postgres::DriverOptions allowed;
    allowed.publicSchemaAllowed = true;
    // With the option set, the name passes and the driver goes on to connect, which fails. This
    // also proves that the address used above cannot be reached.
    EXPECT_EQ(errorOf([&] { engine::postgres::openDriver(nowhere, "public", allowed); }).kind(),
              ErrorKind::Unreachable);
}

TEST_F(PostgresSchema, CreateRefusesASchemaThatHoldsAnotherProgramsObjects) {
    // The schema is made by hand under the name the alias will use, so the driver meets one that
    // is already there and filled.
    alias_->otherProgram("", "CREATE SCHEMA " + alias_->place());
    alias_->otherProgram("",
                         "CREATE TABLE clientes (nome text); CREATE VIEW ativos AS SELECT * FROM "
                         "clientes; CREATE FUNCTION total() RETURNS int LANGUAGE sql AS "
                         "'SELECT 1'; CREATE TYPE estado AS ENUM ('a', 'b')");
    std::ostringstream out;
    EXPECT_EQ(data::createTableFiles(*alias_->open(), out), data::AdminProblem);
    for (const char* named : {"função \"total\"", "tabela \"clientes\"", "tipo \"estado\"",
                              "visão \"ativos\"", "outro banco (dbname="})
        EXPECT_TRUE(contains(out.str(), named)) << named << "\n" << out.str();
    // The one table is clientes; the view ativos is not listed in pg_tables. Had the refused run
    // made even one table before stopping, the count would be 2 or more.
    EXPECT_EQ(alias_->otherProgramText(
                  "", "SELECT count(*) FROM pg_tables WHERE schemaname = current_schema()"),
              "1")
        << "nothing was made among them";

    // Once they are gone, the alias is made there; and made, it is completed.
    alias_->otherProgram("",
                         "DROP VIEW ativos; DROP TABLE clientes; DROP FUNCTION total(); DROP "
                         "TYPE estado");
    auto driver = alias_->open();
    // Makes one table only, so that createTableFiles below meets a schema partly filled with the
    // program's own objects and must complete it, not refuse it.
    driver->create(engine_test::supplierSchema());
    driver->open("tabela.db")->insert(std::nullopt, supplier("Acme"));
    // Clears the text of the refused run, so that a failure below prints only the second one.
    out.str("");
    EXPECT_EQ(data::createTableFiles(*driver, out), data::AdminOk) << out.str();
}

// A role of the server's own for one test, with only the rights the test gives it.
class Clerk {
public:
    // Roles belong to the whole server and not to a schema, so the name is built from the alias's
    // place to keep aliases apart. It goes into the SQL unquoted and is later expected in quotes
    // in messages, so it must be lower case: PostgreSQL folds unquoted names.
    explicit Clerk(const TestAlias& alias) : alias_(alias), name_(alias.place() + "_clerk") {
        alias_.otherProgram("", "CREATE ROLE " + name_ + " LOGIN");
    }
    ~Clerk() {
        alias_.empty();
        // DROP ROLE fails while the role still holds grants or owns objects, so DROP OWNED BY must
        // come first; it revokes the role's grants in this database too.
        alias_.otherProgram("", "DROP OWNED BY " + name_ + "; DROP ROLE " + name_);
    }
    // A copy would drop the same role a second time when destroyed.
    Clerk(const Clerk&) = delete;
    Clerk& operator=(const Clerk&) = delete;

    const std::string& name() const { return name_; }
    void grant(const std::string& rights) const {
        alias_.otherProgram("", "GRANT " + rights + " TO " + name_);
    }
    std::unique_ptr<engine::Driver> open() const {
        engine::postgres::DriverOptions options;
        options.lockTimeout = std::chrono::milliseconds(100);
        return engine::postgres::openDriver(test_store::testServer() + " user=" + name_,
                                            alias_.place(), options);
    }

private:
    // Used again by the destructor, so the alias must outlive the clerk. A clerk local to a test
    // body meets this, as the fixture's alias_ goes later.
    const TestAlias& alias_;
    std::string name_;
};

TEST_F(PostgresSchema, ARoleWithoutTheRightsIsToldWhichItLacks) {
    alias_->open()->create(engine_test::supplierSchema());
    const Clerk clerk(*alias_);
    const std::string schema = alias_->place();
    // Opens a new driver for each call, so every answer reflects the grants made so far. The
    // opening stands outside errorOf: connecting must succeed even with no rights, and only the
    // work may be refused.
    const auto refusal = [&](const std::function<void(engine::Driver&)>& work) {
        auto driver = clerk.open();
        return errorOf([&] { work(*driver); });
    };
    const auto opening = [](engine::Driver& driver) { driver.open("tabela.db"); };

    // Without USAGE and SELECT not even reading is possible, hence Other; ReadOnly is expected
    // below once the table can be read.
    EXPECT_EQ(refusal(opening).kind(), ErrorKind::Other);
    EXPECT_TRUE(contains(refusal(opening).what(), "não tem os direitos USAGE no esquema \"" +
                                                      schema +
                                                      "\" e SELECT na "
                                                      "tabela \"tabela\""))
        << refusal(opening).what();
    EXPECT_TRUE(contains(refusal(opening).what(),
                         "GRANT USAGE ON SCHEMA \"" + schema + "\" TO \"" + clerk.name() + "\""));
    EXPECT_FALSE(contains(refusal(opening).what(), "quorvane_order"));

    clerk.grant("USAGE ON SCHEMA " + schema);
    // USAGE is now held, so the message drops it and turns to the singular, "o direito SELECT".
    EXPECT_TRUE(contains(refusal(opening).what(), "não tem o direito SELECT na tabela \"tabela\""))
        << refusal(opening).what();

    // Reading alone: the check says what writing needs, and a write is refused saying so.
    clerk.grant("SELECT ON " + schema + ".tabela");
    const auto checking = [](engine::Driver& driver) {
        driver.checkFile("tabela.db", engine::PageCheck::Quick);
    };
    EXPECT_EQ(refusal(checking).kind(), ErrorKind::ReadOnly);
    EXPECT_TRUE(contains(refusal(checking).what(),
                         "os direitos INSERT, UPDATE, DELETE na tabela \"tabela\""))
        << refusal(checking).what();
    const EngineError written = refusal([](engine::Driver& driver) {
        driver.open("tabela.db")->insert(std::nullopt, supplier("A"));
    });
    EXPECT_EQ(written.kind(), ErrorKind::ReadOnly);
    EXPECT_TRUE(contains(written.what(),
                         "o usuário \"" + clerk.name() + "\" não tem o direito de gravar nela"))
        << written.what();

    // The table's rights without those of the saves' identities: no save can be stored.
    clerk.grant("INSERT, UPDATE, DELETE ON " + schema + ".tabela");
    EXPECT_TRUE(
        contains(refusal(checking).what(), "não tem o direito INSERT na tabela \"quorvane_saves\""))
        << refusal(checking).what();
    const EngineError saved = refusal([](engine::Driver& driver) {
        auto file = driver.open("tabela.db");
        driver.beginWork();
        file->insert(std::nullopt, supplier("A"));
        driver.commitWork();
    });
    EXPECT_TRUE(contains(saved.what(), "nada foi gravado")) << saved.what();
    EXPECT_TRUE(contains(saved.what(), "quorvane_saves")) << saved.what();
    // The clerk may insert into tabela by now, so a row left here would mean that the unit of work
    // was stored in part, without its row in quorvane_saves.
    EXPECT_EQ(alias_->otherProgramText("", "SELECT count(*) FROM tabela"), "0");

    clerk.grant("INSERT ON " + schema + ".quorvane_saves");
    // The full set for daily work: USAGE on the schema, the four rights on the table and INSERT on
    // quorvane_saves. CREATE is not among them, as the next step shows.
    EXPECT_NO_THROW(checking(*clerk.open()));
    // Making a table needs CREATE on the schema.
    const EngineError made = refusal(
        [](engine::Driver& driver) { driver.create(engine_test::supplierSchema("tabela2.db")); });
    EXPECT_TRUE(contains(made.what(), "não tem o direito CREATE no esquema \"" + schema + "\""))
        << made.what();
}

TEST_F(PostgresSchema, AnAliasMadeByAnEarlierVersionGetsTheTableOfSavesWhenFirstWritten) {
    alias_->open()->create(engine_test::supplierSchema());
    alias_->otherProgram("", "DROP TABLE quorvane_saves");
    const Clerk clerk(*alias_);
    clerk.grant("USAGE ON SCHEMA " + alias_->place());
    // Every right on the table itself but no CREATE on the schema, so the missing quorvane_saves
    // is all that stands in the way.
    clerk.grant("SELECT, INSERT, UPDATE, DELETE ON " + alias_->place() + ".tabela");
    const auto save = [](engine::Driver& driver) {
        auto file = driver.open("tabela.db");
        driver.beginWork();
        file->insert(std::nullopt, supplier("A"));
        driver.commitWork();
    };
    // A role that may not make it is told so, by the check and by the save.
    auto driver = clerk.open();
    const EngineError checked =
        errorOf([&] { driver->checkFile("tabela.db", engine::PageCheck::Quick); });
    // Runs on the driver whose check has just failed, so that failure must leave it usable.
    const EngineError refused = errorOf([&] { save(*driver); });
    for (const EngineError& error : {checked, refused}) {
        EXPECT_EQ(error.kind(), ErrorKind::ReadOnly);
        EXPECT_TRUE(contains(error.what(), "Falta a tabela \"quorvane_saves\"")) << error.what();
        EXPECT_TRUE(contains(error.what(), "GRANT CREATE ON SCHEMA")) << error.what();
    }
    // One that may makes it with the first save.
    save(*alias_->open());
    // One unit of work leaves one row. The clerk's refused save added none, as the table did not
    // exist then.
    EXPECT_EQ(alias_->otherProgramText("", "SELECT count(*) FROM quorvane_saves"), "1");
}

}  // namespace
