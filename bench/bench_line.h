#pragma once

// What the whole-panel benchmarks share: the far end of the panel's line on a pseudo-terminal,
// a thread that plays the motor controller on it, the moving telemetry it sends, and the table
// the figures print in.
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

#include <QEventLoop>
#include <QTimer>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <functional>
#include <iterator>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "moving_telemetry.h"

namespace ondalis::bench {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

inline double seconds(Clock::duration d) {
    return std::chrono::duration<double>(d).count();
}

inline double millis(Clock::duration d) {
    return std::chrono::duration<double, std::milli>(d).count();
}

// utime + stime of a process or thread, from its /proc stat line, in seconds.
inline double cpuSeconds(const std::string& statPath) {
    std::ifstream in(statPath);
    std::string line;
    std::getline(in, line);
    std::istringstream fields(line.substr(line.rfind(')') + 2));
    std::vector<std::string> f{std::istream_iterator<std::string>(fields), {}};
    // f[0] is field 3 (state); utime and stime are fields 14 and 15.
    return (std::stod(f[11]) + std::stod(f[12])) / static_cast<double>(::sysconf(_SC_CLK_TCK));
}

inline void runEventLoopFor(Clock::duration d) {
    QEventLoop loop;
    QTimer::singleShot(std::chrono::duration_cast<std::chrono::milliseconds>(d), &loop,
                       &QEventLoop::quit);
    loop.exec();
}

// The far end of the line: a pseudo-terminal whose master this program writes.
class Line {
public:
    Line() {
        char name[256] = {};
        int slave = -1;
        if (::openpty(&master_, &slave, name, nullptr, nullptr) != 0)
            throw std::runtime_error("openpty");
        termios t{};
        ::tcgetattr(slave, &t);
        ::cfmakeraw(&t);
        ::tcsetattr(slave, TCSANOW, &t);
        ::close(slave);
        ::fcntl(master_, F_SETFL, ::fcntl(master_, F_GETFL) | O_NONBLOCK);
        path_ = name;
    }
    ~Line() { ::close(master_); }
    Line(const Line&) = delete;
    Line& operator=(const Line&) = delete;
    const std::string& path() const { return path_; }
    int master() const { return master_; }
    // Drops whatever the far end sent, so that its writes never stall.
    void drain() {
        std::uint8_t buf[256];
        while (::read(master_, buf, sizeof buf) > 0) {
        }
    }

    // Writes everything unless the deadline passes first (a full line blocks the sender).
    void write(const std::uint8_t* data, std::size_t n, Clock::time_point deadline) {
        while (n > 0 && Clock::now() < deadline) {
            const ssize_t w = ::write(master_, data, n);
            if (w > 0) {
                data += w;
                n -= static_cast<std::size_t>(w);
                continue;
            }
            pollfd p{master_, POLLOUT, 0};
            ::poll(&p, 1, 5);
        }
    }

private:
    int master_ = -1;
    std::string path_;
};

// A thread that plays the motor controller; its own CPU time is not the panel's.
class Sender {
public:
    explicit Sender(std::function<void(const std::atomic<bool>& stop)> body)
        : thread_([this, body] {
              tid_ = ::gettid();
              started_ = true;
              body(stop_);
          }) {
        while (!started_) std::this_thread::yield();
    }
    ~Sender() { stop(); }
    void stop() {
        stop_ = true;
        if (thread_.joinable()) thread_.join();
    }
    double cpu() const { return cpuSeconds("/proc/self/task/" + std::to_string(tid_) + "/stat"); }

private:
    std::atomic<bool> stop_{false};
    std::atomic<bool> started_{false};
    pid_t tid_ = 0;
    std::thread thread_;
};

// Moving telemetry at an even pace of bytesPerSecond, in whole frames, the same to every line.
inline void stream(const std::vector<Line*>& lines, double bytesPerSecond,
                   const std::atomic<bool>& stop) {
    const double framesPerSecond = bytesPerSecond / 5;
    MovingTelemetry source(framesPerSecond);
    const auto start = Clock::now();
    long sent = 0;
    while (!stop) {
        const long due = static_cast<long>(seconds(Clock::now() - start) * framesPerSecond);
        std::vector<std::uint8_t> bytes;
        for (; sent < due; ++sent) {
            const Frame f = source.next();
            bytes.insert(bytes.end(), f.begin(), f.end());
        }
        for (Line* line : lines) {
            line->write(bytes.data(), bytes.size(), Clock::now() + 50ms);
            line->drain();
        }
        std::this_thread::sleep_for(
            std::chrono::duration<double>(std::min(0.01, 1 / framesPerSecond)));
    }
}

inline void stream(Line& line, double bytesPerSecond, const std::atomic<bool>& stop) {
    stream(std::vector<Line*>{&line}, bytesPerSecond, stop);
}

inline double percentile(std::vector<double> v, double p) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, static_cast<std::size_t>(p * (v.size() - 1) + 0.5))];
}

// One figure against its target.
struct Row {
    std::string figure, measured, target;
    bool pass;
};

inline std::string fmt(const char* f, double v) {
    char buf[64];
    std::snprintf(buf, sizeof buf, f, v);
    return buf;
}

// The 95th percentile of times in ms, with the median and the longest.
inline std::string spread(const std::vector<double>& ms) {
    if (ms.empty()) return "n/a";
    return fmt("%.1f ms", percentile(ms, 0.95)) + fmt(" (p50 %.1f", percentile(ms, 0.5)) +
           fmt(", max %.1f)", percentile(ms, 1));
}

// The figures against their targets as a table; whether all were met.
inline bool printRows(const std::vector<Row>& rows) {
    bool all = true;
    std::printf("\n| figure | measured | target | result |\n|---|---|---|---|\n");
    for (const Row& r : rows) {
        std::printf("| %s | %s | %s | %s |\n", r.figure.c_str(), r.measured.c_str(),
                    r.target.c_str(), r.pass ? "pass" : "FAIL");
        all = all && r.pass;
    }
    return all;
}

}  // namespace ondalis::bench
