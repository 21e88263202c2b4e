// Rows sent to the server in COPY's text form, for a restore that loads a whole table at once.

#include <algorithm>
#include <climits>

#include "engine/postgres/connection.h"

namespace engine::postgres {

void Connection::copyIn(const std::string& sql,
                        const std::function<bool(std::string& rows)>& nextRows,
                        const Target& target) {
    requireUsable(target);
    Result started(PQexec(connection_, sql.c_str()));
    if (PQresultStatus(started.get()) != PGRES_COPY_IN)
        throw lost() ? lostConnection(PQerrorMessage(connection_))
                     : refusal(started.get(), target, true);
    // Whatever stops the rows, the server ends the COPY, so the connection stays usable.
    const auto endCopy = [this](const char* failure) {
        PQputCopyEnd(connection_, failure);
        Result last(PQgetResult(connection_));
        for (Result more(PQgetResult(connection_)); more.get();
             more = Result(PQgetResult(connection_))) {
        }
        return last;
    };
    std::string rows;
    try {
        while (nextRows(rows)) {
            for (std::size_t sent = 0; sent < rows.size();) {
                const int length =
                    static_cast<int>(std::min<std::size_t>(rows.size() - sent, INT_MAX));
                if (PQputCopyData(connection_, rows.data() + sent, length) != 1)
                    throw lostConnection(PQerrorMessage(connection_));
                sent += static_cast<std::size_t>(length);
            }
            rows.clear();
        }
    } catch (...) {
        endCopy("a leitura das linhas falhou");
        throw;
    }
    const Result finished = endCopy(nullptr);
    if (PQresultStatus(finished.get()) != PGRES_COMMAND_OK)
        throw lost() ? lostConnection(PQerrorMessage(connection_))
                     : refusal(finished.get(), target, true);
}

}  // namespace engine::postgres
