#pragma once

// Work done in a forked child process, for what would change or end the test process itself:
// another user, a resource limit, a fatal signal.

#include <functional>
#include <string>

namespace test_support {

struct ChildOutcome {
    std::string output;  // what the work returned
    int status = 0;      // as waitpid gave it
    // How the child ended: "exited 0", "exited 3", "killed by signal 25".
    std::string ending() const;
};

// Runs `work` in a forked child and waits for it; returns what the work returned and how the
// child ended. The child leaves without running destructors, so the parent's fixtures stay whole.
ChildOutcome runInChild(const std::function<std::string()>& work);

}  // namespace test_support
