// A test sequence's timing: the real window (TForm1 with its POSIX port) in this process,
// offscreen, playing a sequence through its gestures as the panel plays one, while a thread
// streams moving telemetry on the line's far end and notes when each frame arrives there.
// Steps a second apart for ten minutes, then a ramp: how late each frame goes out against its
// time from the start, whether that drifts, and whether the ramp keeps to a frame a beat.
// Prints one table of figures against their targets; the exit status says whether all were met.
//
//   ondalis_sequence_bench [--minutes M]
#include <poll.h>
#include <unistd.h>

#include <QApplication>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <numeric>
#include <string>
#include <vector>

#include "app/application.h"
#include "app/form1.h"
#include "app/window_gestures.h"
#include "bench_line.h"
#include "commands/commands.h"
#include "link/posix_serial_port.h"
#include "sequence/sequence_runner.h"
#include "timing/beat.h"
#include "timing/display_clock.h"

namespace ondalis {
namespace {

using namespace bench;

// The far end: moving telemetry at 300 B/s, as the controller streams it, and the panel's
// frames as they arrive, each voltage setpoint's time noted.
class FarEnd {
public:
    explicit FarEnd(Line& line)
        : reader_([this, &line](const std::atomic<bool>& stop) { read(line, stop); }),
          writer_([&line](const std::atomic<bool>& stop) { write(line, stop); }) {}
    ~FarEnd() {
        writer_.stop();
        reader_.stop();
    }
    std::vector<Clock::time_point> setpoints() {
        std::lock_guard lock(mutex_);
        return setpoints_;
    }

private:
    static void write(Line& line, const std::atomic<bool>& stop) {
        constexpr double kFramesPerSecond = 60;
        MovingTelemetry source(kFramesPerSecond);
        const auto start = Clock::now();
        long sent = 0;
        while (!stop) {
            const long due = long(seconds(Clock::now() - start) * kFramesPerSecond);
            for (; sent < due; ++sent) {
                const Frame f = source.next();
                line.write(f.data(), f.size(), Clock::now() + 50ms);
            }
            std::this_thread::sleep_for(10ms);
        }
    }

    void read(Line& line, const std::atomic<bool>& stop) {
        std::vector<std::uint8_t> window;
        while (!stop) {
            pollfd p{line.master(), POLLIN, 0};
            if (::poll(&p, 1, 5) <= 0) continue;
            std::uint8_t buf[64];
            const ssize_t n = ::read(line.master(), buf, sizeof buf);
            const auto now = Clock::now();
            for (ssize_t i = 0; i < n; ++i) {
                window.push_back(buf[i]);
                if (window.size() > 5) window.erase(window.begin());
                if (window.size() == 5 && window[0] == 0xAA && window[4] == 0xAA &&
                    window[1] == 'T') {
                    std::lock_guard lock(mutex_);
                    setpoints_.push_back(now);
                    window.clear();
                }
            }
        }
    }

    std::mutex mutex_;
    std::vector<Clock::time_point> setpoints_;
    Sender reader_;
    Sender writer_;
};

// The setpoint frames the window sends, with their times, and the sequence's start.
struct Heard : LineListener {
    std::vector<SentFrame> setpoints;
    LineTime zero{};
    void frameSent(const SentFrame& f) override {
        if (f.bytes.size() == 5 && f.bytes[1] == 'T' && f.gesture == Gesture::VoltageSlide)
            setpoints.push_back(f);
    }
    void sequenceNoted(const SequenceNote& n) override {
        if (n.what == SequenceNote::What::Start) zero = n.at;
    }
};

int run(int minutes) {
    Line line;
    FarEnd farEnd(line);
    DisplayClock clock;
    TForm1 form(std::make_unique<PosixSerialPort>(
                    [&](const std::string&) { return line.path(); }),
                clock);
    form.show();
    WindowGestures gestures(form);

    const int turns = minutes * 30;  // two steps a turn, a second apart
    const std::string text = "port COM1\nswitch on\nmode voltage\nrepeat " +
                             std::to_string(turns) +
                             "\nvoltage 30%\nwait 1s\nvoltage 10%\nwait 1s\nend\n"
                             "ramp voltage 20% to 60% in 5s\nwait 1s\nswitch off\n";
    std::string error;
    auto sequence = parseSequence(text, "bench.seq", error);
    if (!sequence) {
        std::fprintf(stderr, "sequence bench: %s\n", error.c_str());
        return 2;
    }
    // Where each step's setpoint is due; the ramp (line 10) comes after them all, and of its
    // frames a panel held up leaves some out.
    std::vector<Millis> due;
    for (const SequenceStep& s : sequence->steps)
        if (s.kind == SequenceStep::Kind::Voltage && s.line != 10) due.push_back(s.at);
    const std::uint16_t rampEnd = voltageSetpointCounts(0.6 * 36, 36);

    Heard heard;
    form.line().listen(heard);
    SequenceRunner runner(std::move(*sequence), gestures, form.line(), [](const std::string&) {});
    form.line().listen(runner);
    bool ended = false;
    QObject::connect(&runner, &SequenceRunner::finished, [&] { ended = true; });
    runner.start();
    while (!ended) runEventLoopFor(100ms);
    runEventLoopFor(200ms);  // the last frames reach the far end
    form.line().leave(runner);
    form.line().leave(heard);

    if (heard.setpoints.size() < due.size() + 2) {
        std::fprintf(stderr, "sequence bench: %zu setpoints sent, %zu steps and a ramp due\n",
                     heard.setpoints.size(), due.size());
        return 1;
    }
    const auto arrived = farEnd.setpoints();
    std::vector<double> steps, atFarEnd, rampGaps;
    for (std::size_t i = 0; i < due.size(); ++i) {
        steps.push_back(millis(heard.setpoints[i].at - (heard.zero + due[i])));
        // The far end saw voltage mode's zero setpoint first.
        if (i + 1 < arrived.size())
            atFarEnd.push_back(millis(arrived[i + 1] - (heard.zero + due[i])));
    }
    for (std::size_t i = due.size() + 1; i < heard.setpoints.size(); ++i)
        rampGaps.push_back(millis(heard.setpoints[i].at - heard.setpoints[i - 1].at));
    const auto mean = [](auto first, auto last) {
        return std::accumulate(first, last, 0.0) / double(last - first);
    };
    const std::size_t ends = std::min<std::size_t>(20, steps.size() / 2);
    const double drift = mean(steps.end() - ends, steps.end()) - mean(steps.begin(),
                                                                      steps.begin() + ends);
    const double longest = *std::max_element(steps.begin(), steps.end());
    const double earliest = *std::min_element(steps.begin(), steps.end());
    const std::vector<std::uint8_t>& last = heard.setpoints.back().bytes;
    const int lastCounts = last[2] << 8 | last[3];
    const double shortestGap = *std::min_element(rampGaps.begin(), rampGaps.end());

    std::printf("%zu steps a second apart over %d min, then a ramp of %zu frames (91 due); load "
                "average %s",
                steps.size(), minutes, rampGaps.size() + 1,
                [] {
                    static char buf[64];
                    std::FILE* f = std::fopen("/proc/loadavg", "r");
                    if (!f || !std::fgets(buf, sizeof buf, f)) buf[0] = '\0';
                    if (f) std::fclose(f);
                    return buf;
                }());
    return printRows({
               {"a step's frame written (SentFrame.at) after its time from the start",
                spread(steps), "p95 <= 60 ms", percentile(steps, 0.95) <= 60},
               {"  none later than", fmt("%.1f ms", longest), "<= 110 ms", longest <= 110},
               {"  none early (earliest)", fmt("%.1f ms", earliest), ">= 0 ms", earliest >= 0},
               {"  drift: last 20 steps' mean lateness minus the first 20's", fmt("%+.1f ms", drift),
                "|x| <= 10 ms", std::fabs(drift) <= 10},
               {"the same, to the frame's arrival at the far end", spread(atFarEnd), "(shown)",
                true},
               {"a ramp's frames: shortest time between two", fmt("%.1f ms", shortestGap),
                ">= one beat (55 ms)", shortestGap >= kBeatMs - 0.5},
               {"  its last frame's setpoint (20 % to 60 %)", fmt("%.0f", lastCounts),
                "= " + std::to_string(rampEnd), lastCounts == rampEnd},
           })
               ? 0
               : 1;
}

}  // namespace
}  // namespace ondalis

int main(int argc, char** argv) {
    int minutes = 10;
    for (int i = 1; i + 1 < argc; ++i)
        if (std::string(argv[i]) == "--minutes") minutes = std::max(1, std::atoi(argv[i + 1]));
    QApplication app(argc, argv);
    ondalis::setUpApplication(app);
    return ondalis::run(minutes);
}
