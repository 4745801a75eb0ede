#include "sim/replay.h"

#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>

#include "rows/record_reader.h"

namespace ondalis::sim {

namespace {

using Clock = std::chrono::steady_clock;

// Waits for input from the panel until `until`, reading it away so its writes never stall.
// Returns the packet-mode status bytes seen (0 when none), or -1 when the line is gone.
int drainUntil(int fd, Clock::time_point until, bool packet,
               const volatile std::sig_atomic_t& stop) {
    int status = 0;
    while (!stop) {
        const auto left = until - Clock::now();
        if (left <= Clock::duration::zero()) break;
        const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(left).count();
        const timespec wait{static_cast<time_t>(ns / 1000000000),
                            static_cast<long>(ns % 1000000000)};
        pollfd p{fd, POLLIN, 0};
        const int n = ppoll(&p, 1, &wait, nullptr);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        std::uint8_t buf[256];
        const ssize_t got = read(fd, buf, sizeof buf);
        if (got == 0 || (got < 0 && errno != EAGAIN && errno != EINTR)) return -1;
        // In packet mode a read brings either data after a zero byte, or status bits alone.
        if (packet && got > 0 && buf[0] != TIOCPKT_DATA) status |= buf[0];
    }
    return status;
}

bool writeAll(int fd, const std::vector<std::uint8_t>& bytes,
              const volatile std::sig_atomic_t& stop) {
    for (std::size_t done = 0; done < bytes.size() && !stop;) {
        const ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
        if (n > 0) {
            done += static_cast<std::size_t>(n);
            continue;
        }
        if (n < 0 && errno != EAGAIN && errno != EINTR) return false;
        pollfd p{fd, POLLOUT, 0};
        poll(&p, 1, 100);
    }
    return true;
}

}  // namespace

bool loadReplay(const std::string& path, Replay& replay, std::string& error) {
    std::vector<RecordRow> rows;
    if (!readRecord(path, rows, error)) return false;
    for (RecordRow& r : rows)
        if (r.received) replay.rows.push_back(std::move(r));
    if (replay.rows.empty()) {
        error = "no received rows in it";
        return false;
    }
    return true;
}

int playReplay(int fd, int slave, const Replay& replay, bool verbose,
               const volatile std::sig_atomic_t& stop) {
    const bool packet = slave >= 0;
    if (packet) {
        int on = 1;
        ioctl(fd, TIOCPKT, &on);
        std::printf("ondalis-sim: replaying %zu rows once the panel opens the port\n",
                    replay.rows.size());
        for (;;) {
            const int status =
                drainUntil(fd, Clock::now() + std::chrono::milliseconds(500), true, stop);
            if (stop) return 0;
            if (status < 0) return 1;
            if (status & TIOCPKT_FLUSHREAD) break;
        }
    }
    const auto start = Clock::now();
    const double first = replay.rows.front().time;
    for (const RecordRow& row : replay.rows) {
        const auto due =
            start + std::chrono::duration_cast<Clock::duration>(
                        std::chrono::duration<double>((row.time - first) / replay.speed));
        if (drainUntil(fd, due, packet, stop) < 0) return 1;
        if (stop) return 0;
        if (!writeAll(fd, row.bytes, stop)) return 1;
        if (verbose)
            std::printf("%.3f %s %s\n", std::chrono::duration<double>(Clock::now() - start).count(),
                        row.kind.c_str(), row.shown.c_str());
    }
    // Closing the line now would throw away what the panel has not read yet.
    if (packet) {
        // A panel that stops reading for two seconds is not waited for any longer.
        int before = -1;
        auto progress = Clock::now();
        for (int waiting = 1; waiting > 0 && !stop;) {
            if (ioctl(slave, FIONREAD, &waiting) != 0) break;
            if (waiting != before) progress = Clock::now();
            before = waiting;
            if (Clock::now() - progress > std::chrono::seconds(2)) break;
            if (drainUntil(fd, Clock::now() + std::chrono::milliseconds(20), true, stop) < 0) break;
        }
    } else {
        tcdrain(fd);
    }
    std::printf("ondalis-sim: replay done\n");
    return 0;
}

}  // namespace ondalis::sim
