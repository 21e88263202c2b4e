#include "support/child_process.h"

#include <sys/wait.h>
#include <unistd.h>

namespace test_support {

std::string ChildOutcome::ending() const {
    if (WIFEXITED(status)) return "exited " + std::to_string(WEXITSTATUS(status));
    if (WIFSIGNALED(status)) return "killed by signal " + std::to_string(WTERMSIG(status));
    return "ended with status " + std::to_string(status);
}

ChildOutcome runInChild(const std::function<std::string()>& work) {
    ChildOutcome outcome;
    int channel[2];
    if (pipe(channel) != 0) return {"pipe failed", -1};
    const pid_t child = fork();
    if (child < 0) {
        close(channel[0]);
        close(channel[1]);
        return {"fork failed", -1};
    }
    if (child == 0) {
        close(channel[0]);
        const std::string result = work();
        const ssize_t written = write(channel[1], result.data(), result.size());
        _exit(written == static_cast<ssize_t>(result.size()) ? 0 : 1);
    }
    close(channel[1]);
    char buffer[4096];
    for (ssize_t count; (count = read(channel[0], buffer, sizeof buffer)) > 0;)
        outcome.output.append(buffer, static_cast<std::size_t>(count));
    close(channel[0]);
    waitpid(child, &outcome.status, 0);
    return outcome;
}

}  // namespace test_support
