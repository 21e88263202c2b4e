#pragma once

// The server's own programs that back up and restore a PostgreSQL alias (pg_dump, pg_restore):
// found where the alias says or on the PATH, and run without a shell.

#include <sys/types.h>

#include <string>
#include <utility>
#include <vector>

#include "engine/alias.h"

namespace backup {

// The path of the server's program `name`: in the directory the alias's pg_bin names, otherwise
// the first on the PATH. Throws ArchiveError saying where it looked and what to install.
std::string findServerTool(const std::string& name, const engine::AliasConfig& alias);

// A server program running: started without a shell, with its arguments as given and the
// caller's environment with `variables` put in, its standard input empty and its standard error
// kept for the message of a failure.
class ServerToolRun {
public:
    enum Output {
        Discarded,
        Read,  // taken a piece at a time with read()
    };

    // Starts the program; throws ArchiveError when it cannot be started.
    ServerToolRun(const std::string& program, const std::vector<std::string>& arguments,
                  const std::vector<std::pair<std::string, std::string>>& variables, Output output);
    // Stops the program if it still runs, and waits for it.
    ~ServerToolRun();
    ServerToolRun(const ServerToolRun&) = delete;
    ServerToolRun& operator=(const ServerToolRun&) = delete;

    // Appends what the program wrote next on its standard output; false once it closed it.
    bool read(std::string& bytes);
    // Waits for the program's end, what it still writes discarded. Throws ArchiveError with
    // `what` and the program's own words when it failed.
    void finish(const std::string& what);

private:
    std::string name_;
    pid_t child_ = -1;
    int output_ = -1;  // read end of the standard output's pipe
    int errors_ = -1;  // the standard error's file, already unlinked
};

}  // namespace backup
