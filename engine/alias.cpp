/*
 * Turns an alias name into an open driver in two steps. resolveAlias reads the alias's section of
 * the INI file into a Section, checks it by the rules of the chosen driver and returns an
 * AliasConfig; openAlias then picks the SQLite or PostgreSQL driver from that config alone. The
 * file is read again on every resolveAlias call, and nothing is cached between calls. Problems
 * found in the configuration leave through configError as EngineError(Config).
 */
#include "engine/alias.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "engine/postgres/postgres_driver.h"
#include "engine/sqlite/sqlite_driver.h"
#include "engine/table_rules.h"

namespace engine {
namespace {

namespace fs = std::filesystem;

const std::string kDefaultAlias = "contabil";
const std::string kSqlite = "sqlite";
const std::string kPostgresql = "postgresql";

std::string trimmed(const std::string& text) {
    const auto first = text.find_first_not_of(" \t\r\n");
    if (first == std::string::npos) return "";
    const auto last = text.find_last_not_of(" \t\r\n");
    return text.substr(first, last - first + 1);
}

// An unset or empty HOME falls back to the user's passwd entry, and without one to the root
// directory, so callers get a non-empty string to build paths on.
std::string homeDirectory() {
    if (const char* home = std::getenv("HOME"); home && *home) return home;
    if (const passwd* entry = getpwuid(getuid()); entry && entry->pw_dir) return entry->pw_dir;
    return "/";
}

// An XDG base directory: the variable when it holds an absolute path, else the fallback
// under the home directory (relative values are ignored, as the XDG rules say).
std::string baseDirectory(const char* variable, const char* fallbackUnderHome) {
    if (const char* value = std::getenv(variable); value && value[0] == '/') return value;
    return (fs::path(homeDirectory()) / fallbackUnderHome).string();
}

// Only "~" alone or a leading "~/" is expanded; a form such as "~maria/dados" comes back
// unchanged.
std::string expandHome(const std::string& path) {
    if (path == "~") return homeDirectory();
    if (path.rfind("~/", 0) == 0) return (fs::path(homeDirectory()) / path.substr(2)).string();
    return path;
}

// The raw values of one section. hasPath and hasConninfo tell a key written with an empty value
// from a key left out, which resolveAlias treats differently for path.
struct Section {
    bool found = false;
    std::string driver;
    std::string path;
    bool hasPath = false;
    std::string conninfo;
    bool hasConninfo = false;
    std::string publicSchema;
    std::string company;
    std::string cnpj;
    std::string postgresTools;
};

[[noreturn]] void configError(const std::string& message) {
    throw EngineError(ErrorKind::Config, message);
}

// Reads the section of `alias` (names compare without regard to case) from the INI file.
Section readSection(const std::string& configPath, const std::string& alias) {
    Section section;
    std::error_code error;
    // A missing file is no error here: the section stays not found, which the default alias
    // accepts and others do not. The error code overload keeps a failed lookup from throwing.
    if (!fs::exists(configPath, error)) return section;
    std::ifstream input(configPath);
    if (!input) configError("Não foi possível ler a configuração de aliases " + configPath);
    const std::string wanted = lowerAscii(alias);
    bool inside = false;
    std::string line;
    for (int number = 1; std::getline(input, line); ++number) {
        const std::string text = trimmed(line);
        if (text.empty() || text[0] == ';' || text[0] == '#') continue;
        const std::string where = "linha " + std::to_string(number) + " de " + configPath;
        if (text.front() == '[') {
            if (text.back() != ']') configError("Seção mal fechada na " + where + ": " + text);
            inside = lowerAscii(trimmed(text.substr(1, text.size() - 2))) == wanted;
            // Once found, it stays found when other sections follow. A section written twice is
            // merged, and a key repeated in it takes the later value.
            section.found = section.found || inside;
            continue;
        }
        const auto equals = text.find('=');
        // Checked before the section test, so a malformed line under another alias also stops the
        // reading.
        if (equals == std::string::npos) configError("Linha sem \"=\" na " + where + ": " + text);
        if (!inside) continue;
        const std::string key = lowerAscii(trimmed(text.substr(0, equals)));
        // Only the first "=" separates, so "conninfo = host=db user=ana" keeps the value "host=db
        // user=ana" whole.
        const std::string value = trimmed(text.substr(equals + 1));
        if (key == "driver") {
            section.driver = lowerAscii(value);
        } else if (key == "path") {
            section.path = value;
            section.hasPath = true;
        } else if (key == "conninfo") {
            section.conninfo = value;
            section.hasConninfo = true;
        } else if (key == "public_schema") {
            section.publicSchema = lowerAscii(value);
        } else if (key == "empresa") {
            section.company = value;
        } else if (key == "cnpj") {
            section.cnpj = value;
        } else if (key == "pg_bin") {
            section.postgresTools = expandHome(value);
        }
    }
    // getline ends the loop both at the end of the file and on a read error; bad() tells them
    // apart, so a partly read file is not taken for the whole configuration.
    if (input.bad()) configError("Não foi possível ler a configuração de aliases " + configPath);
    return section;
}

}  // namespace

std::string aliasConfigPath() {
    return (fs::path(baseDirectory("XDG_CONFIG_HOME", ".config")) / "quorvane" / "aliases.ini")
        .string();
}

AliasConfig resolveAlias(const std::string& alias) {
    const std::string configPath = aliasConfigPath();
    const Section section = readSection(configPath, alias);
    const bool isDefault = lowerAscii(alias) == kDefaultAlias;
    if (!section.found && !isDefault)
        configError("Alias \"" + alias + "\" não definido em " + configPath);

    // The name stays as the caller wrote it. SQLite is the driver when the key is absent or empty,
    // or when the default alias has no section at all.
    AliasConfig config{alias, section.driver.empty() ? kSqlite : section.driver, "", ""};
    config.company = section.company;
    config.cnpj = section.cnpj;
    config.postgresTools = section.postgresTools;
    // Done before the check below, so that the comparisons here and in openAlias need to know only
    // one spelling.
    if (config.driver == "postgres") config.driver = kPostgresql;
    if (config.driver != kSqlite && config.driver != kPostgresql)
        configError("Driver \"" + config.driver + "\" desconhecido no alias \"" + alias + "\" em " +
                    configPath + " (use sqlite ou postgresql)");

    if (config.driver == kPostgresql) {
        if (!section.hasConninfo || section.conninfo.empty())
            configError("Falta a conexão (conninfo = host=... dbname=... user=...) do alias \"" +
                        alias + "\" em " + configPath);
        config.conninfo = section.conninfo;  // libpq reads it; the driver refuses a password
        if (!section.publicSchema.empty() && section.publicSchema != "yes" &&
            section.publicSchema != "no")
            configError("public_schema do alias \"" + alias + "\" em " + configPath +
                        " é yes ou no, não \"" + section.publicSchema + "\"");
        // Absent or empty counts as no.
        config.publicSchema = section.publicSchema == "yes";
        return config;
    }
    // An empty path is refused even for the default alias, rather than silently opening the
    // standard directory in its place.
    if (section.hasPath && section.path.empty())
        configError("Caminho vazio no alias \"" + alias + "\" em " + configPath);
    if (section.hasPath) {
        // A relative directory is read from the folder of the configuration file.
        fs::path directory = expandHome(section.path);
        if (directory.is_relative()) directory = fs::path(configPath).parent_path() / directory;
        // Normalizing works on the text alone, so the directory need not exist: "../livros" beside
        // a configuration in /c/app becomes /c/livros.
        config.path = directory.lexically_normal().string();
    } else if (isDefault) {
        // Uses the constant rather than the name as given, so "CONTABIL" and "contabil" reach the
        // same directory.
        config.path =
            (fs::path(baseDirectory("XDG_DATA_HOME", ".local/share")) / "quorvane" / kDefaultAlias)
                .string();
    } else {
        configError("Falta o diretório (path) do alias \"" + alias + "\" em " + configPath);
    }
    return config;
}

std::unique_ptr<Driver> openAlias(const AliasConfig& config, Access access) {
    if (config.driver == kSqlite) {
        sqlite::DriverOptions options;
        options.readOnly = access == Access::ReadOnly;
        return sqlite::openDriver(config.path, options);
    }
    if (config.driver == kPostgresql) {
        postgres::DriverOptions options;
        options.publicSchemaAllowed = config.publicSchema;
        return postgres::openDriver(config.conninfo, config.name, options);
    }
    // resolveAlias lets no other driver name through, so this answers a config filled in
    // elsewhere, where even "postgres" is unknown. configError never returns, hence no return
    // statement here.
    configError("Driver \"" + config.driver + "\" desconhecido no alias \"" + config.name + "\"");
}

}  // namespace engine
