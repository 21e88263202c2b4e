#pragma once

// A stand-in for the test server on a Unix socket of its own that passes every byte through, so
// that a test can take the server away from one driver and bring it back without stopping the
// server that the other tests share, also at the very moment a commit is sent.

#include <condition_variable>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace test_store {

class ServerProxy {
public:
    // Listens at once, in a temporary directory, for connections to pass to the test server.
    ServerProxy();
    // Closes every connection and removes the directory.
    ~ServerProxy();
    ServerProxy(const ServerProxy&) = delete;
    ServerProxy& operator=(const ServerProxy&) = delete;

    // The test server's connection string with this proxy as its host.
    std::string conninfo() const;
    // The directory that the connection string names as the host.
    const std::string& directory() const { return directory_; }

    // The server seems gone: every connection through the proxy is closed and new ones are
    // refused. Returns once that is so.
    void takeAway();
    // The server seems back: new connections pass again. Returns once they do.
    void bringBack();

    // What becomes of the next COMMIT that a client sends (as libpq sends one alone).
    enum class CommitCut {
        Delivered,  // the server gets it, then the connections are cut: it commits unanswered
        Lost,       // the connections are cut before the server gets it: it rolls back
    };
    // At the next COMMIT, cuts every connection as `cut` says; with `stayAway` the server then
    // seems gone until bringBack, else it takes new connections at once. Returns at once.
    void cutAtNextCommit(CommitCut cut, bool stayAway);

private:
    enum class Command { None, TakeAway, BringBack, Stop, CutAtCommit };
    struct PendingCut {
        CommitCut cut;
        bool stayAway;
    };

    void run();
    void listen();
    void closeAll();
    void closeLinks();
    void send(Command command);

    std::string directory_;
    std::string listenPath_;
    std::string serverPath_;
    int listener_ = -1;
    int wake_[2] = {-1, -1};
    std::vector<std::pair<int, int>> links_;  // client socket, server socket
    std::mutex mutex_;
    std::condition_variable done_;
    Command command_ = Command::None;
    PendingCut requestedCut_{CommitCut::Delivered, false};  // passed with CutAtCommit
    std::optional<PendingCut> cut_;                         // the proxy thread's own
    std::thread thread_;
};

}  // namespace test_store
