/*
 * Puts a thin layer over the default SQLite VFS that asks a rule before each write and sync and
 * kills the process when the rule says so. Opening a file builds a wrapper with the system's file
 * object behind it, and every file method forwards to that object. The rule and the system VFS are
 * process-wide state, set by killAtFileOperation, which must run before the connections it is
 * meant to affect are opened.
 */
#include "support/killing_vfs.h"

#include <signal.h>
#include <sqlite3.h>

namespace test_support {
namespace {

sqlite3_vfs* systemVfs = nullptr;
sqlite3_vfs killingVfs;
std::function<bool(const FileOperation&)> killRule;

// A file of the killing VFS: the system VFS's file right after it in the same memory.
struct KillingFile {
    sqlite3_file base;
    std::string* path;
    int flags;
    // Steps over exactly one KillingFile, so the system's object starts where the wrapper ends;
    // this holds only because szOsFile reserves room for both.
    sqlite3_file* real() { return reinterpret_cast<sqlite3_file*>(this + 1); }
};

KillingFile* of(sqlite3_file* file) {
    return reinterpret_cast<KillingFile*>(file);
}

void killIf(FileOperation::Kind kind, KillingFile* file) {
    // SIGKILL cannot be caught, so no handler, destructor or SQLite rollback runs, and the file
    // keeps what earlier operations left in it. An empty rule lets everything through.
    if (killRule && killRule({kind, *file->path, file->flags})) ::raise(SIGKILL);
}

int close(sqlite3_file* file) {
    const int code = of(file)->real()->pMethods->xClose(of(file)->real());
    // Frees the string that open allocated; SQLite owns the memory of the file object itself, so
    // only the path is deleted here.
    delete of(file)->path;
    return code;
}
int read(sqlite3_file* file, void* buffer, int amount, sqlite3_int64 offset) {
    return of(file)->real()->pMethods->xRead(of(file)->real(), buffer, amount, offset);
}
int write(sqlite3_file* file, const void* buffer, int amount, sqlite3_int64 offset) {
    killIf(FileOperation::Kind::Write, of(file));
    return of(file)->real()->pMethods->xWrite(of(file)->real(), buffer, amount, offset);
}
int truncate(sqlite3_file* file, sqlite3_int64 size) {
    return of(file)->real()->pMethods->xTruncate(of(file)->real(), size);
}
int sync(sqlite3_file* file, int flags) {
    killIf(FileOperation::Kind::Sync, of(file));
    return of(file)->real()->pMethods->xSync(of(file)->real(), flags);
}
int fileSize(sqlite3_file* file, sqlite3_int64* size) {
    return of(file)->real()->pMethods->xFileSize(of(file)->real(), size);
}
int lock(sqlite3_file* file, int level) {
    return of(file)->real()->pMethods->xLock(of(file)->real(), level);
}
int unlock(sqlite3_file* file, int level) {
    return of(file)->real()->pMethods->xUnlock(of(file)->real(), level);
}
int checkReservedLock(sqlite3_file* file, int* held) {
    return of(file)->real()->pMethods->xCheckReservedLock(of(file)->real(), held);
}
int fileControl(sqlite3_file* file, int operation, void* argument) {
    return of(file)->real()->pMethods->xFileControl(of(file)->real(), operation, argument);
}
int sectorSize(sqlite3_file* file) {
    return of(file)->real()->pMethods->xSectorSize(of(file)->real());
}
int deviceCharacteristics(sqlite3_file* file) {
    return of(file)->real()->pMethods->xDeviceCharacteristics(of(file)->real());
}
int shmMap(sqlite3_file* file, int region, int size, int extend, void volatile** memory) {
    return of(file)->real()->pMethods->xShmMap(of(file)->real(), region, size, extend, memory);
}
int shmLock(sqlite3_file* file, int offset, int count, int flags) {
    return of(file)->real()->pMethods->xShmLock(of(file)->real(), offset, count, flags);
}
void shmBarrier(sqlite3_file* file) {
    of(file)->real()->pMethods->xShmBarrier(of(file)->real());
}
int shmUnmap(sqlite3_file* file, int remove) {
    return of(file)->real()->pMethods->xShmUnmap(of(file)->real(), remove);
}
int fetch(sqlite3_file* file, sqlite3_int64 offset, int amount, void** pages) {
    return of(file)->real()->pMethods->xFetch(of(file)->real(), offset, amount, pages);
}
int unfetch(sqlite3_file* file, sqlite3_int64 offset, void* pages) {
    return of(file)->real()->pMethods->xUnfetch(of(file)->real(), offset, pages);
}

// The leading 3 is the interface version, which tells SQLite that the shared-memory and fetch
// entries are present. The entries are positional and must keep the order of sqlite3_io_methods.
const sqlite3_io_methods methods = {3,
                                    close,
                                    read,
                                    write,
                                    truncate,
                                    sync,
                                    fileSize,
                                    lock,
                                    unlock,
                                    checkReservedLock,
                                    fileControl,
                                    sectorSize,
                                    deviceCharacteristics,
                                    shmMap,
                                    shmLock,
                                    shmBarrier,
                                    shmUnmap,
                                    fetch,
                                    unfetch};

int open(sqlite3_vfs*, sqlite3_filename name, sqlite3_file* file, int flags, int* outFlags) {
    KillingFile* killing = of(file);
    // SQLite calls xClose after an open, even a failed one, whenever pMethods is set. Clearing it
    // first means that a file the system never set up is not closed through the wrapper.
    killing->base.pMethods = nullptr;
    const int code = systemVfs->xOpen(systemVfs, name, killing->real(), flags, outFlags);
    // The test is on the system's pMethods rather than on the code: a failed open that still set
    // them needs its close, so the wrapper is completed and the error code returned with it.
    if (killing->real()->pMethods == nullptr) return code;
    // SQLite passes a null name for a temporary file, which the rule then sees as an empty path.
    killing->path = new std::string(name ? name : "");
    killing->flags = flags;
    killing->base.pMethods = &methods;
    return code;
}

}  // namespace

void killAtFileOperation(std::function<bool(const FileOperation&)> killsNow) {
    killRule = std::move(killsNow);
    // The layer is registered once; a later call only replaces the rule, which then also applies
    // to files already open. Looking up the default again would find this layer itself and make
    // open call itself.
    if (systemVfs) return;
    systemVfs = sqlite3_vfs_find(nullptr);
    killingVfs = *systemVfs;
    killingVfs.zName = "quorvane-killing";
    killingVfs.szOsFile = static_cast<int>(sizeof(KillingFile)) + systemVfs->szOsFile;
    killingVfs.xOpen = open;
    sqlite3_vfs_register(&killingVfs, 1);
}

}  // namespace test_support
