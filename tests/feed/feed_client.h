#pragma once

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <string>

namespace ondalis::test {

// A reader of a feed on a real socket, read without blocking so the event loop that serves
// it can run in the same thread (or a panel in another process can be waited for).
struct FeedClient {
    int fd = -1;
    std::string got;
    bool ended = false;  // the other side closed

    explicit FeedClient(const std::string& path) {
        fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un addr{};
        addr.sun_family = AF_UNIX;
        std::strncpy(addr.sun_path, path.c_str(), sizeof addr.sun_path - 1);
        if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
            ADD_FAILURE() << "connect " << path << ": " << std::strerror(errno);
            ::close(fd);
            fd = -1;
        }
    }
    ~FeedClient() { close(); }
    FeedClient(const FeedClient&) = delete;
    FeedClient& operator=(const FeedClient&) = delete;

    bool connected() const { return fd >= 0; }
    void close() {
        if (fd >= 0) ::close(fd);
        fd = -1;
    }
    // Takes what has arrived; returns `got`.
    const std::string& pump() {
        char buf[1 << 16];
        while (fd >= 0 && !ended) {
            const ssize_t n = ::recv(fd, buf, sizeof buf, MSG_DONTWAIT);
            if (n > 0)
                got.append(buf, std::size_t(n));
            else if (n == 0 || (errno != EAGAIN && errno != EINTR))
                ended = true;
            else if (errno == EAGAIN)
                break;
        }
        return got;
    }
    bool write(const std::string& text) {
        return ::send(fd, text.data(), text.size(), MSG_NOSIGNAL) == ssize_t(text.size());
    }
};

}  // namespace ondalis::test
