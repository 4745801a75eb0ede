/*
 * Drives the master side of a raw pseudo-terminal for tests, with blocking writes and poll-bounded
 * reads. Its own slave descriptor stays open throughout, so the master sees no hang-up when the
 * code under test closes the port, and the input queue can be measured from outside. Reads take
 * what the slave side sent; the queue count covers the opposite direction, bytes written here and
 * not yet read there.
 */
#include "support/pty.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <stdexcept>
#include <thread>

namespace ondalis::test {

Pty::Pty() {
    char name[256] = {};
    int slave = -1;
    if (openpty(&master_, &slave, name, nullptr, nullptr) != 0)
        throw std::runtime_error("openpty failed");
    // Raw on both sides so no byte is translated or echoed.
    termios t{};
    tcgetattr(slave, &t);
    cfmakeraw(&t);
    tcsetattr(slave, TCSANOW, &t);
    slaveKeep_ = slave;
    slavePath_ = name;
}

Pty::~Pty() {
    if (slaveKeep_ >= 0) ::close(slaveKeep_);
    if (master_ >= 0) ::close(master_);
}

void Pty::write(const std::vector<std::uint8_t>& bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        // The kernel may accept only part of the buffer, so each round resumes after the bytes
        // already taken.
        const ssize_t n = ::write(master_, bytes.data() + done, bytes.size() - done);
        if (n < 0) throw std::runtime_error("write to pty master failed");
        done += static_cast<std::size_t>(n);
    }
}

std::vector<std::uint8_t> Pty::readAll(std::chrono::milliseconds quiet) {
    std::vector<std::uint8_t> out;
    for (;;) {
        pollfd p{master_, POLLIN, 0};
        // Each chunk restarts the full quiet period, so a peer that keeps sending keeps this loop
        // running.
        if (::poll(&p, 1, static_cast<int>(quiet.count())) <= 0 || !(p.revents & POLLIN)) break;
        std::uint8_t buf[256];
        const ssize_t n = ::read(master_, buf, sizeof buf);
        if (n <= 0) break;
        out.insert(out.end(), buf, buf + n);
    }
    return out;
}

std::vector<std::uint8_t> Pty::readN(std::size_t n, std::chrono::milliseconds limit) {
    std::vector<std::uint8_t> out;
    const auto end = std::chrono::steady_clock::now() + limit;
    while (out.size() < n) {
        // The deadline is fixed before the loop, so arriving bytes don't extend it.
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            end - std::chrono::steady_clock::now());
        if (left.count() <= 0) break;
        pollfd p{master_, POLLIN, 0};
        if (::poll(&p, 1, static_cast<int>(left.count())) <= 0 || !(p.revents & POLLIN)) break;
        std::uint8_t buf[256];
        // Capping the request leaves later bytes for the next read: for n = 300, at most 256 are
        // asked for first, then 44.
        const ssize_t got = ::read(master_, buf, std::min(sizeof buf, n - out.size()));
        if (got <= 0) break;
        out.insert(out.end(), buf, buf + got);
    }
    return out;
}

int Pty::queued() const {
    // Stays -1 if the ioctl fails, which matches no real count.
    int n = -1;
    ::ioctl(slaveKeep_, FIONREAD, &n);
    return n;
}

bool Pty::waitQueued(int n, std::chrono::milliseconds limit) const {
    const auto end = std::chrono::steady_clock::now() + limit;
    // Equality, not at least: with more than n bytes waiting, this holds on until a reader drains
    // the excess or time runs out.
    while (queued() != n) {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

void Pty::closeMaster() {
    if (master_ >= 0) {
        ::close(master_);
        // Keeps the destructor from closing the same number again, by then perhaps another file's.
        master_ = -1;
    }
}

}  // namespace ondalis::test
