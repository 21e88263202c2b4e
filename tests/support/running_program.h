#pragma once

// A program of the build started with its standard input and output on pipes: what it writes is
// read as it writes, and lines can be sent to it.

#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

extern char** environ;

namespace test_support {

class RunningProgram {
public:
    // Starts `program` with `arguments`; throws when it cannot be started.
    RunningProgram(const std::string& program, std::vector<std::string> arguments) {
        int channel[2];
        int input[2];
        if (pipe(channel) != 0) throw std::runtime_error("pipe failed");
        if (pipe(input) != 0) {
            close(channel[0]);
            close(channel[1]);
            throw std::runtime_error("pipe failed");
        }
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, channel[1], STDOUT_FILENO);
        posix_spawn_file_actions_addclose(&actions, channel[0]);
        posix_spawn_file_actions_adddup2(&actions, input[0], STDIN_FILENO);
        posix_spawn_file_actions_addclose(&actions, input[1]);
        arguments.insert(arguments.begin(), program);
        std::vector<char*> words;
        for (std::string& argument : arguments) words.push_back(argument.data());
        words.push_back(nullptr);
        const int spawned =
            posix_spawn(&child_, program.c_str(), &actions, nullptr, words.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        close(channel[1]);
        close(input[0]);
        output_ = channel[0];
        input_ = input[1];
        if (spawned != 0) {
            child_ = -1;
            throw std::runtime_error("cannot start " + program);
        }
    }
    // Kills the program when it still runs.
    ~RunningProgram() {
        if (child_ > 0) stop(SIGKILL);
        close(output_);
        if (input_ >= 0) close(input_);
    }
    RunningProgram(const RunningProgram&) = delete;
    RunningProgram& operator=(const RunningProgram&) = delete;

    // Reads what the program writes until `done` holds for all it wrote; false when it ended
    // first or took far longer than any machine needs.
    bool readUntil(const std::function<bool(const std::string& output)>& done) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (!done(text_)) {
            if (std::chrono::steady_clock::now() > deadline || !readSome(200)) return false;
        }
        return true;
    }
    // Writes `line` and a line end to the program's standard input; false when it no longer
    // reads it.
    bool send(const std::string& line) {
        const std::string text = line + "\n";
        const sighandler_t previous = signal(SIGPIPE, SIG_IGN);
        const bool sent =
            write(input_, text.data(), text.size()) == static_cast<ssize_t>(text.size());
        signal(SIGPIPE, previous);
        return sent;
    }
    // Waits for the program to end by itself, reading what it writes; its exit status, -1 when a
    // signal ended it or when it took far longer than any machine needs (it is killed then).
    int wait() {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (readSome(200)) {
            if (std::chrono::steady_clock::now() > deadline) {
                stop(SIGKILL);
                return -1;
            }
        }
        int status = 0;
        waitpid(child_, &status, 0);
        child_ = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    // Sends `signal` and waits for the end, reading what is left; the exit status, -1 when a
    // signal ended it.
    int stop(int signal) {
        ::kill(child_, signal);
        int status = 0;
        waitpid(child_, &status, 0);
        child_ = -1;
        while (readSome(0)) {
        }
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    // The number after `word` in the last whole line that begins with it ("saved 12"); 0 when
    // there is none.
    long lastNumberAfter(const std::string& word) const {
        const auto end = text_.rfind('\n');
        if (end == std::string::npos) return 0;
        for (auto at = text_.rfind(word, end); at != std::string::npos;
             at = at ? text_.rfind(word, at - 1) : std::string::npos) {
            if (at == 0 || text_[at - 1] == '\n')
                return std::stol(text_.substr(at + word.size(), end - at - word.size()));
        }
        return 0;
    }
    const std::string& output() const { return text_; }

private:
    // Appends what the program wrote within `milliseconds`; false at the end of its output.
    bool readSome(int milliseconds) {
        pollfd waiting{output_, POLLIN, 0};
        if (poll(&waiting, 1, milliseconds) <= 0) return milliseconds > 0;
        char buffer[4096];
        const ssize_t count = read(output_, buffer, sizeof buffer);
        if (count <= 0) return false;
        text_.append(buffer, static_cast<std::size_t>(count));
        return true;
    }

    pid_t child_ = -1;
    int output_ = -1;
    int input_ = -1;
    std::string text_;
};

}  // namespace test_support
