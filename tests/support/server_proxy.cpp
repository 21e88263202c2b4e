/*
 * Relays bytes between clients of a Unix socket and the PostgreSQL test server, with one server
 * connection for each client, on a thread that polls all the sockets. While that thread runs, it
 * alone touches the listener, the links and the armed cut. takeAway, bringBack and cutAtNextCommit
 * hand it a command through command_ and a byte in the wake pipe, then block until command_ is
 * None again, so what they asked is in force when they return. The destructor joins the thread
 * before it closes the sockets itself.
 */
#include "support/server_proxy.h"

#include <fcntl.h>
#include <libpq-fe.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <stdexcept>
#include <string_view>

#include "support/test_store.h"

namespace test_store {
namespace {

// The value of `keyword` in the test server's connection string; `fallback` when absent.
std::string serverOption(const char* keyword, const std::string& fallback) {
    std::string value = fallback;
    PQconninfoOption* options = PQconninfoParse(testServer().c_str(), nullptr);
    for (PQconninfoOption* option = options; option && option->keyword; ++option)
        if (std::strcmp(option->keyword, keyword) == 0 && option->val && *option->val)
            value = option->val;
    PQconninfoFree(options);
    return value;
}

sockaddr_un addressOf(const std::string& path) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // The terminating zero must fit too: with the 108 bytes of Linux, a path of 107 characters
    // passes and one of 108 throws.
    if (path.size() >= sizeof address.sun_path) throw std::runtime_error("socket path too long");
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    return address;
}

int connectTo(const std::string& path) {
    const int socket = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const sockaddr_un address = addressOf(path);
    if (::connect(socket, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        ::close(socket);
        return -1;
    }
    return socket;
}

// Writes all of `size` bytes; false when the other side is gone.
bool writeAll(int socket, const char* data, ssize_t size) {
    // send may take only part of the data, so the loop goes on from where it stopped; a size of 0
    // succeeds without sending. MSG_NOSIGNAL turns a vanished reader into an error return, where
    // SIGPIPE would end the test program.
    while (size > 0) {
        const ssize_t written = ::send(socket, data, static_cast<std::size_t>(size), MSG_NOSIGNAL);
        if (written <= 0) return false;
        data += written;
        size -= written;
    }
    return true;
}

}  // namespace

ServerProxy::ServerProxy() {
    const std::string host = serverOption("host", "");
    if (host.empty() || host[0] != '/')
        throw std::runtime_error("the test server is not on a Unix socket: no proxy for it");
    const std::string port = serverOption("port", "5432");
    // libpq finds a Unix socket by directory and port: host /run/pg with port 5433 means
    // /run/pg/.s.PGSQL.5433. The proxy's own socket takes the same port in its name, so conninfo
    // has to change only the host.
    serverPath_ = host + "/.s.PGSQL." + port;
    std::string pattern = "/tmp/quorvane-proxy-XXXXXX";
    if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
    directory_ = pattern;
    listenPath_ = directory_ + "/.s.PGSQL." + port;
    if (::pipe2(wake_, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
    listen();
    thread_ = std::thread([this] { run(); });
}

ServerProxy::~ServerProxy() {
    send(Command::Stop);
    thread_.join();
    closeAll();
    ::close(wake_[0]);
    ::close(wake_[1]);
    std::error_code ignored;
    std::filesystem::remove_all(directory_, ignored);
}

std::string ServerProxy::conninfo() const {
    // In a keyword=value string libpq lets a later host replace an earlier one, so testServer()
    // has to be in that form and not a URI.
    return testServer() + " host=" + directory_;
}

void ServerProxy::takeAway() {
    send(Command::TakeAway);
}

void ServerProxy::bringBack() {
    send(Command::BringBack);
}

void ServerProxy::cutAtNextCommit(CommitCut cut, bool stayAway) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        requestedCut_ = PendingCut{cut, stayAway};
    }
    send(Command::CutAtCommit);
}

void ServerProxy::send(Command command) {
    // The lock is held from setting command_ until wait releases it, so the proxy thread cannot
    // finish the command and notify before this thread is waiting.
    std::unique_lock<std::mutex> lock(mutex_);
    command_ = command;
    const char byte = 1;
    if (::write(wake_[1], &byte, 1) != 1) throw std::runtime_error("cannot wake the proxy");
    done_.wait(lock, [this] { return command_ == Command::None; });
}

void ServerProxy::listen() {
    listener_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const sockaddr_un address = addressOf(listenPath_);
    ::unlink(listenPath_.c_str());
    if (::bind(listener_, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(listener_, 16) != 0)
        throw std::runtime_error("the proxy cannot listen on " + listenPath_);
}

void ServerProxy::closeAll() {
    // New connections are refused before the clients see theirs end, so that none that tries
    // again at once gets through.
    if (listener_ >= 0) {
        ::close(listener_);
        ::unlink(listenPath_.c_str());
        listener_ = -1;
    }
    closeLinks();
}

void ServerProxy::closeLinks() {
    for (const auto& [client, server] : links_) {
        ::close(client);
        ::close(server);
    }
    links_.clear();
}

void ServerProxy::run() {
    for (;;) {
        // Index 0 is the wake pipe, index 1 the listener when it is open, and then come two
        // entries for each link, client first. With the listener open, link 1 has its client at 4
        // and its server at 5. Sockets are found by these positions, so a change to links_ or
        // listener_ means building the list again.
        std::vector<pollfd> watched{{wake_[0], POLLIN, 0}};
        if (listener_ >= 0) watched.push_back({listener_, POLLIN, 0});
        for (const auto& [client, server] : links_) {
            watched.push_back({client, POLLIN, 0});
            watched.push_back({server, POLLIN, 0});
        }
        if (::poll(watched.data(), watched.size(), -1) < 0) continue;

        if (watched[0].revents) {
            char byte;
            if (::read(wake_[0], &byte, 1) != 1) continue;
            std::lock_guard<std::mutex> lock(mutex_);
            const Command command = command_;
            if (command == Command::TakeAway) closeAll();
            if (command == Command::BringBack && listener_ < 0) listen();
            if (command == Command::CutAtCommit) cut_ = requestedCut_;
            // Cleared only after the work is done, and for Stop before the return, because the
            // caller in send waits for exactly this.
            command_ = Command::None;
            done_.notify_all();
            if (command == Command::Stop) return;
            continue;
        }
        std::size_t next = 1;
        if (listener_ >= 0) {
            if (watched[next].revents & POLLIN) {
                const int client = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
                const int server = client >= 0 ? connectTo(serverPath_) : -1;
                if (server >= 0) {
                    links_.emplace_back(client, server);
                } else if (client >= 0) {
                    ::close(client);
                }
                continue;  // the links changed: watch them afresh
            }
            ++next;
        }
        char buffer[65536];
        bool cutNow = false;
        for (std::size_t link = 0; link < links_.size(); ++link) {
            const auto [client, server] = links_[link];
            bool broken = false;
            for (const auto& [from, to, at] : {std::tuple{client, server, next + 2 * link},
                                               std::tuple{server, client, next + 2 * link + 1}}) {
                if (!(watched[at].revents & (POLLIN | POLLHUP | POLLERR))) continue;
                ssize_t count = ::recv(from, buffer, sizeof buffer, 0);
                // The length 0x0b is 11: its own 4 bytes and the 7 of COMMIT with its zero; the
                // type byte makes 12. The literal is split because the C would be read as another
                // hex digit after \x0b, and its size is given because it holds zeros.
                if (count > 0 && cut_ && from == client) {
                    // The query message "COMMIT": its type, its length and its text.
                    static const std::string commit(
                        "Q\0\0\0\x0b"
                        "COMMIT\0",
                        12);
                    const std::string_view received(buffer, static_cast<std::size_t>(count));
                    if (const auto found = received.find(commit); found != received.npos) {
                        // What precedes the COMMIT is still passed on: found at offset 0, Lost
                        // forwards 0 bytes and Delivered 12. Anything after it in the buffer is
                        // dropped.
                        count = static_cast<ssize_t>(
                            found + (cut_->cut == CommitCut::Delivered ? commit.size() : 0));
                        cutNow = true;
                    }
                }
                if (count < 0 || (count == 0 && !cutNow) || !writeAll(to, buffer, count))
                    broken = true;
                if (cutNow) break;
            }
            if (cutNow) break;
            if (broken) {
                ::close(client);
                ::close(server);
                links_.erase(links_.begin() + static_cast<std::ptrdiff_t>(link));
                break;  // the links changed: watch them afresh
            }
        }
        if (cutNow) {
            if (cut_->stayAway)
                closeAll();
            else
                closeLinks();
            // A cut serves once: later COMMITs pass until another is armed.
            cut_.reset();
        }
    }
}

}  // namespace test_store
