#pragma once

// What the program asks of its stores while a test watches: the statements it runs, and on SQLite
// the steps of SQLite's virtual machine and the pages it reads from its cache or the file, which
// grow with the rows a statement passes. The functions below stand in front of SQLite's and
// libpq's own, count, and go on to them. Include this in one source file of a test program only.

#include <dlfcn.h>
#include <libpq-fe.h>
#include <sqlite3.h>

#include <cstdio>
#include <cstdlib>
#include <functional>

namespace store_work {

struct Work {
    long statements = 0;  // statements run, on either store
    long steps = 0;       // SQLite: steps of the virtual machine
    long pages = 0;       // SQLite: pages read, from the cache or the file
};

inline Work counted;
// Only the thread that watches counts: the store's own threads (SQLite's page check beside the
// start) run statements of their own meanwhile.
inline thread_local bool watching = false;

// The function of that name past this program's stand-in.
template <typename Function>
Function* original(const char* name) {
    void* found = dlsym(RTLD_NEXT, name);
    if (!found) {
        std::fprintf(stderr, "store_work: no %s\n", name);
        std::abort();
    }
    return reinterpret_cast<Function*>(found);
}

// What `work` asked of the stores.
inline Work workOf(const std::function<void()>& work) {
    counted = {};
    watching = true;
    work();
    watching = false;
    return counted;
}

// The pages that SQLite connection `database` read since this was asked last.
inline long pagesRead(sqlite3* database) {
    long pages = 0;
    for (const int kind : {SQLITE_DBSTATUS_CACHE_HIT, SQLITE_DBSTATUS_CACHE_MISS}) {
        int current = 0;
        int highest = 0;
        sqlite3_db_status(database, kind, &current, &highest, 1);
        pages += current;
    }
    return pages;
}

}  // namespace store_work

extern "C" int sqlite3_step(sqlite3_stmt* statement) {
    static auto* const next = store_work::original<decltype(sqlite3_step)>("sqlite3_step");
    if (!store_work::watching) return next(statement);
    sqlite3* database = sqlite3_db_handle(statement);
    if (!sqlite3_stmt_busy(statement)) ++store_work::counted.statements;
    store_work::pagesRead(database);
    const int result = next(statement);
    store_work::counted.pages += store_work::pagesRead(database);
    store_work::counted.steps += sqlite3_stmt_status(statement, SQLITE_STMTSTATUS_VM_STEP, 1);
    return result;
}

extern "C" PGresult* PQexec(PGconn* connection, const char* query) {
    static auto* const next = store_work::original<decltype(PQexec)>("PQexec");
    if (store_work::watching) ++store_work::counted.statements;
    return next(connection, query);
}

extern "C" PGresult* PQexecParams(PGconn* connection, const char* command, int count,
                                  const Oid* types, const char* const* values, const int* lengths,
                                  const int* formats, int resultFormat) {
    static auto* const next = store_work::original<decltype(PQexecParams)>("PQexecParams");
    if (store_work::watching) ++store_work::counted.statements;
    return next(connection, command, count, types, values, lengths, formats, resultFormat);
}

extern "C" PGresult* PQexecPrepared(PGconn* connection, const char* name, int count,
                                    const char* const* values, const int* lengths,
                                    const int* formats, int resultFormat) {
    static auto* const next = store_work::original<decltype(PQexecPrepared)>("PQexecPrepared");
    if (store_work::watching) ++store_work::counted.statements;
    return next(connection, name, count, values, lengths, formats, resultFormat);
}
