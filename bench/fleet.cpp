// A lab on one machine: N bridges, each following its own record written at 100 rows a second
// with a command every second, one mosquitto on loopback, one subscriber counting. In the
// middle the broker is stopped for 10 s and started again. Prints a table of figures against
// their targets; exit status 1 when one misses.
//
//   ondalis_fleet ONDALIS_MQTT [BRIDGES=50] [STEADY_S=20]
#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
#include <memory>
#include <set>
#include <sstream>

#include "mqtt/broker.h"
#include "support/temp_dir.h"

using namespace ondalis::test;
using Clock = std::chrono::steady_clock;

namespace {

// The row period in Writer::run is written out as 10 ms, which is 1000 / 100, so a change here
// needs the same change there. The command spacing and the time_s column both follow from this
// value.
constexpr int kRowsPerSecond = 100;
// Not passed to the bridges: it only sets the accepted band (9 to 11 a second) and the printed
// message count, so it has to match the rate the bridges use by themselves.
constexpr int kRate = 10;  // the bridges' default telemetry rate
constexpr int kOutageS = 10;

double seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

// utime + stime of a process, in seconds.
double cpuSeconds(pid_t pid) {
    // The program name in field 2 may itself hold spaces or parentheses, so the split starts after
    // the last ')'. Skipping ") " makes the first word read field 3, which is why the loop below
    // counts from 3.
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(in)), {});
    std::istringstream fields(text.substr(text.rfind(')') + 2));
    std::string f;
    unsigned long long utime = 0, stime = 0;
    for (int i = 3; i <= 15 && fields >> f; ++i) {
        if (i == 14) utime = std::stoull(f);
        if (i == 15) stime = std::stoull(f);
    }
    return static_cast<double>(utime + stime) / static_cast<double>(::sysconf(_SC_CLK_TCK));
}

// The kernel gives VmRSS in kB, so a line with 10240 kB returns 10. Without such a line the result
// is 0.
double rssMb(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(in, line);)
        if (line.rfind("VmRSS:", 0) == 0) return std::stod(line.substr(6)) / 1024.0;
    return 0;
}

std::string loadAverage() {
    std::ifstream in("/proc/loadavg");
    std::string a, b, c;
    in >> a >> b >> c;
    return a + " " + b + " " + c;
}

// Writes every bench's record, one row per bench every 10 ms: the six telemetry kinds in
// turn with values that keep moving, and every 100th row a command whose setpoint counts 1, 2, …
class Writer {
public:
    // The files and their headers exist before the thread starts, so run() finds fds_ complete and
    // never changes it. Close-on-exec keeps the bridges spawned later from inheriting the
    // descriptors.
    Writer(const std::vector<std::string>& paths) {
        for (const auto& p : paths) {
            const int fd = ::open(p.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
            const char header[] = "time_s,dir,frame,kind,value,shown\n";
            [[maybe_unused]] auto n = ::write(fd, header, sizeof header - 1);
            fds_.push_back(fd);
        }
        thread_ = std::thread([this] { run(); });
    }
    // The thread is joined before the descriptors are closed, so no row is written to a closed
    // one. This also covers the early returns in main.
    ~Writer() {
        stop();
        for (const int fd : fds_) ::close(fd);
    }
    // May be called twice, as main and the destructor do: the second call finds nothing to join.
    // Once it returns, no more rows are written and commands() is final.
    void stop() {
        running_ = false;
        if (thread_.joinable()) thread_.join();
    }
    int commands() const { return commands_; }

private:
    void run() {
        const auto start = Clock::now();
        static const char* kinds[] = {"CommutationPeriod", "BatteryVoltage", "BatteryCurrent",
                                      "ModulationIndex", "PhaseIncrement", "PhaseOffset"};
        // Each row's time is counted from the start, not from the previous row, so a late wake-up
        // doesn't add up: overdue rows follow without sleeping until the schedule is met again.
        for (long i = 0; running_; ++i) {
            std::this_thread::sleep_until(start + std::chrono::milliseconds(10 * i));
            const double t = i / static_cast<double>(kRowsPerSecond);
            char row[160];
            int len;
            // The command takes the place of that turn's telemetry row. Row 99 (t = 0.990) carries
            // setpoint 1, row 199 setpoint 2, so the numbers have no gaps and the tally can tell a
            // lost command from a repeated one.
            if (i % kRowsPerSecond == kRowsPerSecond - 1) {
                len = std::snprintf(row, sizeof row, "%.3f,tx,AA 54 00 10 AA,VoltageSetpoint,%ld,\n",
                                    t, i / kRowsPerSecond + 1);
                commands_ = static_cast<int>(i / kRowsPerSecond + 1);
            } else {
                // Runs from 50.0 to 149.6 in steps of 0.1. As 997 shares no factor with the six
                // kinds, a kind meets the same value again only after 5982 rows, about a minute.
                const double v = 50 + (i % 997) / 10.0;
                len = std::snprintf(row, sizeof row, "%.3f,rx,AA 41 12 34 AA,%s,%.4f,%.4f\n", t,
                                    kinds[i % 6], v, v);
            }
            // Every bench gets the same row, each in a single unbuffered write, so nothing waits
            // in this process for a buffer to fill.
            for (const int fd : fds_) [[maybe_unused]] auto n = ::write(fd, row, static_cast<std::size_t>(len));
        }
    }

    std::vector<int> fds_;
    std::thread thread_;
    std::atomic<bool> running_{true};
    std::atomic<int> commands_{0};
};

// Names the record, the log and the --bench argument, and is the key the figures are looked up by,
// so all of these must come from here.
std::string bench(int i) {
    char name[16];
    std::snprintf(name, sizeof name, "b%02d", i);
    return name;
}

// The bench a topic ondalis/BENCH/… belongs to.
std::string benchOf(const std::string& topic) {
    // For ondalis/b07/status the name starts at 8 and the next slash is at 11, which gives b07.
    const auto a = topic.find('/') + 1;
    return topic.substr(a, topic.find('/', a) - a);
}

struct Row {
    std::string figure, measured, target;
    bool ok;
};

}  // namespace

int main(int argc, char* argv[]) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s ONDALIS_MQTT [BRIDGES=50] [STEADY_S=20]\n", argv[0]);
        return 2;
    }
    if (mosquittoPath().empty()) {
        std::fprintf(stderr, "mosquitto is not installed (bash scripts/deps installs it)\n");
        return 1;
    }
    const std::string program = argv[1];
    const int n = argc > 2 ? std::atoi(argv[2]) : 50;
    const int steadyS = argc > 3 ? std::atoi(argv[3]) : 20;
    std::printf("%d bridges, %d rows/s each with a command every second, telemetry at %d/s; "
                "load average %s at the start (%ld cores)\n",
                n, kRowsPerSecond, kRate, loadAverage().c_str(), ::sysconf(_SC_NPROCESSORS_ONLN));

    // Declared first so that it is destroyed last, after the broker, the listeners and the writer.
    TempDir dir("ondalis-fleet");
    Broker broker(dir.path, false);
    if (!broker.start()) {
        std::fprintf(stderr, "the broker did not start\n");
        return 1;
    }
    // Subscribed before any bridge or record exists, so that no first "online" or early command
    // goes by uncounted.
    Listener counter(broker.port, "counter");
    if (!counter.waitSubscribed()) return 1;

    std::vector<std::string> records;
    for (int i = 0; i < n; ++i) records.push_back(dir.path + "/" + bench(i) + ".csv");
    // Commands are counted from setpoint 1, so those written before a bridge has opened its record
    // are expected from it too.
    Writer writer(records);
    std::vector<std::unique_ptr<ChildProcess>> bridges;
    for (int i = 0; i < n; ++i) {
        bridges.push_back(std::make_unique<ChildProcess>());
        bridges.back()->start(program.c_str(),
                              {.args = {"--broker", "mqtt://127.0.0.1:" + std::to_string(broker.port),
                                        "--follow", records[i], "--bench", bench(i)},
                               .out = dir.path + "/" + bench(i) + ".log"});
    }
    // True once each bench has been heard online at or after the given time. The set counts a
    // repeated message once; a bench that went offline later still counts.
    const auto allOnline = [&](Listener& l, Clock::time_point after) {
        std::set<std::string> online;
        for (const auto& m : l.received())
            if (m.at >= after && m.payload == "online" && m.topic.ends_with("/status"))
                online.insert(benchOf(m.topic));
        return static_cast<int>(online.size()) == n;
    };
    if (!waitUntil([&] { return allOnline(counter, {}); }, 60000)) {
        std::fprintf(stderr, "not every bridge came online\n");
        return 1;
    }

    // Steady state: CPU, memory and the telemetry rate over the window.
    std::this_thread::sleep_for(std::chrono::seconds(3));
    // Taken after the settling pause, so that start-up work stays out of the figure. Over 20 s,
    // 0.1 s of CPU time is 0.5 %, just the target.
    std::vector<double> cpu0;
    for (const auto& b : bridges) cpu0.push_back(cpuSeconds(b->pid));
    const double broker0 = cpuSeconds(broker.pid());
    const auto w0 = Clock::now();
    std::this_thread::sleep_for(std::chrono::seconds(steadyS));
    const auto w1 = Clock::now();
    const double brokerCpu = (cpuSeconds(broker.pid()) - broker0) / seconds(w1 - w0) * 100;
    double cpuMax = 0, cpuSum = 0, rssMax = 0;
    for (std::size_t i = 0; i < bridges.size(); ++i) {
        const double c = (cpuSeconds(bridges[i]->pid) - cpu0[i]) / seconds(w1 - w0) * 100;
        cpuMax = std::max(cpuMax, c);
        cpuSum += c;
        rssMax = std::max(rssMax, rssMb(bridges[i]->pid));
    }
    std::map<std::string, int> telemetry;
    for (const auto& m : counter.received())
        if (m.at >= w0 && m.at < w1 && m.topic.ends_with("/telemetry")) ++telemetry[benchOf(m.topic)];
    double rateMin = 1e9, rateMax = 0;
    // Goes through the names rather than the map's entries, so a bench that sent nothing counts as
    // rate 0 instead of being passed over.
    for (int i = 0; i < n; ++i) {
        const double r = telemetry[bench(i)] / seconds(w1 - w0);
        rateMin = std::min(rateMin, r);
        rateMax = std::max(rateMax, r);
    }

    // The broker away for 10 s. The counter leaves cleanly first, so what it receives twice
    // could only come from a bridge.
    counter.pause();
    // The writer keeps going, so about ten commands per bench fall due while there is no broker to
    // take them.
    broker.stop();
    std::this_thread::sleep_for(std::chrono::seconds(kOutageS));
    if (!broker.start()) {
        std::fprintf(stderr, "the broker did not start again\n");
        return 1;
    }
    // Taken once the broker has started, so its own start-up time is not charged to the bridges.
    const auto back = Clock::now();
    Listener watcher(broker.port, "watcher", "ondalis/+/status");
    counter.resume();
    // Waits well beyond the 10 s target, so that a late return is still measured and shown as a
    // time.
    const bool returned = waitUntil([&] { return allOnline(watcher, back); }, 30000);
    double lastOnline = 0;
    for (const auto& m : watcher.received())
        if (m.payload == "online") lastOnline = std::max(lastOnline, seconds(m.at - back));

    // Leaves time for some commands written after the return. The writer stops before its count is
    // read, so that the count matches the rows written.
    std::this_thread::sleep_for(std::chrono::seconds(5));
    writer.stop();
    const int sent = writer.commands();
    // Every command of every bench, exactly once and in order.
    const auto tally = [&](int& delivered, int& lost, int& duplicated, int& outOfOrder) {
        // Cleared on each call, because the wait below runs the tally again and again over
        // everything received so far.
        delivered = lost = duplicated = outOfOrder = 0;
        std::map<std::string, std::vector<int>> seen;
        for (const auto& m : counter.received()) {
            if (!m.topic.ends_with("/command")) continue;
            const auto at = m.payload.find("\"value\":");
            // The searched text is 8 characters long, so the number starts at + 8. A command
            // without it is left out and so shows up as lost.
            if (at != std::string::npos) seen[benchOf(m.topic)].push_back(std::atoi(m.payload.c_str() + at + 8));
        }
        for (int i = 0; i < n; ++i) {
            // With 5 sent and 1 2 2 4 3 received: 4 delivered, 1 duplicated, 1 lost (the 5), and 1
            // out of order (3 after 4). Equal neighbours count only as a duplicate.
            const auto& got = seen[bench(i)];
            std::set<int> unique(got.begin(), got.end());
            delivered += static_cast<int>(unique.size());
            duplicated += static_cast<int>(got.size() - unique.size());
            lost += sent - static_cast<int>(unique.size());
            for (std::size_t k = 1; k < got.size(); ++k) outOfOrder += got[k] < got[k - 1];
        }
    };
    int delivered, lost, duplicated, outOfOrder;
    // Gives late commands up to a minute. The result isn't needed, as the rows judge the counts;
    // the tally after it takes in whatever arrived since the last look.
    waitUntil([&] {
        tally(delivered, lost, duplicated, outOfOrder);
        return lost == 0;
    }, 60000);
    tally(delivered, lost, duplicated, outOfOrder);

    char buf[128];
    // The buffer is shared, but each call returns its own string, so one row can use it twice.
    const auto fmt = [&](const char* f, auto... v) {
        std::snprintf(buf, sizeof buf, f, v...);
        return std::string(buf);
    };
    const std::vector<Row> rows{
        {"commands delivered (of " + std::to_string(sent * n) + ")", std::to_string(delivered),
         "all", lost == 0},
        {"commands lost", std::to_string(lost), "0", lost == 0},
        {"commands delivered twice", std::to_string(duplicated), "0", duplicated == 0},
        {"commands out of order", std::to_string(outOfOrder), "0", outOfOrder == 0},
        {"telemetry per bench, slowest / fastest", fmt("%.2f / %.2f /s", rateMin, rateMax),
         fmt("%d/s ± 10 %%", kRate), rateMin >= kRate * 0.9 && rateMax <= kRate * 1.1},
        {"all online again after the broker's return", returned ? fmt("%.1f s", lastOnline) : "no",
         "≤ 10 s", returned && lastOnline <= 10},
        {"CPU per bridge, mean / max", fmt("%.2f / %.2f %% of a core", cpuSum / n, cpuMax), "≤ 0.5 %",
         cpuMax <= 0.5},
        {"resident memory per bridge, max", fmt("%.1f MB", rssMax), "≤ 15 MB", rssMax <= 15},
    };
    std::printf("\n| figure | measured | target | |\n|---|---|---|---|\n");
    bool all = true;
    for (const auto& r : rows) {
        std::printf("| %s | %s | %s | %s |\n", r.figure.c_str(), r.measured.c_str(),
                    r.target.c_str(), r.ok ? "ok" : "MISSED");
        all = all && r.ok;
    }
    // The message rate is worked out, not measured: 50 bridges with 10 telemetry messages and 1
    // command each make 550 a second.
    std::printf("\nmosquitto: %.1f %% of a core for the %d bridges and the subscriber (%d messages/s "
                "in, as many out)\n", brokerCpu, n, n * (kRate + 1));
    std::printf("steady window %d s; outage %d s; load average %s at the end\n", steadyS,
                kOutageS, loadAverage().c_str());
    for (auto& b : bridges) {
        ::kill(b->pid, SIGTERM);
        b->waitExit(std::chrono::seconds(10));
    }
    return all ? 0 : 1;
}
