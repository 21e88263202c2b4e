#pragma once

// A stand-in for the test server on a Unix socket of its own that passes every byte through, so
// that a test can take the server away from one driver and bring it back without stopping the
// server that the other tests share, also at the very moment a commit is sent.

#include <atomic>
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

    // How many times the clients have waited for the server so far: each simple query and each
    // sync of the extended protocol (which ends one statement, or a pipeline of several) that
    // passed. A client's call has been counted by the time it returns.
    long roundTrips() const { return roundTrips_.load(); }

private:
    // Reads what a client sends, message by message, counting its round trips.
    class ClientMessages {
    public:
        // Reads `size` more bytes of the stream; gives the round trips that began in them.
        long read(const char* data, std::size_t size);

    private:
        bool started_ = false;     // past the startup message: each message opens with its type
        std::string header_;       // the type and length of the next message, as read so far
        std::size_t skipped_ = 0;  // what is left of the body of the message being passed
    };
    struct Link {
        int client;
        int server;
        ClientMessages sent;  // by the client
    };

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
    std::vector<Link> links_;
    std::mutex mutex_;
    std::condition_variable done_;
    Command command_ = Command::None;
    PendingCut requestedCut_{CommitCut::Delivered, false};  // passed with CutAtCommit
    std::optional<PendingCut> cut_;                         // the proxy thread's own
    std::atomic<long> roundTrips_{0};
    std::thread thread_;
};

}  // namespace test_store
