#include "sim/replay.h"

#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>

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

// What the panel has not read yet. The kernel hands what is written to a pty on to the
// reader's queue in its own time, so a count taken just after a write may miss it; a poll that
// finds that queue empty first waits for the hand-over, and the count after it misses nothing.
int unreadBy(int slave) {
    pollfd p{slave, POLLIN, 0};
    poll(&p, 1, 0);
    int n = 0;
    return ioctl(slave, FIONREAD, &n) == 0 ? n : 0;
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
    std::size_t sent = 0;
    // Bytes the panel threw away unread by opening the port again: what lay in the queue when
    // last looked at before the flush.
    std::size_t flushed = 0;
    int queued = 0;
    for (const RecordRow& row : replay.rows) {
        const auto due =
            start + std::chrono::duration_cast<Clock::duration>(
                        std::chrono::duration<double>((row.time - first) / replay.speed));
        const int status = drainUntil(fd, due, packet, stop);
        if (status < 0) return 1;
        if (stop) return 0;
        if (status & TIOCPKT_FLUSHREAD) flushed += std::size_t(std::max(queued, 0));
        if (!writeAll(fd, row.bytes, stop)) return 1;
        sent += row.bytes.size();
        if (packet) queued = unreadBy(slave);
        if (verbose)
            std::printf("%.3f %s %s\n", std::chrono::duration<double>(Clock::now() - start).count(),
                        row.kind.c_str(), row.shown.c_str());
    }
    // Closing the line now would throw away what the panel has not read yet.
    int unread = 0;
    if (packet) {
        // A panel that stops reading for that long is not waited for any longer.
        constexpr auto kPatience = std::chrono::seconds(5);
        int before = -1;
        auto progress = Clock::now();
        while (!stop) {
            if ((unread = unreadBy(slave)) == 0) break;
            if (unread != before) progress = Clock::now();
            before = unread;
            if (Clock::now() - progress > kPatience) break;
            const int status =
                drainUntil(fd, Clock::now() + std::chrono::milliseconds(20), true, stop);
            if (status < 0) break;
            if (status & TIOCPKT_FLUSHREAD) {
                flushed += std::size_t(unread);
                before = -1;
            }
        }
        if (stop) return 0;
    } else {
        tcdrain(fd);
    }
    const std::size_t lost = flushed + std::size_t(std::max(unread, 0));
    if (lost > 0) {
        std::string why;
        if (unread > 0)
            why = std::to_string(unread) + " left unread when it stopped reading for 5 s";
        if (flushed > 0)
            why += (why.empty() ? "" : ", ") + std::to_string(flushed) +
                   " thrown away unread as it opened the port again";
        std::fprintf(
            stderr,
            "ondalis-sim: replay incomplete: the panel did not take %zu of %zu bytes (%s)\n", lost,
            sent, why.c_str());
        return 1;
    }
    std::printf("ondalis-sim: replay done\n");
    return 0;
}

}  // namespace ondalis::sim
