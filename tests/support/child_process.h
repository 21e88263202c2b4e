#pragma once

// Work done in a forked child process, for what would change or end the test process itself:
// another user, a resource limit, a fatal signal.

#include <sys/types.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace test_support {

struct ChildOutcome {
    std::string output;  // what the work returned
    int status = 0;      // as waitpid gave it
    // How the child ended: "exited 0", "exited 3", "killed by signal 25".
    std::string ending() const;
};

// Work running in a forked child beside the test until wait(). The child leaves without running
// destructors, so the parent's fixtures stay whole.
class ForkedChild {
public:
    explicit ForkedChild(const std::function<std::string()>& work);
    // Waits for the child to end; returns what the work returned and how the child ended.
    ChildOutcome wait();
    ~ForkedChild();
    ForkedChild(const ForkedChild&) = delete;
    ForkedChild& operator=(const ForkedChild&) = delete;

private:
    int child_ = -1;
    int pipe_ = -1;
};

// Runs `work` in a forked child and waits for it; returns what the work returned and how the
// child ended.
ChildOutcome runInChild(const std::function<std::string()>& work);

// As runInChild, with the child ended by SIGALRM when the work has not returned after a minute,
// far longer than any machine needs: work that would wait forever fails its test instead of
// holding the run up.
ChildOutcome runInChildGuarded(const std::function<std::string()>& work);

// The user that a test run as root becomes to meet permission bits, which do not stop root.
inline constexpr uid_t kUnprivilegedUser = 65534;

// Runs `work` here when this process is not root; as root, hands `owned` to the unprivileged
// user and runs `work` in a forked child as that user. Returns what the work returned; empty
// when root here cannot become that user.
std::optional<std::string> runWithoutPrivileges(const std::function<std::string()>& work,
                                                const std::vector<std::string>& owned);

}  // namespace test_support
