#include "engine/postgres/client_environment.h"

#include <libpq-fe.h>

#include <cstring>

#include "engine/errors.h"

namespace engine::postgres {
namespace {

// A value as a connection string quotes it: in single quotes, with quotes and backslashes
// escaped.
std::string quotedValue(const char* value) {
    std::string quoted = "'";
    for (const char* at = value; *at; ++at) {
        if (*at == '\'' || *at == '\\') quoted += '\\';
        quoted += *at;
    }
    return quoted + "'";
}

}  // namespace

ClientEnvironment clientEnvironment(const std::string& conninfo) {
    // The driver's connection has read this connection string already; libpq's own message
    // may quote a text it could not read, so it is never shown.
    char* error = nullptr;
    PQconninfoOption* options = PQconninfoParse(conninfo.c_str(), &error);
    PQfreemem(error);
    if (!options) throw EngineError(ErrorKind::Config, "Conexão (conninfo) ilegível");
    ClientEnvironment environment;
    for (PQconninfoOption* option = options; option->keyword; ++option) {
        if (!option->val || std::strcmp(option->keyword, "password") == 0) continue;
        if (option->envvar) {
            environment.variables.emplace_back(option->envvar, option->val);
        } else {
            if (!environment.conninfo.empty()) environment.conninfo += ' ';
            environment.conninfo += std::string(option->keyword) + "=" + quotedValue(option->val);
        }
    }
    PQconninfoFree(options);
    return environment;
}

}  // namespace engine::postgres
