#include "engine/postgres/connection.h"

#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>

namespace engine::postgres {
namespace {

const char* const kSavepoint = "quorvane_write";
constexpr int kOldestServer = 100000;  // identity columns came with PostgreSQL 10

// The server's condition codes that this driver tells apart.
bool hasState(const PGresult* result, const char* state) {
    const char* code = result ? PQresultErrorField(result, PG_DIAG_SQLSTATE) : nullptr;
    return code && std::strcmp(code, state) == 0;
}

bool hasStateClass(const PGresult* result, const char* stateClass) {
    const char* code = result ? PQresultErrorField(result, PG_DIAG_SQLSTATE) : nullptr;
    return code && std::strncmp(code, stateClass, 2) == 0;
}

// libpq's message without its trailing line break and its indentation.
std::string tidied(const char* message) {
    std::string text;
    for (const char* at = message ? message : ""; *at; ++at)
        if (*at != '\t') text += *at;
    while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
    return text;
}

// The value of one option of a connection as libpq holds it; empty when unset.
std::string optionOf(PGconn* connection, const char* keyword) {
    std::string value;
    PQconninfoOption* options = connection ? PQconninfo(connection) : nullptr;
    for (PQconninfoOption* option = options; option && option->keyword; ++option)
        if (std::strcmp(option->keyword, keyword) == 0 && option->val) value = option->val;
    PQconninfoFree(options);
    return value;
}

std::string firstOf(const char* value, const std::string& fallback) {
    return value && *value ? std::string(value) : fallback;
}

// The characters that an option's value may hold, besides letters, digits and ".-_", to be shown
// in a message: a value with any other one might carry a secret.
const char* const kHostCharacters = "/:,[]";
const char* const kPortCharacters = ",";
const char* const kNameCharacters = "";

// `value` as a message may show it: as it is when it holds only letters (of any alphabet),
// digits, ".-_" and `extra`, else not at all.
std::string shown(const std::string& value, const char* extra) {
    for (char character : value) {
        const bool plain = static_cast<unsigned char>(character) >= 0x80 ||
                           std::isalnum(static_cast<unsigned char>(character)) ||
                           std::strchr("._-", character) || std::strchr(extra, character);
        if (!plain || character == '\0') return "(não mostrado)";
    }
    return value;
}

// "servidor H, porta P, banco D" of the connection made or tried. Never its password, and no
// value that might hold one.
std::string serverOf(PGconn* connection) {
    const std::string host =
        firstOf(connection ? PQhost(connection) : nullptr,
                firstOf(optionOf(connection, "host").c_str(), "soquete local padrão"));
    const std::string port = firstOf(connection ? PQport(connection) : nullptr,
                                     firstOf(optionOf(connection, "port").c_str(), "padrão"));
    const std::string database = firstOf(connection ? PQdb(connection) : nullptr,
                                         firstOf(optionOf(connection, "dbname").c_str(), "padrão"));
    return "servidor " + shown(host, kHostCharacters) + ", porta " + shown(port, kPortCharacters) +
           ", banco " + shown(database, kNameCharacters);
}

// The user of the connection made or tried, as a message may show it.
std::string userOf(PGconn* connection) {
    return shown(firstOf(connection ? PQuser(connection) : nullptr, "padrão"), kNameCharacters);
}

// True when libpq reads `value`, given as a dbname, as a connection string of its own: it holds
// "=" or is a URI.
bool readsAsConnectionString(const std::string& value) {
    return value.find('=') != std::string::npos || value.rfind("postgresql://", 0) == 0 ||
           value.rfind("postgres://", 0) == 0;
}

// How deep connection strings held in a dbname are read before the string is refused.
constexpr int kDeepestConnectionString = 8;

[[noreturn]] void refuseSecret() {
    throw EngineError(ErrorKind::Config,
                      "A conexão (conninfo) traz uma senha (password), que não se guarda no "
                      "aliases.ini: use o arquivo de senhas da libpq (~/.pgpass), um arquivo de "
                      "serviço (pg_service.conf) ou a variável PGPASSWORD");
}

// Refuses a connection string that does not read or that carries a password in any form: a
// password or sslpassword option, a user name holding ":" (a URI's "user%3Apassword"), or such a
// string inside a dbname that is a connection string itself, as libpq reads it. The password
// comes from libpq's password file, a service file or the environment, never from aliases.ini.
void requireNoPassword(const std::string& conninfo, int depth = 0) {
    char* error = nullptr;
    PQconninfoOption* options =
        depth <= kDeepestConnectionString ? PQconninfoParse(conninfo.c_str(), &error) : nullptr;
    // libpq's own message may quote the text it could not read, which may be a password.
    PQfreemem(error);
    if (!options)
        throw EngineError(ErrorKind::Config,
                          "Conexão (conninfo) ilegível: escreva pares chave=valor da libpq "
                          "(host=... port=... dbname=... user=...) ou um URI postgresql://");
    bool secret = false;
    std::vector<std::string> inner;
    for (PQconninfoOption* option = options; option->keyword; ++option) {
        if (!option->val) continue;
        const std::string keyword = option->keyword;
        const std::string value = option->val;
        if (keyword == "password" || keyword == "sslpassword") secret = true;
        if (keyword == "user" && value.find(':') != std::string::npos) secret = true;
        if (keyword == "dbname" && readsAsConnectionString(value)) inner.push_back(value);
    }
    PQconninfoFree(options);
    if (secret) refuseSecret();
    for (const std::string& text : inner) requireNoPassword(text, depth + 1);
}

}  // namespace

Parameter parameterOf(const Value& value) {
    if (const auto* text = std::get_if<std::string>(&value)) {
        if (text->find('\0') != std::string::npos)
            throw EngineError(ErrorKind::Other,
                              "Texto com o caractere nulo, que o servidor não guarda");
        return *text;
    }
    const auto* number = std::get_if<double>(&value);
    if (!number) return std::nullopt;
    if (std::isnan(*number)) return "NaN";
    if (std::isinf(*number)) return *number > 0 ? "Infinity" : "-Infinity";
    char buffer[32];
    const auto written = std::to_chars(buffer, buffer + sizeof buffer, *number);
    return std::string(buffer, written.ptr);
}

double numberOf(const char* text, int length) {
    const std::string_view spelled(text, static_cast<std::size_t>(length));
    if (spelled == "NaN") return std::numeric_limits<double>::quiet_NaN();
    if (spelled == "Infinity") return std::numeric_limits<double>::infinity();
    if (spelled == "-Infinity") return -std::numeric_limits<double>::infinity();
    double number = 0;
    const auto read = std::from_chars(spelled.data(), spelled.data() + spelled.size(), number);
    if (read.ec != std::errc() || read.ptr != spelled.data() + spelled.size())
        throw EngineError(ErrorKind::Other,
                          "Número que o servidor deu não se lê: " + std::string(spelled));
    return number;
}

Result& Result::operator=(Result&& other) noexcept {
    if (this != &other) {
        PQclear(result_);
        result_ = other.result_;
        other.result_ = nullptr;
    }
    return *this;
}

std::string Result::text(int row, int column) const {
    return std::string(PQgetvalue(result_, row, column),
                       static_cast<std::size_t>(PQgetlength(result_, row, column)));
}

double Result::number(int row, int column) const {
    return numberOf(PQgetvalue(result_, row, column), PQgetlength(result_, row, column));
}

std::int64_t Result::integer(int row, int column) const {
    const char* text = PQgetvalue(result_, row, column);
    std::int64_t value = 0;
    std::from_chars(text, text + PQgetlength(result_, row, column), value);
    return value;
}

Connection::Connection(const std::string& conninfo, const ConnectionSettings& settings)
    : conninfo_(conninfo), settings_(settings) {
    requireNoPassword(conninfo_);
    connect();
}

Connection::~Connection() {
    PQfinish(connection_);
}

void Connection::connect() {
    // Defaults come before the connection string, which overrides them; the encoding comes
    // after it, since every text the driver exchanges is UTF-8.
    std::vector<const char*> keywords{"fallback_application_name", "keepalives_idle",
                                      "keepalives_interval", "keepalives_count"};
    std::vector<const char*> values{"quorvane", "60", "10", "3"};
    if (!std::getenv("PGCONNECT_TIMEOUT")) {
        keywords.push_back("connect_timeout");
        values.push_back("10");
    }
    keywords.insert(keywords.end(), {"dbname", "client_encoding", nullptr});
    values.insert(values.end(), {conninfo_.c_str(), "UTF8", nullptr});
    if (connection_) PQfinish(connection_);
    prepared_.clear();
    connection_ = PQconnectdbParams(keywords.data(), values.data(), 1);
    server_ = serverOf(connection_);
    // The server's notices (an index that exists already, ...) are no business of the clerk's:
    // libpq would print them on standard error.
    PQsetNoticeProcessor(
        connection_, [](void*, const char*) {}, nullptr);
    try {
        if (PQstatus(connection_) != CONNECTION_OK)
            throw EngineError(ErrorKind::Unreachable,
                              "Não foi possível conectar ao servidor PostgreSQL (" + server_ +
                                  ", usuário " + userOf(connection_) +
                                  "): " + tidied(PQerrorMessage(connection_)));
        if (PQserverVersion(connection_) < kOldestServer)
            throw EngineError(ErrorKind::Other, "Servidor PostgreSQL anterior à versão 10 (" +
                                                    server_ +
                                                    "); o QUORVANE precisa da 10 ou mais nova");
        prepareSession();
    } catch (...) {
        // No half-made connection stays behind: the next operation connects afresh.
        PQfinish(connection_);
        connection_ = nullptr;
        throw;
    }
}

void Connection::prepareSession() {
    // Names are always written with their schema, and functions and operators come from the
    // server's own catalog alone, whatever other users of the database defined. Numbers come
    // back in full; a unit of work left open by a hung program ends by itself, so that no lock
    // outlives it.
    const std::string sql =
        "SET search_path = pg_catalog; SET extra_float_digits = 3; "
        "SET default_transaction_isolation = 'read committed'; SET lock_timeout = " +
        std::to_string(settings_.lockTimeout.count()) +
        "; SET idle_in_transaction_session_timeout = 60000";
    Result result(PQexec(connection_, sql.c_str()));
    if (PQresultStatus(result.get()) != PGRES_COMMAND_OK)
        throw lost() ? lostConnection(PQerrorMessage(connection_))
                     : EngineError(ErrorKind::Other,
                                   "O servidor PostgreSQL recusou a configuração da sessão (" +
                                       server_ + "): " + tidied(PQerrorMessage(connection_)));
    if (settings_.sessionHold.empty()) return;
    // The alias's hold waits for a restore under way no longer than the lock timeout just set.
    Result hold(PQexec(connection_, settings_.sessionHold.c_str()));
    if (PQresultStatus(hold.get()) == PGRES_TUPLES_OK) return;
    if (hasState(hold.get(), "55P03"))
        throw EngineError(
            ErrorKind::Locked,
            "Tabelas do alias sendo restauradas por outro programa (" + server_ + ")");
    throw lost()
        ? lostConnection(PQerrorMessage(connection_))
        : EngineError(ErrorKind::Other, "O servidor PostgreSQL recusou a configuração da sessão (" +
                                            server_ + "): " + tidied(PQerrorMessage(connection_)));
}

bool Connection::lost() const {
    return !connection_ || PQstatus(connection_) != CONNECTION_OK;
}

void Connection::pollInput() {
    // The server's goodbye and the end of the stream may arrive apart: two reads find both.
    if (lost()) return;
    PQconsumeInput(connection_);
    PQconsumeInput(connection_);
}

void Connection::requireUsable(const Target& target) {
    pollInput();
    if (inWork_) {
        if (lost()) failLostUnit();
        if (PQtransactionStatus(connection_) == PQTRANS_INERROR) failBrokenUnit(target);
        return;
    }
    if (lost()) connect();
}

PGresult* Connection::execute(const std::string& sql, const std::vector<Parameter>& parameters,
                              bool prepared) {
    std::vector<const char*> values;
    values.reserve(parameters.size());
    for (const Parameter& parameter : parameters)
        values.push_back(parameter ? parameter->c_str() : nullptr);
    if (!prepared && values.empty()) return PQexec(connection_, sql.c_str());
    if (!prepared)
        return PQexecParams(connection_, sql.c_str(), static_cast<int>(values.size()), nullptr,
                            values.data(), nullptr, nullptr, 0);
    auto found = prepared_.find(sql);
    if (found == prepared_.end()) {
        const std::string name = "quorvane_" + std::to_string(prepared_.size() + 1);
        PGresult* made = PQprepare(connection_, name.c_str(), sql.c_str(), 0, nullptr);
        if (PQresultStatus(made) != PGRES_COMMAND_OK) return made;
        PQclear(made);
        found = prepared_.emplace(sql, name).first;
    }
    return PQexecPrepared(connection_, found->second.c_str(), static_cast<int>(values.size()),
                          values.data(), nullptr, nullptr, 0);
}

Result Connection::run(const std::string& sql, const std::vector<Parameter>& parameters,
                       const Target& target, Manner manner, bool& duplicate) {
    duplicate = false;
    for (int attempt = 0;; ++attempt) {
        requireUsable(target);
        Result result(execute(sql, parameters, manner.prepared));
        const ExecStatusType status = PQresultStatus(result.get());
        if (status == PGRES_TUPLES_OK || status == PGRES_COMMAND_OK) return result;
        if (manner.duplicateAllowed && hasState(result.get(), "23505")) {
            duplicate = true;
            return Result();
        }
        if (lost() || hasStateClass(result.get(), "08") || hasState(result.get(), "57P01")) {
            if (inWork_) failLostUnit();
            if (manner.runAgainWhenLost && attempt == 0) {
                connect();  // throws when the server is still away
                continue;
            }
            const char* message = result.get() ? PQresultErrorMessage(result.get()) : "";
            throw lostConnection(*message ? message : PQerrorMessage(connection_));
        }
        throw refusal(result.get(), target, !manner.runAgainWhenLost);
    }
}

Result Connection::read(const std::string& sql, const std::vector<Parameter>& parameters,
                        const Target& target) {
    bool duplicate = false;
    return run(sql, parameters, target, Manner{true, true, false}, duplicate);
}

Result Connection::readPlannedAfresh(const std::string& sql,
                                     const std::vector<Parameter>& parameters,
                                     const Target& target) {
    bool duplicate = false;
    return run(sql, parameters, target, Manner{false, true, false}, duplicate);
}

Result Connection::write(const std::string& sql, const std::vector<Parameter>& parameters,
                         const Target& target) {
    bool duplicate = false;
    return run(sql, parameters, target, Manner{}, duplicate);
}

std::optional<Result> Connection::writeUnlessDuplicate(const std::string& sql,
                                                       const std::vector<Parameter>& parameters,
                                                       const Target& target) {
    bool duplicate = false;
    Result result = run(sql, parameters, target, Manner{true, false, true}, duplicate);
    if (duplicate) return std::nullopt;
    return result;
}

void Connection::command(const std::string& sql, const Target& target) {
    bool duplicate = false;
    run(sql, {}, target, Manner{false, false, false}, duplicate);
}

void Connection::executeRaw(const char* sql) noexcept {
    if (!lost()) PQclear(PQexec(connection_, sql));
}

EngineError Connection::refusal(const PGresult* result, const Target& target, bool writing) const {
    const char* primary = result ? PQresultErrorField(result, PG_DIAG_MESSAGE_PRIMARY) : nullptr;
    const std::string message = primary ? primary : tidied(PQerrorMessage(connection_));
    if (hasState(result, "55P03") || hasState(result, "40P01") || hasState(result, "40001"))
        return EngineError(ErrorKind::Locked,
                           "Registro em uso por outro programa: " + target.table);
    if (hasState(result, "42501") && !writing)
        return EngineError(ErrorKind::Other,
                           "Sem permissão de leitura da " + target.table + ": o usuário \"" +
                               userOf(connection_) +
                               "\" não tem o direito SELECT nela, ou USAGE no seu esquema: "
                               "peça-o ao administrador do banco (" +
                               message + ")");
    if (hasState(result, "42501"))
        return EngineError(ErrorKind::ReadOnly,
                           "Sem permissão de gravação na " + target.table + ": o usuário \"" +
                               userOf(connection_) +
                               "\" não tem o direito de gravar nela (INSERT, UPDATE, DELETE): "
                               "peça-o ao administrador do banco (" +
                               message + ")");
    if (hasState(result, "25006"))
        return EngineError(ErrorKind::ReadOnly,
                           "Sem permissão de gravação: " + target.table + ": " + message);
    if (hasState(result, "53100"))
        return EngineError(ErrorKind::DiskFull,
                           "Disco do servidor cheio ao gravar em " + target.table);
    if (hasState(result, "42P01") || hasState(result, "3F000"))
        return EngineError(ErrorKind::Missing, "Tabela não encontrada: " + target.table);
    if (hasState(result, "42703"))
        return EngineError(ErrorKind::Schema,
                           "Falta uma coluna na " + target.table + ": " + message);
    return EngineError(ErrorKind::Other, "Erro ao acessar " + target.table + ": " + message);
}

EngineError Connection::lostConnection(const std::string& detail) const {
    return EngineError(ErrorKind::Unreachable, "Conexão perdida com o servidor PostgreSQL (" +
                                                   server_ + "): " + tidied(detail.c_str()));
}

void Connection::failBrokenUnit(const Target& target) const {
    throw EngineError(
        ErrorKind::Other,
        "Gravação interrompida por uma falha anterior, nada foi gravado em " + target.table);
}

void Connection::failLostUnit() const {
    throw EngineError(ErrorKind::Unreachable,
                      "Gravação interrompida pela perda da conexão com o servidor PostgreSQL (" +
                          server_ + "), nada foi gravado");
}

void Connection::beginWork() {
    if (inWork_)
        throw EngineError(ErrorKind::Other, "Já há uma gravação em andamento em " + server_);
    bool duplicate = false;
    run("BEGIN", {}, Target{"", server_}, Manner{false, true, false}, duplicate);
    inWork_ = true;
}

Connection::Commit Connection::commitWork(const std::string& closing,
                                          const std::vector<Parameter>& parameters,
                                          const Target& target) {
    if (!inWork_)
        throw EngineError(ErrorKind::Other, "Nenhuma gravação em andamento em " + server_);
    const Target unit{"", server_};
    // A connection lost during the unit took the unit with it: the server stored none of it.
    pollInput();
    if (lost()) {
        inWork_ = false;
        failLostUnit();
    }
    if (PQtransactionStatus(connection_) == PQTRANS_INERROR) {
        inWork_ = false;
        executeRaw("ROLLBACK");
        failBrokenUnit(unit);
    }
    try {
        if (!closing.empty()) write(closing, parameters, target);
    } catch (const EngineError& cause) {
        inWork_ = false;
        if (lost()) throw;
        executeRaw("ROLLBACK");
        throw EngineError(cause.kind(),
                          std::string("Gravação não concluída, nada foi gravado: ") + cause.what());
    }
    inWork_ = false;
    Result result(PQexec(connection_, "COMMIT"));
    if (PQresultStatus(result.get()) == PGRES_COMMAND_OK &&
        std::strcmp(PQcmdStatus(result.get()), "COMMIT") == 0)
        return Commit::Stored;
    if (lost()) return Commit::LostWhileConcluding;
    executeRaw("ROLLBACK");
    const EngineError cause = refusal(result.get(), unit, true);
    throw EngineError(cause.kind(),
                      std::string("Gravação não concluída, nada foi gravado: ") + cause.what());
}

void Connection::commitWork() {
    if (commitWork("", {}, Target{"", server_}) == Commit::Stored) return;
    throw EngineError(ErrorKind::Unreachable,
                      "Conexão perdida com o servidor PostgreSQL (" + server_ +
                          ") ao concluir a gravação; não se sabe se ela foi gravada: " +
                          tidied(PQerrorMessage(connection_)));
}

void Connection::rollbackWork() noexcept {
    if (!inWork_) return;
    inWork_ = false;
    executeRaw("ROLLBACK");
}

WriteScope::WriteScope(Connection& connection, const Target& target)
    : connection_(connection), target_(target), insideUnit_(connection.inWork()) {
    if (insideUnit_) connection_.command(std::string("SAVEPOINT ") + kSavepoint, target_);
}

WriteScope::~WriteScope() {
    if (!insideUnit_ || finished_ || connection_.lost()) return;
    const std::string undo =
        std::string("ROLLBACK TO SAVEPOINT ") + kSavepoint + "; RELEASE SAVEPOINT " + kSavepoint;
    connection_.executeRaw(undo.c_str());
}

void WriteScope::commit() {
    if (insideUnit_) connection_.command(std::string("RELEASE SAVEPOINT ") + kSavepoint, target_);
    finished_ = true;
}

}  // namespace engine::postgres
