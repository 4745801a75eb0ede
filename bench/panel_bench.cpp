// Whole-panel figures: the real window (TForm1 with its POSIX port) in this process, offscreen,
// fed through a pseudo-terminal by a sender thread. Prints one table of figures against their
// targets; the exit status says whether all of them were met.
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/timerfd.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <QAction>
#include <QApplication>
#include <QEventLoop>
#include <QMouseEvent>
#include <QTimer>
#include <QWindow>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <mutex>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "app/application.h"
#include "app/form1.h"
#include "bench_line.h"
#include "feed/panel_feed.h"
#include "link/port_settings.h"
#include "link/posix_serial_port.h"
#include "rows/record_setup.h"
#include "rows/recorder.h"
#include "timing/display_clock.h"
#include "widgets/t_led_button.h"
#include "widgets/t_memo.h"

extern char** environ;

namespace ondalis {
namespace {

using namespace bench;

// A number from a /proc status file ("VmRSS:", "voluntary_ctxt_switches:").
double statusValue(const std::string& path, const char* key) {
    std::ifstream in(path);
    for (std::string line; std::getline(in, line);)
        if (line.rfind(key, 0) == 0) return std::stod(line.substr(std::string(key).size()));
    return 0;
}

// Times the panel's thread went to sleep and was woken again so far.
double mainThreadWakeUps() {
    return statusValue("/proc/self/task/" + std::to_string(::getpid()) + "/status",
                       "voluntary_ctxt_switches:");
}

// The CPU one empty wake-up of a thread costs on this machine, in microseconds: a thread that
// sleeps on a timer 300 times a second and does nothing else. The CPU figures are mostly
// wake-ups, and a virtual machine pays many times what bare metal does for each.
double emptyWakeUpMicros() {
    double us = 0;
    std::thread([&us] {
        const int fd = ::timerfd_create(CLOCK_MONOTONIC, TFD_CLOEXEC);
        const itimerspec every{{0, 3333333}, {0, 3333333}};
        ::timerfd_settime(fd, 0, &every, nullptr);
        auto cpu = [] {
            timespec t{};
            ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
            return t.tv_sec + t.tv_nsec / 1e9;
        };
        const double t0 = cpu();
        std::uint64_t expirations = 0;
        for (int i = 0; i < 300; ++i) {
            if (::read(fd, &expirations, sizeof expirations) < 0) break;
        }
        us = (cpu() - t0) * 1e6 / 300;
        ::close(fd);
    }).join();
    return us;
}

// The port the window gets: the real POSIX port, counting the bytes the cycle takes.
class CountingPort : public PosixSerialPort {
public:
    using PosixSerialPort::PosixSerialPort;
    bool ReadByteNow(std::uint8_t& byte) override {
        const bool got = PosixSerialPort::ReadByteNow(byte);
        taken += got;
        if (got && readTimes) readTimes->push_back(Clock::now());
        return got;
    }
    long taken = 0;
    std::vector<Clock::time_point>* readTimes = nullptr;
};

struct Panel {
    Line line;
    CountingPort* port = nullptr;
    DisplayClock clock;
    std::unique_ptr<LineListener> fileRecord;
    std::unique_ptr<Recorder> record;
    std::unique_ptr<TForm1> form;

    // `feed`: the line feeds it; `recorder`: and records the run with it.
    explicit Panel(LineListener* feed = nullptr, std::unique_ptr<Recorder> recorder = nullptr)
        : record(std::move(recorder)) {
        auto p = std::make_unique<CountingPort>(
            [this](const std::string& name) { return name == "Com1" ? line.path() : ""; });
        port = p.get();
        // ONDALIS_BENCH_RECORD=FILE: the same figures with the panel recording the run, as
        // `ondalis --record FILE` does (each process its own file).
        if (const char* file = std::getenv("ONDALIS_BENCH_RECORD")) {
            std::string why;
            fileRecord = recordAsAsked(QString("%1.%2").arg(file).arg(::getpid()), why);
            if (!fileRecord) {
                std::fprintf(stderr, "%s\n", why.c_str());
                std::exit(2);
            }
        }
        form = std::make_unique<TForm1>(std::move(p), clock);
        for (LineListener* l : {fileRecord.get(), static_cast<LineListener*>(record.get()), feed})
            if (l) form->line().listen(*l);
        form->show();
        while (!form->windowHandle() || !form->windowHandle()->isExposed())
            QApplication::processEvents(QEventLoop::WaitForMoreEvents);
        runEventLoopFor(200ms);
    }
};

// CPU of this process over the period, less what the sender (if any) used, in % of one core.
double cpuPercent(Clock::duration period, const Sender* sender = nullptr) {
    const double p0 = cpuSeconds("/proc/self/stat"), s0 = sender ? sender->cpu() : 0;
    const auto t0 = Clock::now();
    runEventLoopFor(period);
    const double p1 = cpuSeconds("/proc/self/stat"), s1 = sender ? sender->cpu() : 0;
    return 100 * ((p1 - p0) - (s1 - s0)) / seconds(Clock::now() - t0);
}

// Frames of varying commutation period one at a time, 40 to 90 ms apart; latency runs from the
// write of the frame's last byte to the first paint of Frequence after its text changed, that
// is, to the beat that draws it on screen (two frames within one beat share its paint).
std::vector<double> latenciesMs(Panel& panel, int frames) {
    std::vector<Clock::time_point> written(frames), shown;
    shown.reserve(frames);
    struct DrawnAfterChange : QObject {
        std::vector<Clock::time_point>* shown;
        int changed = 0;
        bool eventFilter(QObject*, QEvent* e) override {
            if (e->type() == QEvent::Paint) {
                for (; changed > 0; --changed) shown->push_back(Clock::now());
            }
            return false;
        }
    } drawn;
    drawn.shown = &shown;
    TMemo* memo = panel.form->ui().Frequence;
    memo->viewport()->installEventFilter(&drawn);
    const auto connection = QObject::connect(memo, &TMemo::textChanged, [&] { ++drawn.changed; });
    std::atomic<int> sent{0};
    Sender sender([&](const std::atomic<bool>& stop) {
        std::mt19937 rng(7);
        std::uniform_int_distribution<int> gapMs(40, 90);
        for (int i = 0; i < frames && !stop; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(gapMs(rng)));
            // Periods 150..349: neighbouring frequencies always differ in their first decimal.
            const Frame f = makeFrame16('P', 150 + (i * 37) % 200);
            panel.line.write(f.data(), f.size(), Clock::now() + 1s);
            written[i] = Clock::now();
            sent = i + 1;
        }
    });
    while (sent < frames) runEventLoopFor(100ms);
    runEventLoopFor(200ms);
    sender.stop();
    QObject::disconnect(connection);
    memo->viewport()->removeEventFilter(&drawn);
    std::vector<double> ms;
    for (std::size_t i = 0; i < shown.size() && i < written.size(); ++i)
        ms.push_back(std::chrono::duration<double, std::milli>(shown[i] - written[i]).count());
    if (shown.size() != written.size()) {
        std::fprintf(stderr, "latency: %zu frames written, %zu drawn\n", written.size(),
                     shown.size());
        return {};
    }
    return ms;
}

// Clicks on the voltage button at random moments against the beat, each followed by a click
// on the speed button that puts its LED out again; from the voltage press's arrival in the
// event queue to the first paint of the button that shows its LED lit.
std::vector<double> clickToLitMs(TForm1& form, int clicks) {
    TLedButton* button = form.ui().LedButton_T;
    struct DrawnLit : QObject {
        TLedButton* button;
        Clock::time_point pressed;
        bool waiting = false;
        std::vector<double> ms;
        bool eventFilter(QObject*, QEvent* e) override {
            if (e->type() == QEvent::Paint && waiting && button->ledOn()) {
                waiting = false;
                ms.push_back(
                    std::chrono::duration<double, std::milli>(Clock::now() - pressed).count());
            }
            return false;
        }
    } drawn;
    drawn.button = button;
    button->installEventFilter(&drawn);
    std::mt19937 rng(11);
    std::uniform_int_distribution<int> gapMs(60, 140);
    auto post = [&](TLedButton* b, QEvent::Type type) {
        const QPoint centre = b->rect().center();
        QCoreApplication::postEvent(
            b, new QMouseEvent(type, centre, b->mapToGlobal(centre), Qt::LeftButton,
                               type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton,
                               Qt::NoModifier));
    };
    for (int i = 0; i < clicks; ++i) {
        runEventLoopFor(std::chrono::milliseconds(gapMs(rng)));
        drawn.pressed = Clock::now();
        drawn.waiting = true;
        post(button, QEvent::MouseButtonPress);
        post(button, QEvent::MouseButtonRelease);
        runEventLoopFor(std::chrono::milliseconds(gapMs(rng)));
        post(form.ui().LedButton_V, QEvent::MouseButtonPress);
        post(form.ui().LedButton_V, QEvent::MouseButtonRelease);
    }
    runEventLoopFor(200ms);
    button->removeEventFilter(&drawn);
    if (drawn.ms.size() != std::size_t(clicks)) {
        std::fprintf(stderr, "clicks: %d pressed, %zu drawn lit\n", clicks, drawn.ms.size());
        return {};
    }
    return drawn.ms;
}

// Runs this program again with `args`; returns what it printed.
std::string runSelf(const std::vector<std::string>& args) {
    int fds[2];
    if (::pipe(fds) != 0) throw std::runtime_error("pipe");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
    posix_spawn_file_actions_addclose(&actions, fds[0]);
    std::vector<char*> argv{const_cast<char*>("/proc/self/exe")};
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    pid_t pid = 0;
    if (posix_spawn(&pid, "/proc/self/exe", &actions, nullptr, argv.data(), environ) != 0)
        throw std::runtime_error("posix_spawn");
    posix_spawn_file_actions_destroy(&actions);
    ::close(fds[1]);
    std::string out;
    char buf[256];
    for (ssize_t n; (n = ::read(fds[0], buf, sizeof buf)) > 0;) out.append(buf, n);
    ::close(fds[0]);
    ::waitpid(pid, nullptr, 0);
    return out;
}

long long nowNs() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now().time_since_epoch())
        .count();
}

// Child: as main() does, up to the first paint of the window; prints the clock then.
int startupChild(int argc, char** argv) {
    QApplication app(argc, argv);
    setUpApplication(app);
    DisplayClock clock;
    TForm1 form(std::make_unique<PosixSerialPort>(portResolver()), clock);
    struct FirstPaint : QObject {
        bool eventFilter(QObject*, QEvent* e) override {
            // The children paint in the same pass: note the time once it is over.
            if (e->type() == QEvent::Paint && !seen) {
                seen = true;
                QTimer::singleShot(0, [] {
                    std::printf("%lld\n", nowNs());
                    QApplication::quit();
                });
            }
            return false;
        }
        bool seen = false;
    } filter;
    form.installEventFilter(&filter);
    form.show();
    return app.exec();
}

// Child: a minute of moving telemetry at 300 B/s; prints the resident set in kB.
int rssChild(int argc, char** argv, int secondsToRun) {
    QApplication app(argc, argv);
    setUpApplication(app);
    Panel panel;
    panel.form->ui().COM11->trigger();
    Sender sender([&](const std::atomic<bool>& stop) { stream(panel.line, 300, stop); });
    runEventLoopFor(std::chrono::seconds(secondsToRun));
    std::printf("%.0f\n", statusValue("/proc/self/status", "VmRSS:"));
    return 0;
}

// Child: feeds the same moving telemetry at 300 B/s to new pseudo-terminals, one linked at
// each path given, until killed. For bench/side_by_side, which puts the panel, a serial
// terminal and the floor program each on its own.
int feedChild(const std::vector<std::string>& paths) {
    std::vector<std::unique_ptr<Line>> lines;
    std::vector<Line*> all;
    for (const std::string& path : paths) {
        lines.push_back(std::make_unique<Line>());
        all.push_back(lines.back().get());
        if (::symlink(lines.back()->path().c_str(), path.c_str()) != 0) {
            std::perror("symlink");
            return 2;
        }
    }
    std::atomic<bool> stop{false};
    stream(all, 300, stop);
    return 0;
}

// ---- The live feed -----------------------------------------------------------------------

// A program reading the feed, as a thread of this one (its CPU is not the panel's): it keeps
// each row it gets with the time it came.
class FeedReader {
public:
    explicit FeedReader(const std::string& path, bool reads = true) {
        fd_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un addr{};
        addr.sun_family = AF_UNIX;
        std::snprintf(addr.sun_path, sizeof addr.sun_path, "%s", path.c_str());
        if (::connect(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0)
            throw std::runtime_error("cannot connect to the feed at " + path);
        if (reads) thread_ = std::thread([this] { run(); });
    }
    ~FeedReader() { stop(); }
    void stop() {
        if (fd_ < 0) return;
        ::shutdown(fd_, SHUT_RDWR);
        if (thread_.joinable()) thread_.join();
        ::close(fd_);
        fd_ = -1;
    }
    // Rows only, without their time (counted from the feed's zero, not the record's).
    std::vector<std::string> rows() const {
        std::lock_guard lock(mutex_);
        return rows_;
    }
    std::vector<Clock::time_point> arrivals() const {
        std::lock_guard lock(mutex_);
        return arrivals_;
    }
    std::size_t dropped() const { return dropped_; }

private:
    void run() {
        std::string partial;
        char buf[1 << 16];
        for (ssize_t n; (n = ::recv(fd_, buf, sizeof buf, 0)) > 0;) {
            const auto now = Clock::now();
            partial.append(buf, std::size_t(n));
            std::lock_guard lock(mutex_);
            for (std::size_t nl; (nl = partial.find('\n')) != std::string::npos;
                 partial.erase(0, nl + 1)) {
                const std::string line = partial.substr(0, nl);
                if (line.starts_with("# dropped")) ++dropped_;
                if (line.empty() || line[0] == '#' || line.starts_with("time_s")) continue;
                rows_.push_back(line.substr(line.find(',')));
                arrivals_.push_back(now);
            }
        }
    }

    int fd_ = -1;
    std::thread thread_;
    mutable std::mutex mutex_;
    std::vector<std::string> rows_;
    std::vector<Clock::time_point> arrivals_;
    std::atomic<std::size_t> dropped_{0};
};

// CPU of the panel's thread (this one, where all of the panel's code runs) over the period, in
// % of one core. Read from the thread's own clock: /proc's 10 ms ticks, summed over a sender
// and four readers, would blur a difference of a few tenths of a percent.
double panelThreadCpuPercent(Clock::duration period) {
    const auto cpu = [] {
        timespec t{};
        ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
        return t.tv_sec + t.tv_nsec / 1e9;
    };
    const double c0 = cpu();
    const auto t0 = Clock::now();
    runEventLoopFor(period);
    return 100 * (cpu() - c0) / seconds(Clock::now() - t0);
}

std::vector<std::unique_ptr<FeedReader>> feedReaders(const std::string& path, int n,
                                                     bool lastNeverReads = false) {
    std::vector<std::unique_ptr<FeedReader>> readers;
    for (int i = 0; i < n; ++i)
        readers.push_back(std::make_unique<FeedReader>(path, !(lastNeverReads && i == n - 1)));
    return readers;
}

// The record's rows of the run, kept in memory, without their time.
struct MemoryRecord {
    std::vector<std::string> rows;
    std::unique_ptr<Recorder> recorder() {
        return std::make_unique<Recorder>([this](const std::string& line) {
            // Without the time, and without the newline, as FeedReader keeps them.
            if (line != kRecordHeader)
                rows.push_back(line.substr(line.find(','), line.size() - line.find(',') - 1));
        });
    }
};

double loadAverage() {
    double one = 0;
    std::ifstream("/proc/loadavg") >> one;
    return one;
}

// The feed's figures: its CPU at the usual pace, the line saturated with a reader that never
// reads, and how soon a row reaches a reader. Each with a fresh panel serving a feed.
void feedFigures(std::vector<Row>& rows, Clock::duration period) {
    char dirTemplate[] = "/tmp/ondalis-bench-XXXXXX";
    const std::string dir = ::mkdtemp(dirTemplate);
    const std::string path = dir + "/feed";
    PanelFeed feed(path, "bench");
    std::string why;
    if (feed.listen(why) != FeedServer::Claim::Serving) {
        std::fprintf(stderr, "%s\n", why.c_str());
        std::exit(2);
    }
    const double loadBefore = loadAverage();

    // Four readers minus none, in short turns, each turn's difference on its own: this
    // machine's CPU figures drift by up to three times over tens of seconds, and a drift
    // between the two halves of a long turn can be larger than the difference measured.
    constexpr int kTurns = 10;
    double withNone = 0, withFour = 0;
    std::vector<double> differences;
    {
        Panel panel(&feed);
        panel.form->ui().COM11->trigger();
        Sender sender([&](const std::atomic<bool>& stop) { stream(panel.line, 300, stop); });
        runEventLoopFor(1s);
        for (int turn = 0; turn < kTurns; ++turn) {
            const double none = panelThreadCpuPercent(period / 4);
            auto readers = feedReaders(path, 4);
            runEventLoopFor(200ms);
            const double four = panelThreadCpuPercent(period / 4);
            withNone += none / kTurns;
            withFour += four / kTurns;
            differences.push_back(four - none);
        }
    }
    std::sort(differences.begin(), differences.end());
    const double feedCost = (differences[kTurns / 2 - 1] + differences[kTurns / 2]) / 2;
    rows.push_back({"feed: CPU of the panel's thread, four readers minus none, 300 B/s, median of "
                    "10 turns",
                    fmt("%.2f %%", feedCost) + fmt(" (means %.2f - ", withFour) +
                        fmt("%.2f)", withNone),
                    "<= 0.3 %", feedCost <= 0.3});

    // The line saturated, four readers, one of which never reads; a record of the same run.
    double perSecond = 0;
    MemoryRecord record;
    auto readers = feedReaders(path, 4, true);
    {
        Panel panel(&feed, record.recorder());
        panel.form->ui().COM11->trigger();
        {
            Sender sender([&](const std::atomic<bool>& stop) { stream(panel.line, 3840, stop); });
            runEventLoopFor(1s);
            const long before = panel.port->taken;
            const auto t0 = Clock::now();
            runEventLoopFor(period);
            perSecond = (panel.port->taken - before) / seconds(Clock::now() - t0);
        }
        // The backlog left on the line is read to its end, then the port closed.
        for (long taken = -1; taken != panel.port->taken; runEventLoopFor(300ms))
            taken = panel.port->taken;
        panel.form->ui().COM11->trigger();
    }
    runEventLoopFor(500ms);
    bool lossless = true;
    for (int i = 0; i < 3; ++i) lossless = lossless && readers[i]->rows() == record.rows;
    const std::size_t rowsRecorded = record.rows.size();
    readers.clear();
    rows.push_back({"feed: bytes taken per second, 3840 B/s offered, 4 readers, 1 never reading",
                    fmt("%.1f", perSecond), ">= 495", perSecond >= 495});
    rows.push_back(
        {"feed: the 3 reading readers lose no row",
         lossless ? fmt("none lost (%.0f rows each)", double(rowsRecorded)) : "rows lost",
         "none lost", lossless});

    // From the read of a frame's last byte to its row at a reader that keeps up.
    std::vector<double> ms;
    {
        auto readers = feedReaders(path, 4);
        Panel panel(&feed);
        panel.form->ui().COM11->trigger();
        std::vector<Clock::time_point> reads;
        panel.port->readTimes = &reads;
        constexpr int kFrames = 150;
        std::atomic<int> sent{0};
        Sender sender([&](const std::atomic<bool>& stop) {
            std::mt19937 rng(7);
            std::uniform_int_distribution<int> gapMs(20, 40);
            for (int i = 0; i < kFrames && !stop; ++i) {
                std::this_thread::sleep_for(std::chrono::milliseconds(gapMs(rng)));
                const Frame f = makeFrame16('P', 150 + i);
                panel.line.write(f.data(), f.size(), Clock::now() + 1s);
                sent = i + 1;
            }
        });
        while (sent < kFrames) runEventLoopFor(100ms);
        runEventLoopFor(300ms);
        sender.stop();
        panel.port->readTimes = nullptr;
        const auto arrivals = readers[0]->arrivals();
        for (std::size_t i = 0; i < arrivals.size() && 5 * i + 4 < reads.size(); ++i)
            ms.push_back(
                std::chrono::duration<double, std::milli>(arrivals[i] - reads[5 * i + 4]).count());
        if (arrivals.size() != std::size_t(kFrames))
            std::fprintf(stderr, "feed latency: %d frames sent, %zu rows read\n", kFrames,
                         arrivals.size());
    }
    const double p95 = percentile(ms, 0.95);
    rows.push_back({"feed: frame's last byte read to its row at a reader, p95",
                    ms.empty() ? "n/a"
                               : fmt("%.2f ms", p95) + fmt(" (p50 %.2f", percentile(ms, 0.5)) +
                                     fmt(", max %.2f)", percentile(ms, 1)),
                    "<= 5 ms", !ms.empty() && p95 <= 5});
    std::printf("Feed figures measured with the machine's load average at %.2f, then %.2f.\n",
                loadBefore, loadAverage());
    std::filesystem::remove_all(dir);
}
// The figures against their targets; whether all were met.
bool printTable(const std::vector<Row>& rows) {
    const bool all = printRows(rows);
    std::printf("An empty wake-up of a thread costs %.0f us of CPU on this machine.\n",
                emptyWakeUpMicros());
    return all;
}

}  // namespace
}  // namespace ondalis

int main(int argc, char** argv) {
    using namespace ondalis;
    if (argc > 1 && std::string(argv[1]) == "--startup-child") return startupChild(argc, argv);
    if (argc > 2 && std::string(argv[1]) == "--feed")
        return feedChild(std::vector<std::string>(argv + 2, argv + argc));
    if (argc > 1 && std::string(argv[1]) == "--rss-child")
        return rssChild(argc, argv, argc > 2 ? std::atoi(argv[2]) : 60);
    // --feed-only [SECONDS]: the live feed's figures alone.
    const bool feedOnly = argc > 1 && std::string(argv[1]) == "--feed-only";
    const int periodArg = feedOnly ? 2 : 1;
    const auto period = std::chrono::seconds(argc > periodArg ? std::atoi(argv[periodArg]) : 10);

    QApplication app(argc, argv);
    setUpApplication(app);
    std::vector<Row> rows;
    if (feedOnly) {
        feedFigures(rows, period);
        return printTable(rows) ? 0 : 1;
    }

    std::vector<double> startups;
    for (int i = 0; i < 3; ++i) {
        const long long t0 = nowNs();
        const std::string out = runSelf({"--startup-child"});
        startups.push_back((std::atoll(out.c_str()) - t0) / 1e9);
    }
    const double startup = percentile(startups, 0.5);

    Panel panel;
    TForm1& form = *panel.form;

    runEventLoopFor(1s);  // the window's first paints and lazy set-up are not the steady state
    const double idle = cpuPercent(period);
    rows.push_back({"CPU, no port open", fmt("%.2f %%", idle), "<= 0.5 %", idle <= 0.5});

    form.ui().COM11->trigger();
    if (!form.ui().COM11->isChecked()) {
        std::fprintf(stderr, "COM1 did not open\n");
        return 2;
    }
    const double silent = cpuPercent(period);
    rows.push_back({"CPU, port open, line silent", fmt("%.2f %%", silent), "<= 1 %", silent <= 1});

    double streaming = 0, wakeUpsPerSecond = 0;
    {
        Sender sender([&](const std::atomic<bool>& stop) { stream(panel.line, 300, stop); });
        runEventLoopFor(1s);
        const double w0 = mainThreadWakeUps();
        streaming = cpuPercent(period, &sender);
        wakeUpsPerSecond = (mainThreadWakeUps() - w0) / seconds(period);
    }
    rows.push_back({"CPU, streaming 300 B/s, every meter moving", fmt("%.2f %%", streaming),
                    "<= 5 %", streaming <= 5});
    rows.push_back({"wake-ups of the panel's thread per second, streaming 300 B/s",
                    fmt("%.0f", wakeUpsPerSecond), "<= 45", wakeUpsPerSecond <= 45});

    double perSecond = 0;
    {
        Sender sender([&](const std::atomic<bool>& stop) { stream(panel.line, 3840, stop); });
        runEventLoopFor(1s);  // a backlog first, so every tick has a byte waiting
        const long before = panel.port->taken;
        const auto t0 = Clock::now();
        runEventLoopFor(period);
        perSecond = (panel.port->taken - before) / seconds(Clock::now() - t0);
    }
    rows.push_back({"bytes taken per second, 3840 B/s offered", fmt("%.1f", perSecond),
                    ">= 495 (99 % of 500)", perSecond >= 495});

    // Reopening flushes the backlog the saturated line left.
    form.ui().COM11->trigger();
    form.ui().COM11->trigger();
    runEventLoopFor(500ms);
    const std::vector<double> latency = latenciesMs(panel, 150);
    const double p95 = percentile(latency, 0.95);
    rows.push_back({"frame's last byte to drawn on screen, p95", spread(latency), "<= 70 ms",
                    !latency.empty() && p95 <= 70});

    // While the line streams: what the operator does is drawn at once, not on the beat.
    std::vector<double> clicks;
    {
        Sender sender([&](const std::atomic<bool>& stop) { stream(panel.line, 300, stop); });
        clicks = clickToLitMs(form, 60);
    }
    const double clickP95 = percentile(clicks, 0.95);
    rows.push_back({"click on a mode button to the button drawn lit, p95, streaming",
                    spread(clicks), "<= 20 ms", !clicks.empty() && clickP95 <= 20});

    rows.push_back({"start to window shown (offscreen), median of 3", fmt("%.3f s", startup),
                    "<= 0.5 s", startup <= 0.5});

    feedFigures(rows, period);

    // Last and alone, so that its streaming disturbs none of the timed figures.
    const double rssMb =
        std::atof(runSelf({"--rss-child", std::to_string(6 * period.count())}).c_str()) / 1024;
    rows.push_back({"resident memory after 1 min streaming", fmt("%.1f MB", rssMb), "<= 80 MB",
                    rssMb > 0 && rssMb <= 80});

    return printTable(rows) ? 0 : 1;
}
