/*
 * Runs a piece of work in a forked child and brings its string result back through a pipe,
 * together with the raw wait status. The constructor forks and the child writes its result and
 * exits, while the parent keeps the read end until wait() drains it and reaps the child. The other
 * functions build on that one-shot run, adding a time limit or a change of user.
 */
#include "support/child_process.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <stdexcept>

namespace test_support {

std::string ChildOutcome::ending() const {
    if (WIFEXITED(status)) return "exited " + std::to_string(WEXITSTATUS(status));
    if (WIFSIGNALED(status)) return "killed by signal " + std::to_string(WTERMSIG(status));
    return "ended with status " + std::to_string(status);
}

ForkedChild::ForkedChild(const std::function<std::string()>& work) {
    int channel[2];
    if (pipe(channel) != 0) throw std::runtime_error("pipe failed");
    child_ = fork();
    if (child_ < 0) {
        close(channel[0]);
        close(channel[1]);
        throw std::runtime_error("fork failed");
    }
    if (child_ == 0) {
        close(channel[0]);
        const std::string result = work();
        const ssize_t written = write(channel[1], result.data(), result.size());
        // _exit skips destructors and atexit handlers copied from the parent; a short write shows
        // as exit code 1.
        _exit(written == static_cast<ssize_t>(result.size()) ? 0 : 1);
    }
    // While the parent held this write end open, the read loop in wait() would never see end of
    // file.
    close(channel[1]);
    pipe_ = channel[0];
}

ChildOutcome ForkedChild::wait() {
    ChildOutcome outcome;
    char buffer[4096];
    // Reading comes before waitpid, since a child whose result overfills the pipe blocks in write
    // until someone reads.
    for (ssize_t count; (count = read(pipe_, buffer, sizeof buffer)) > 0;)
        outcome.output.append(buffer, static_cast<std::size_t>(count));
    waitpid(child_, &outcome.status, 0);
    // Tells the destructor that the child is already reaped, so it doesn't signal a process id
    // that may be reused.
    child_ = -1;
    return outcome;
}

ForkedChild::~ForkedChild() {
    if (child_ > 0) {
        ::kill(child_, SIGKILL);
        waitpid(child_, nullptr, 0);
    }
    close(pipe_);
}

ChildOutcome runInChild(const std::function<std::string()>& work) {
    try {
        return ForkedChild(work).wait();
    } catch (const std::runtime_error& error) {
        return {error.what(), -1};
    }
}

ChildOutcome runInChildGuarded(const std::function<std::string()>& work) {
    return runInChild([&] {
        ::alarm(60);
        return work();
    });
}

std::optional<std::string> runWithoutPrivileges(const std::function<std::string()>& work,
                                                const std::vector<std::string>& owned) {
    if (geteuid() != 0) return work();
    for (const std::string& path : owned)
        if (chown(path.c_str(), kUnprivilegedUser, kUnprivilegedUser) != 0) return std::nullopt;
    // The marker cannot be mistaken for what a work returns: it holds a zero byte.
    const std::string cannotDrop("\0cannot drop privileges", 24);
    const ChildOutcome child = runInChild([&] {
        if (setgid(kUnprivilegedUser) == 0 && setuid(kUnprivilegedUser) == 0) return work();
        return cannotDrop;
    });
    if (child.output == cannotDrop) return std::nullopt;
    return child.output;
}

}  // namespace test_support
