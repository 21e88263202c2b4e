/*
 * Looks up a program file, starts it with posix_spawn and turns its failures into ArchiveError.
 * The constructor gives the child a pipe or /dev/null for its output and an unlinked temporary
 * file for its errors; read() takes from the pipe, and finish() drains it, collects the exit
 * status and quotes the error file. finish() is meant to be called once, after the last read()
 * whose bytes matter. A run dropped before finish() is terminated and reaped by the destructor,
 * with child_ and output_ at -1 marking what is already done.
 */
#include "backup/server_tools.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <sstream>

#include "backup/archive.h"

extern char** environ;

namespace backup {
namespace {

namespace fs = std::filesystem;

// The most of a program's standard error that a message quotes.
constexpr std::size_t kQuotedErrors = 4096;

// The regular file test matters because a directory also passes X_OK, which for a directory means
// it may be searched.
bool isExecutable(const fs::path& path) {
    struct stat status {};
    return ::stat(path.c_str(), &status) == 0 && S_ISREG(status.st_mode) &&
           ::access(path.c_str(), X_OK) == 0;
}

// The text a program wrote on its standard error, its lines joined, at most kQuotedErrors bytes.
std::string errorsIn(int descriptor) {
    std::string text;
    // The child wrote through a duplicate of this descriptor, which shares its file offset, so
    // reading has to go back to the start first.
    if (::lseek(descriptor, 0, SEEK_SET) != 0) return text;
    char chunk[1024];
    for (ssize_t got;
         text.size() < kQuotedErrors && (got = ::read(descriptor, chunk, sizeof chunk)) > 0;)
        text.append(chunk, static_cast<std::size_t>(got));
    // A short read can make the last chunk overshoot: 4000 bytes held plus 1024 more are cut from
    // 5024 to 4096.
    text.resize(std::min(text.size(), kQuotedErrors));
    for (char& character : text)
        if (character == '\n') character = ' ';
    while (!text.empty() && text.back() == ' ') text.pop_back();
    return text;
}

}  // namespace

std::string findServerTool(const std::string& name, const engine::AliasConfig& alias) {
    // A configured directory is final: when the program is not there, the PATH is not tried, so a
    // wrong pg_bin is reported instead of another installation being run.
    if (!alias.postgresTools.empty()) {
        const fs::path path = fs::path(alias.postgresTools) / name;
        if (isExecutable(path)) return path.string();
        throw ArchiveError(name + " não encontrado em " + alias.postgresTools +
                           " (pg_bin do alias \"" + alias.name + "\" em " +
                           engine::aliasConfigPath() + ")");
    }
    // An unset PATH counts as an empty one, since building a string from a null pointer is
    // undefined.
    const char* variable = std::getenv("PATH");
    std::istringstream directories(variable ? variable : "");
    for (std::string directory; std::getline(directories, directory, ':');) {
        // A relative entry would run whatever the current directory holds.
        if (directory.empty() || directory.front() != '/') continue;
        const fs::path path = fs::path(directory) / name;
        if (isExecutable(path)) return path.string();
    }
    throw ArchiveError(name +
                       " não encontrado no PATH: instale o pacote postgresql-client, ou diga em "
                       "aliases.ini onde ele está (pg_bin = DIRETÓRIO na seção do alias \"" +
                       alias.name + "\")");
}

ServerToolRun::ServerToolRun(const std::string& program, const std::vector<std::string>& arguments,
                             const std::vector<std::pair<std::string, std::string>>& variables,
                             Output output)
    : name_(fs::path(program).filename().string()) {
    // 1. The standard error into a file of its own, gone from the directory at once.
    std::string errorsPath = (fs::temp_directory_path() / "quorvane-tool-XXXXXX").string();
    // mkostemp writes the chosen name over the X's, so it needs the string's own buffer, and
    // unlink then uses that changed name.
    errors_ = ::mkostemp(errorsPath.data(), O_CLOEXEC);
    if (errors_ < 0)
        throw ArchiveError("Não foi possível executar " + name_ + ": " + std::strerror(errno));
    ::unlink(errorsPath.c_str());
    int pipeEnds[2] = {-1, -1};
    if (output == Read && ::pipe2(pipeEnds, O_CLOEXEC) != 0)
        throw ArchiveError("Não foi possível executar " + name_ + ": " + std::strerror(errno));
    // Stays -1 when the output is discarded, which makes read() return false at once.
    output_ = pipeEnds[0];

    // 2. The environment: the caller's, with the variables put in.
    std::vector<std::string> environment;
    // An inherited entry whose key is in `variables` is left out, so that the program finds one
    // value for it and not two.
    for (char** entry = environ; *entry; ++entry) {
        const std::string text = *entry;
        const std::string key = text.substr(0, text.find('='));
        bool replaced = false;
        for (const auto& [name, value] : variables) replaced = replaced || name == key;
        if (!replaced) environment.push_back(text);
    }
    for (const auto& [name, value] : variables) environment.push_back(name + "=" + value);
    std::vector<char*> environmentPointers;
    // Pointers are taken only once the vector is complete, because a later push_back could move
    // the strings and leave them dangling. The same holds for `words` below.
    for (std::string& text : environment) environmentPointers.push_back(text.data());
    environmentPointers.push_back(nullptr);
    // By convention the first argument is the program itself; the caller's arguments follow it.
    std::vector<std::string> words{program};
    words.insert(words.end(), arguments.begin(), arguments.end());
    std::vector<char*> argumentPointers;
    for (std::string& word : words) argumentPointers.push_back(word.data());
    argumentPointers.push_back(nullptr);

    // 3. Started by its path, no shell between.
    posix_spawn_file_actions_t actions;
    // The pipe and the error file are close-on-exec, but the copies made by dup2 are not, so the
    // child keeps them only as its descriptors 1 and 2.
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    if (output == Read)
        posix_spawn_file_actions_adddup2(&actions, pipeEnds[1], STDOUT_FILENO);
    else
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, errors_, STDERR_FILENO);
    const int started = posix_spawn(&child_, program.c_str(), &actions, nullptr,
                                    argumentPointers.data(), environmentPointers.data());
    posix_spawn_file_actions_destroy(&actions);
    // The parent must give up its own write end, or read() would never see the end of the output,
    // even after the child exits.
    if (pipeEnds[1] >= 0) ::close(pipeEnds[1]);
    // posix_spawn returns the error number rather than setting errno. The destructor does not run
    // for a constructor that throws, so the descriptors are closed by hand here.
    if (started != 0) {
        child_ = -1;
        if (output_ >= 0) ::close(output_);
        ::close(errors_);
        throw ArchiveError("Não foi possível executar " + program + ": " + std::strerror(started));
    }
}

ServerToolRun::~ServerToolRun() {
    if (output_ >= 0) ::close(output_);
    // The test also keeps -1 away from kill, where it would mean every process the caller may
    // signal.
    if (child_ > 0) {
        ::kill(child_, SIGTERM);
        int status = 0;
        while (::waitpid(child_, &status, 0) < 0 && errno == EINTR) {
        }
    }
    if (errors_ >= 0) ::close(errors_);
}

// Appends at most 64 KiB a call and keeps what `bytes` already held. Once it has returned false,
// output_ is -1 and later calls return false too.
bool ServerToolRun::read(std::string& bytes) {
    if (output_ < 0) return false;
    char chunk[64 * 1024];
    for (;;) {
        const ssize_t got = ::read(output_, chunk, sizeof chunk);
        if (got > 0) {
            bytes.append(chunk, static_cast<std::size_t>(got));
            return true;
        }
        if (got < 0 && errno == EINTR) continue;
        ::close(output_);
        output_ = -1;
        return false;
    }
}

void ServerToolRun::finish(const std::string& what) {
    // Drained before waiting: a child blocked on a full pipe would never exit. Its errors go to a
    // file, which cannot block it in this way.
    std::string rest;
    while (read(rest)) rest.clear();
    int status = 0;
    while (::waitpid(child_, &status, 0) < 0 && errno == EINTR) {
    }
    // Cleared before any return or throw, because the process number is free for reuse once reaped
    // and the destructor would otherwise signal it.
    child_ = -1;
    if (WIFEXITED(status) && WEXITSTATUS(status) == 0) return;
    const std::string said = errorsIn(errors_);
    throw ArchiveError(what + ": " + name_ +
                       (WIFEXITED(status)
                            ? " terminou com erro " + std::to_string(WEXITSTATUS(status))
                            : std::string(" foi interrompido")) +
                       (said.empty() ? "" : " (" + said + ")"));
}

}  // namespace backup
