/*
 * Checks how `resolveAlias` turns an aliases.ini file and the environment into a driver name plus
 * a directory or connection string, and how `openAlias` makes a working driver from that. The
 * fixture first points HOME and both XDG variables into a temporary directory, then a test writes
 * a configuration and resolves an alias against it. Most of the rules sit in one table of cases,
 * run by a single parameterised test; the tests after it cover the optional settings, the fallback
 * directories and the opening. One of them rewrites the file between calls in the same process, so
 * its expectations hold only if the configuration is read afresh at each resolve.
 */
#include "engine/alias.h"

#include <gtest/gtest.h>

#include <fstream>

#include "engine_fixtures.h"

namespace {

using engine::EngineError;
using engine::ErrorKind;
using engine_test::ScopedEnvironment;
using engine_test::TemporaryDirectory;

// Replaces @HOME, @CONFIG and @DATA with the test's directories.
std::string expand(std::string text, const std::string& home) {
    // The last two places have to match the directories the fixture puts in the XDG variables, or
    // the expected paths would miss. With a home of /tmp/x, "@DATA/quorvane/contabil" becomes
    // "/tmp/x/data/quorvane/contabil".
    const std::pair<const char*, std::string> places[] = {
        {"@HOME", home}, {"@CONFIG", home + "/config"}, {"@DATA", home + "/data"}};
    // Each search starts again from the beginning of the text, so the loop ends only because a
    // place does not contain its own marker.
    for (const auto& [marker, place] : places)
        for (auto at = text.find(marker); at != std::string::npos; at = text.find(marker))
            text.replace(at, std::string_view(marker).size(), place);
    return text;
}

// A home directory with XDG_CONFIG_HOME and XDG_DATA_HOME inside it, and no aliases.ini yet.
class AliasTest : public testing::Test {
protected:
    void writeConfiguration(const std::string& contents) {
        // Directories that already exist are no error here, and the stream truncates the file, so
        // a test may call this repeatedly and each call replaces the whole configuration. The
        // temporary stream closes at the end of its statement, which puts the contents in the file
        // before anything resolves an alias.
        std::filesystem::create_directories(home_ / "config/quorvane");
        std::ofstream(home_ / "config/quorvane/aliases.ini") << expand(contents, homePath());
    }
    std::string homePath() const { return home_.path().string(); }

    // Must stay the first member: the three variables below are initialised from its path, and
    // members are built in order of declaration.
    TemporaryDirectory home_;
    ScopedEnvironment homeVariable_{"HOME", home_.path().string()};
    ScopedEnvironment configVariable_{"XDG_CONFIG_HOME", home_ / "config"};
    ScopedEnvironment dataVariable_{"XDG_DATA_HOME", home_ / "data"};
};

// `driver` decides how `path` is read: with a driver it must equal the resolved place in full,
// with an empty one it needs only to match the beginning of the error message.
struct ResolveCase {
    const char* name;
    const char* configuration;  // nullptr: no aliases.ini
    const char* alias;
    const char* driver;  // expected; empty when an error is expected
    const char* path;    // expected path or connection string, or the start of the error
};

class Resolve : public AliasTest, public testing::WithParamInterface<ResolveCase> {};

TEST_P(Resolve, GivesTheDriverAndPlaceOrAConfigurationError) {
    const ResolveCase& c = GetParam();
    if (c.configuration) writeConfiguration(c.configuration);
    // Expanded before the branch because error messages name the configuration file too, through
    // @CONFIG.
    const std::string expected = expand(c.path, homePath());
    if (*c.driver) {
        const engine::AliasConfig config = engine::resolveAlias(c.alias);
        EXPECT_EQ(config.name, c.alias);
        EXPECT_EQ(config.driver, c.driver);
        EXPECT_EQ(config.driver == "postgresql" ? config.conninfo : config.path, expected);
        return;
    }
    try {
        engine::resolveAlias(c.alias);
        ADD_FAILURE() << "resolved";
    } catch (const EngineError& error) {
        EXPECT_EQ(error.kind(), ErrorKind::Config);
        // `rfind` with position 0 can match only at the very start, so this is a prefix test:
        // "Falta a conexão (conninfo" accepts the longer message that goes on after it.
        EXPECT_EQ(std::string(error.what()).rfind(expected, 0), 0u) << error.what();
    }
}

// The alias "contabil" has a default directory, used when the file, its section or its path is
// missing; "vendas" gets an error instead. A path that is present but empty is refused even for
// "contabil". Only the first "=" of a line separates key from value, so a conninfo keeps its own.
// A relative path starts at the directory of aliases.ini and is normalised: "dados/../contabil"
// gives "@CONFIG/quorvane/contabil". Case names become test names, so they must be unique and hold
// only letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(
    Configurations, Resolve,
    testing::Values(
        ResolveCase{"NoFileDefault", nullptr, "contabil", "sqlite", "@DATA/quorvane/contabil"},
        ResolveCase{"NoFileOtherAlias", nullptr, "vendas", "",
                    "Alias \"vendas\" não definido em @CONFIG/quorvane/aliases.ini"},
        ResolveCase{"FileWithoutTheSection", "[outro]\npath = /srv/outro\n", "contabil", "sqlite",
                    "@DATA/quorvane/contabil"},
        ResolveCase{"Section", "[contabil]\ndriver = sqlite\npath = /srv/dados/contabil\n",
                    "contabil", "sqlite", "/srv/dados/contabil"},
        ResolveCase{"CommentsBlanksAndCase",
                    "; aliases\n# of the office\n\n  [ Contabil ]  \n  Driver =  SQLite \n"
                    "PATH=/srv/x  \n[outro]\npath=/srv/y\n",
                    "contabil", "sqlite", "/srv/x"},
        ResolveCase{"OtherAliasFromItsSection", "[contabil]\npath=/a\n[vendas]\npath=/b\n",
                    "vendas", "sqlite", "/b"},
        ResolveCase{"DriverDefaultsToSqlite", "[vendas]\npath=/b\n", "vendas", "sqlite", "/b"},
        ResolveCase{"HomeExpanded", "[contabil]\npath = ~/dados\n", "contabil", "sqlite",
                    "@HOME/dados"},
        ResolveCase{"RelativeToTheFile", "[contabil]\npath = dados/../contabil\n", "contabil",
                    "sqlite", "@CONFIG/quorvane/contabil"},
        ResolveCase{"SectionWithoutPath", "[contabil]\ndriver = sqlite\n", "contabil", "sqlite",
                    "@DATA/quorvane/contabil"},
        ResolveCase{"OtherAliasWithoutPath", "[vendas]\ndriver = sqlite\n", "vendas", "",
                    "Falta o diretório (path) do alias \"vendas\""},
        ResolveCase{"EmptyPath", "[contabil]\npath =\n", "contabil", "",
                    "Caminho vazio no alias \"contabil\""},
        ResolveCase{"Postgresql",
                    "[contabil]\ndriver = postgresql\nconninfo = host=db dbname=contabil "
                    "sslmode=require\n",
                    "contabil", "postgresql", "host=db dbname=contabil sslmode=require"},
        ResolveCase{"PostgresIsPostgresql", "[contabil]\ndriver = Postgres\nconninfo = host=db\n",
                    "contabil", "postgresql", "host=db"},
        ResolveCase{"PostgresqlWithAPathAndNoConnection",
                    "[contabil]\ndriver = postgresql\npath = /srv/x\n", "contabil", "",
                    "Falta a conexão (conninfo = host=... dbname=... user=...) do alias "
                    "\"contabil\""},
        ResolveCase{"PostgresqlWithAnEmptyConnection",
                    "[contabil]\ndriver = postgresql\nconninfo =\n", "contabil", "",
                    "Falta a conexão (conninfo"},
        ResolveCase{"UnknownDriver", "[contabil]\ndriver = paradox\npath=/a\n", "contabil", "",
                    "Driver \"paradox\" desconhecido no alias \"contabil\" em "
                    "@CONFIG/quorvane/aliases.ini (use sqlite ou postgresql)"},
        ResolveCase{"LineWithoutEquals", "[contabil]\npath /a\n", "contabil", "",
                    "Linha sem \"=\" na linha 2 de @CONFIG/quorvane/aliases.ini: path /a"},
        ResolveCase{"UnclosedSection", "[contabil\npath=/a\n", "contabil", "",
                    "Seção mal fechada na linha 1 de @CONFIG/quorvane/aliases.ini"}),
    [](const auto& info) { return std::string(info.param.name); });

// Settings a section leaves out come back as empty strings, not errors. Spaces around a value are
// trimmed while those inside it stay, and `pg_bin` expands "~" just as `path` does.
TEST_F(AliasTest, CompanyAndServerToolsComeFromTheAliasSection) {
    writeConfiguration(
        "[contabil]\npath = /srv/contabil\nempresa =  Comércio São João Ltda \n"
        "CNPJ = 12.345.678/0001-95\n[loja]\ndriver = postgresql\nconninfo = host=db\n"
        "pg_bin = ~/postgresql/bin\nempresa = Loja 2\n[vazio]\npath = /srv/vazio\n");
    const engine::AliasConfig office = engine::resolveAlias("contabil");
    EXPECT_EQ(office.company, "Comércio São João Ltda");
    EXPECT_EQ(office.cnpj, "12.345.678/0001-95");
    EXPECT_EQ(office.postgresTools, "");
    const engine::AliasConfig shop = engine::resolveAlias("loja");
    EXPECT_EQ(shop.company, "Loja 2");
    EXPECT_EQ(shop.cnpj, "");
    EXPECT_EQ(shop.postgresTools, homePath() + "/postgresql/bin");
    const engine::AliasConfig empty = engine::resolveAlias("vazio");
    EXPECT_EQ(empty.company, "");
    EXPECT_EQ(empty.cnpj, "");
}

TEST_F(AliasTest, APostgresqlAliasMayKeepItsTablesInThePublicSchemaOnlyWhenItSaysSo) {
    struct Case {
        const char* line;
        bool allowed;
        const char* refusal;  // the start of the error; empty when it resolves
    };
    // Without the line the answer is no. "sim" is refused rather than taken as no, so its
    // `allowed` value is never compared.
    const Case cases[] = {
        {"", false, ""},
        {"public_schema = yes\n", true, ""},
        {"Public_Schema = YES\n", true, ""},
        {"public_schema = no\n", false, ""},
        {"public_schema = sim\n", false, "public_schema do alias \"public\""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        // The line under test goes last so that it falls inside the [public] section.
        writeConfiguration(std::string("[public]\ndriver = postgresql\nconninfo = host=db\n") +
                           c.line);
        if (*c.refusal) {
            const std::string refused =
                engine_test::errorOf([] { engine::resolveAlias("public"); }).what();
            EXPECT_EQ(refused.rfind(c.refusal, 0), 0u) << refused;
            continue;
        }
        EXPECT_EQ(engine::resolveAlias("public").publicSchema, c.allowed);
    }
}

TEST_F(AliasTest, FallsBackToTheHomeDirectoryWithoutXdgVariables) {
    // These two override the fixture's values for this test only. A relative XDG directory counts
    // as unset, as the XDG specification demands, so both lookups fall back to HOME, which still
    // points into the temporary directory.
    ScopedEnvironment noConfig("XDG_CONFIG_HOME", std::nullopt);
    ScopedEnvironment relativeData("XDG_DATA_HOME", "relative/ignored");
    EXPECT_EQ(engine::aliasConfigPath(), homePath() + "/.config/quorvane/aliases.ini");
    EXPECT_EQ(engine::resolveAlias("contabil").path,
              homePath() + "/.local/share/quorvane/contabil");
}

TEST_F(AliasTest, SqliteAliasOpensADriverOverItsDirectory) {
    writeConfiguration("[contabil]\npath = @HOME/escritorio\n");
    auto driver = engine::openAlias(engine::resolveAlias("contabil"));
    EXPECT_EQ(driver->location(), homePath() + "/escritorio");
    // The test never makes the "escritorio" directory itself, so the file can exist afterwards
    // only if the driver created the directory as well.
    driver->create(engine_test::supplierSchema());
    EXPECT_TRUE(std::filesystem::exists(home_ / "escritorio/tabela.db"));
    EXPECT_EQ(driver->open("tabela.db")->columns().size(), 4u);
}

TEST_F(AliasTest, OpeningAnUnknownDriverIsAConfigurationError) {
    try {
        // The configuration is built by hand to get past `resolveAlias`, which would refuse this
        // driver first. The whole message is compared below, and it names no configuration file,
        // unlike the resolver's own.
        engine::openAlias({"contabil", "paradox", "/a"});
        ADD_FAILURE() << "paradox opened";
    } catch (const EngineError& error) {
        EXPECT_EQ(error.kind(), ErrorKind::Config);
        EXPECT_EQ(std::string(error.what()),
                  "Driver \"paradox\" desconhecido no alias \"contabil\"");
    }
}

}  // namespace
