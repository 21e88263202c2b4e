#pragma once

// Runs a program of the build as a script runs it: its exit status and what it printed.

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace test_support {

struct ProgramRun {
    int exitCode = -1;  // -1 when it did not end by itself, or not within two minutes
    std::string standardOutput;
    std::string standardError;
};

// Runs `program` with `arguments`, the environment with `settings` put in, its output into files
// of a scratch directory that is removed afterwards.
inline ProgramRun runProgram(const std::string& program, const std::vector<std::string>& arguments,
                             const std::map<std::string, std::string>& settings = {}) {
    std::string scratch = (std::filesystem::temp_directory_path() / "quorvane-run-XXXXXX").string();
    if (!mkdtemp(scratch.data())) return {};
    const std::string outputPath = scratch + "/out";
    const std::string errorPath = scratch + "/err";

    std::vector<std::string> environment;
    for (char** entry = environ; *entry; ++entry) {
        const std::string text = *entry;
        if (!settings.count(text.substr(0, text.find('=')))) environment.push_back(text);
    }
    for (const auto& [name, value] : settings) environment.push_back(name + "=" + value);
    std::vector<char*> environmentPointers;
    for (std::string& text : environment) environmentPointers.push_back(text.data());
    environmentPointers.push_back(nullptr);
    std::vector<std::string> words{program};
    words.insert(words.end(), arguments.begin(), arguments.end());
    std::vector<char*> argumentPointers;
    for (std::string& word : words) argumentPointers.push_back(word.data());
    argumentPointers.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, outputPath.c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, errorPath.c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0600);
    pid_t child = -1;
    ProgramRun run;
    if (posix_spawn(&child, program.c_str(), &actions, nullptr, argumentPointers.data(),
                    environmentPointers.data()) == 0) {
        // A program that has not ended after two minutes, far longer than any run of a test
        // needs, is ended: its test then fails instead of waiting forever.
        std::mutex mutex;
        std::condition_variable ended;
        bool done = false;
        std::thread watchdog([&] {
            std::unique_lock lock(mutex);
            if (!ended.wait_for(lock, std::chrono::minutes(2), [&] { return done; }))
                ::kill(child, SIGKILL);
        });
        int status = 0;
        waitpid(child, &status, 0);
        {
            std::lock_guard lock(mutex);
            done = true;
        }
        ended.notify_all();
        watchdog.join();
        if (WIFEXITED(status)) run.exitCode = WEXITSTATUS(status);
    }
    posix_spawn_file_actions_destroy(&actions);
    const auto read = [](const std::string& path) {
        std::ifstream input(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(input), {});
    };
    run.standardOutput = read(outputPath);
    run.standardError = read(errorPath);
    std::error_code ignored;
    std::filesystem::remove_all(scratch, ignored);
    return run;
}

}  // namespace test_support
