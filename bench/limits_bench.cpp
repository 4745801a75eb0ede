// The protective limits' figures: the real window (TForm1 with its POSIX port) in this process,
// offscreen, with a limit guard wired to it as the panel wires one. How soon a trip puts the off
// frame on the line, that a healthy simulator run never trips, and what six rules cost. Prints
// one table of figures against their targets; the exit status says whether all were met.
//
//   ondalis_limits_bench [--trips N] [--cost-seconds S] [--minutes M] [--sim PATH]
//                        [--only latency|cost|false-trips]
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QApplication>
#include <QMouseEvent>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <QWindow>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "app/application.h"
#include "app/form1.h"
#include "bench_line.h"
#include "commands/commands.h"
#include "limits/limit_guard.h"
#include "limits/limit_rules.h"
#include "link/posix_serial_port.h"
#include "settings/settings_file.h"
#include "sim/motor_model.h"
#include "sim/telemetry.h"
#include "telemetry/decoding.h"
#include "telemetry/scales.h"
#include "timing/display_clock.h"
#include "widgets/t_led_button.h"
#include "widgets/t_poti_slide.h"
#include "widgets/t_slider.h"

extern char** environ;

namespace ondalis {
namespace {

using namespace bench;

// ---- The panel's wiring, timed -------------------------------------------------------------

// The readings a frame gives the limits, keyed as the rules name them, as the guard takes
// them. None for a zero period.
std::vector<std::pair<std::string, double>> readingsOf(const Reading& r) {
    std::vector<std::pair<std::string, double>> out;
    eachReading(r,
                [&](const std::string& key, double v, const char*) { out.emplace_back(key, v); });
    return out;
}

// The limits as `ondalis --limit ...` reads them, and nothing from the settings files of
// whoever runs the bench.
Limits limitsFrom(const std::vector<std::string>& options) {
    static const QTemporaryDir nowhere;
    for (const auto scope : {QSettings::UserScope, QSettings::SystemScope})
        QSettings::setPath(QSettings::IniFormat, scope, nowhere.path());
    Limits limits;
    std::string why;
    if (!limitsAsAsked(SettingsFile(), options, false, limits, why)) {
        std::fprintf(stderr, "limits bench: %s\n", why.c_str());
        std::exit(2);
    }
    return limits;
}

// The guard as the panel makes it, heard through a listener that times each call the line
// makes to it: the guard's own cost, which a difference of two process CPU figures is too
// coarse to show.
class TimedGuard : public LineListener {
public:
    TimedGuard(const Limits& limits, TForm1& form, std::function<void(const std::string&)> tell)
        : guard_(
              limits, form.line(), [&form] { form.raiseSwitch(); }, std::move(tell),
              [&form] {
                  return form.ComPortT1().isOpen() && form.ComPortT1().RxQueueCount() > 0;
              }) {}

    void portOpened(const std::string& port, const std::string& device) override {
        timed([&] { inner().portOpened(port, device); });
    }
    void portClosed(const std::string& port, CloseReason why) override {
        timed([&] { inner().portClosed(port, why); });
    }
    void frameReceived(const ReceivedFrame& frame) override {
        timed([&] { inner().frameReceived(frame); });
    }
    void strayByte(std::uint8_t byte, LineTime readAt) override {
        timed([&] { inner().strayByte(byte, readAt); });
    }
    void frameSent(const SentFrame& frame) override {
        timed([&] { inner().frameSent(frame); });
    }
    void tripped(const Trip& trip) override {
        timed([&] { inner().tripped(trip); });
    }

    Clock::duration spent{};
    long calls = 0;

private:
    LineListener& inner() { return guard_; }
    template <typename Call>
    void timed(Call call) {
        const auto t0 = Clock::now();
        call();
        spent += Clock::now() - t0;
        ++calls;
    }

    LimitGuard guard_;
};

// What the line tells, as the figures need it: trips, the switch's frames, the readings heard
// with the switch on (their range by key) and the longest quiet between two frames then.
struct Watch : LineListener {
    // Bytes waiting unread on the port, when asked; at a trip, said with it.
    std::function<int()> waiting;
    int trips = 0;
    Trip lastTrip;
    std::optional<LineTime> offSent, onSent;
    bool on = false;
    std::map<std::string, std::pair<double, double>> range;
    long readings = 0;
    LineTime lastHeard{};
    Clock::duration longestQuiet{};

    void tripped(const Trip& t) override {
        ++trips;
        lastTrip = t;
        // A silence with frames waiting unread is the panel's own lateness, not the line's.
        if (waiting)
            std::fprintf(stderr,
                         "limits bench: trip on %s, %.0f ms after the last frame heard, with %d "
                         "bytes waiting unread on the port\n",
                         t.key.c_str(), millis(Clock::now() - lastHeard), waiting());
    }
    void frameSent(const SentFrame& f) override {
        if (f.gesture == Gesture::SwitchOff) {
            offSent = f.at;
            on = false;
        } else if (f.gesture == Gesture::SwitchOn) {
            onSent = f.at;
            on = true;
            lastHeard = f.at;
        }
    }
    void portClosed(const std::string&, CloseReason) override { on = false; }
    void frameReceived(const ReceivedFrame& f) override {
        if (!on) return;
        longestQuiet = std::max(longestQuiet, f.at - lastHeard);
        lastHeard = f.at;
        for (const auto& [key, v] : readingsOf(f.reading)) {
            ++readings;
            const auto [it, fresh] = range.try_emplace(key, v, v);
            it->second.first = std::min(it->second.first, v);
            it->second.second = std::max(it->second.second, v);
        }
    }
};

// The real window on a device, shown offscreen, with the guard and the watch on its line.
struct Window {
    DisplayClock clock;
    TForm1 form;
    Watch watch;
    std::vector<std::string> told;  // what the guard says on a trip
    std::unique_ptr<TimedGuard> guard;

    explicit Window(const std::string& device)
        : form(std::make_unique<PosixSerialPort>([device](const std::string& name) {
                   return name == "Com1" ? device : std::string();
               }),
               clock) {
        form.line().listen(watch);
        form.show();
        while (!form.windowHandle() || !form.windowHandle()->isExposed())
            QApplication::processEvents(QEventLoop::WaitForMoreEvents);
        runEventLoopFor(200ms);
    }
    ~Window() {
        if (guard) form.line().leave(*guard);
        form.line().leave(watch);
    }
    // As runPanel does, before the port opens.
    // `say`: each trip's line on standard error too, as the panel says it.
    void guardWith(const Limits& limits, bool say = false) {
        guard = std::make_unique<TimedGuard>(limits, form, [this, say](const std::string& line) {
            told.push_back(line);
            if (say) std::fprintf(stderr, "ondalis: %s\n", line.c_str());
        });
        form.line().listen(*guard);
        form.raiseSwitchOnClose(limits.offOnClose);
    }
    bool openCom1() {
        form.ui().COM11->trigger();
        return form.ui().COM11->isChecked();
    }
    // Runs the event loop until `done`, or false after `limit`.
    template <typename Pred>
    bool waitFor(Pred done, Clock::duration limit = 5s) {
        const auto end = Clock::now() + limit;
        while (!done()) {
            if (Clock::now() > end) return false;
            runEventLoopFor(5ms);
        }
        return true;
    }
    // The operator's press on the communication switch, through the event queue as a mouse
    // would; true once its on frame has gone out.
    bool switchOn() {
        watch.onSent.reset();
        TLedButton* b = form.ui().Com_ON_OFF;
        const QPoint centre = b->rect().center();
        for (const auto type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease})
            QCoreApplication::postEvent(
                b, new QMouseEvent(type, centre, b->mapToGlobal(centre), Qt::LeftButton,
                                   type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton,
                                   Qt::NoModifier));
        return waitFor([&] { return watch.onSent.has_value(); });
    }
};

// ---- Trip latency --------------------------------------------------------------------------

// A battery current far beyond any rule below (about 31.2 A).
const Frame kOverCurrent = makeFrame16('M', 7029);

// Plays the motor controller: moving telemetry at 300 B/s and, once armed, one battery
// current beyond its limit at a random moment within the next two beats of the panel; notes
// when that frame was written and when each off frame came back.
class Controller {
public:
    explicit Controller(Line& line) : line_(line) {}

    void arm() { armed_ = true; }
    int offFrames() const {
        std::lock_guard lock(mutex_);
        return int(offAt_.size());
    }
    Clock::time_point offAt(int i) const {
        std::lock_guard lock(mutex_);
        return offAt_[std::size_t(i)];
    }
    Clock::time_point overAt() const {
        std::lock_guard lock(mutex_);
        return overAt_;
    }

    void run(const std::atomic<bool>& stop) {
        constexpr double kFramesPerSecond = 300.0 / 5;
        MovingTelemetry source(kFramesPerSecond);
        std::mt19937 rng(5);
        std::uniform_int_distribution<int> delayMs(0, 110);
        const auto start = Clock::now();
        long sent = 0;
        constexpr Clock::time_point kNotDue = Clock::time_point::max();
        Clock::time_point overDue = kNotDue;
        Frame heard{};
        while (!stop) {
            auto now = Clock::now();
            if (armed_.exchange(false)) overDue = now + std::chrono::milliseconds(delayMs(rng));
            std::vector<std::uint8_t> bytes;
            const long due = long(seconds(now - start) * kFramesPerSecond);
            for (; sent < due; ++sent) {
                const Frame f = source.next();
                bytes.insert(bytes.end(), f.begin(), f.end());
            }
            const bool over = now >= overDue;
            if (over) {
                bytes.insert(bytes.end(), kOverCurrent.begin(), kOverCurrent.end());
                overDue = kNotDue;
            }
            line_.write(bytes.data(), bytes.size(), now + 50ms);
            if (over) {
                std::lock_guard lock(mutex_);
                overAt_ = Clock::now();
            }
            // What the panel sends, read as it arrives, until the next frame falls due.
            const auto next =
                start + std::chrono::duration_cast<Clock::duration>(
                            std::chrono::duration<double>((sent + 1) / kFramesPerSecond));
            const auto until = std::min(next, overDue);
            for (now = Clock::now(); now < until && !stop; now = Clock::now()) {
                pollfd p{line_.master(), POLLIN, 0};
                const int ms = int(std::ceil(millis(until - now)));
                if (::poll(&p, 1, std::min(ms, 10)) <= 0) continue;
                const auto at = Clock::now();
                std::uint8_t buf[64];
                for (ssize_t n; (n = ::read(line_.master(), buf, sizeof buf)) > 0;) {
                    for (ssize_t i = 0; i < n; ++i) {
                        std::copy(heard.begin() + 1, heard.end(), heard.begin());
                        heard.back() = buf[i];
                        if (heard == commSwitchFrame(false)) {
                            std::lock_guard lock(mutex_);
                            offAt_.push_back(at);
                        }
                    }
                }
                if (armed_) break;
            }
        }
    }

private:
    Line& line_;
    std::atomic<bool> armed_{false};
    mutable std::mutex mutex_;
    std::vector<Clock::time_point> offAt_;
    Clock::time_point overAt_{};
};

// Six rules the moving telemetry keeps well inside; the current's is the one a trip breaks.
const std::vector<std::string> kSixRules = {
    "shaft_speed_rev_s=max 60",        "electrical_frequency_hz=max 300",
    "battery_voltage_v=min 10 max 30", "battery_current_a=max 30",
    "modulation_index_pct=max 99",     "phase_offset_deg=min -20 max 20",
};

struct Latencies {
    std::vector<double> toSent, toLine, overToLine;
    int missed = 0;
};

// `trips` times: the switch on, a pause, a current beyond the rule; from the reading that
// tripped (its ReceivedFrame time) to the off frame written (its SentFrame time) and to its
// last byte read at the far end of the line.
Latencies tripLatencies(int trips) {
    Line line;
    Window w(line.path());
    w.guardWith(limitsFrom(kSixRules));
    Controller controller(line);
    Sender sender([&](const std::atomic<bool>& stop) { controller.run(stop); });
    Latencies out;
    if (!w.openCom1()) {
        std::fprintf(stderr, "limits bench: COM1 did not open\n");
        std::exit(2);
    }
    runEventLoopFor(1s);
    std::mt19937 rng(3);
    std::uniform_int_distribution<int> pauseMs(150, 400);
    for (int i = 0; i < trips; ++i) {
        if (!w.switchOn()) {
            std::fprintf(stderr, "limits bench: the switch did not go on\n");
            std::exit(2);
        }
        runEventLoopFor(std::chrono::milliseconds(pauseMs(rng)));
        const int tripsBefore = w.watch.trips, offBefore = controller.offFrames();
        w.watch.offSent.reset();
        controller.arm();
        const bool tripped = w.waitFor([&] {
            return w.watch.trips > tripsBefore && w.watch.offSent &&
                   controller.offFrames() > offBefore;
        });
        if (!tripped || w.watch.lastTrip.key != "battery_current_a") {
            ++out.missed;
            std::fprintf(stderr, "limits bench: trip %d: %s\n", i + 1,
                         tripped ? ("tripped on " + w.watch.lastTrip.key).c_str()
                                 : "no trip with its off frame within 5 s");
            if (w.form.commands().switchIsOn()) w.form.raiseSwitch();
            continue;
        }
        const LineTime reading = w.watch.lastTrip.at;
        out.toSent.push_back(millis(*w.watch.offSent - reading));
        out.toLine.push_back(millis(controller.offAt(offBefore) - reading));
        out.overToLine.push_back(millis(controller.offAt(offBefore) - controller.overAt()));
    }
    sender.stop();
    return out;
}

// ---- Cost of six rules ---------------------------------------------------------------------

struct Cost {
    double guardPercent = 0;  // the guard's own time, in % of one core
    double perCallUs = 0;     // per call it was told
    double callsPerSecond = 0;
    double withPercent = 0, withoutPercent = 0;  // the panel's thread, with and without it
    int trips = 0;
};

double threadCpuSeconds() {
    timespec t{};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

// The switch on and moving telemetry at 300 B/s for `period`, in six turns: the guard with its
// six rules on the line, then not, and so on, so that a change in the machine's load falls on
// both. The guard's own time is summed over the turns it listens.
Cost sixRulesCost(Clock::duration period) {
    Line line;
    Window w(line.path());
    w.guardWith(limitsFrom(kSixRules));
    if (!w.openCom1() || !w.switchOn()) {
        std::fprintf(stderr, "limits bench: COM1 did not open or the switch did not go on\n");
        std::exit(2);
    }
    Sender sender([&](const std::atomic<bool>& stop) { stream(line, 300, stop); });
    runEventLoopFor(1s);
    Cost cost;
    constexpr int kTurns = 3;
    Clock::duration guarded{};
    w.guard->spent = {};
    w.guard->calls = 0;
    for (int turn = 0; turn < kTurns; ++turn) {
        for (const bool with : {true, false}) {
            if (!with) w.form.line().leave(*w.guard);
            const double c0 = threadCpuSeconds();
            const auto t0 = Clock::now();
            runEventLoopFor(period / (2 * kTurns));
            const auto took = Clock::now() - t0;
            const double cpu = 100 * (threadCpuSeconds() - c0) / seconds(took);
            (with ? cost.withPercent : cost.withoutPercent) += cpu / kTurns;
            if (with) guarded += took;
            if (!with) w.form.line().listen(*w.guard);
        }
    }
    sender.stop();
    cost.guardPercent = 100 * seconds(w.guard->spent) / seconds(guarded);
    cost.callsPerSecond = double(w.guard->calls) / seconds(guarded);
    cost.perCallUs = w.guard->calls ? 1e6 * seconds(w.guard->spent) / double(w.guard->calls) : 0;
    cost.trips = w.watch.trips;
    return cost;
}

// ---- No false trip -------------------------------------------------------------------------

// What the operator does over and over in the simulator run: the voltage slide and the phase
// advance at each step's place, held long enough for the motor to settle (the winding's time
// constant is about 0.3 s; coasting down from full speed takes about 8 s), so that every
// reading sweeps its range on each round and the extremes do not hang on the exact moments.
struct Step {
    double volts, degrees, holdSeconds;
};
constexpr Step kRound[] = {{27, 6, 6}, {9, -4, 10}, {18, 2, 6}, {0, -8, 12}};

// The slides' values where the operator's clicks put them: what the panel will send.
struct Placed {
    double volts, degrees;
    double valueEnd = 36;  // the voltage slide's top, full modulation
};

void clickSlide(TPotiSlide* s, double volts) {
    QTest::mouseClick(s, Qt::LeftButton, {}, QPoint(s->width() / 2, s->yForValue(volts)));
}
void clickAdvance(TSlider* s, double degrees) {
    QTest::mouseClick(s, Qt::LeftButton, {}, QPoint(s->xForValue(degrees), s->height() / 2));
}

// Each reading's extremes over the round from rest, and a second round after it, from the
// simulator's own motor model stepped through the slides' values every millisecond and put
// through its own telemetry encoding and the panel's decoding: what the readings can take,
// whenever the telemetry happens to sample them.
std::map<std::string, std::pair<double, double>> modelRanges(const std::vector<Placed>& round) {
    std::map<std::string, std::pair<double, double>> range;
    sim::MotorModel motor;
    auto sample = [&](std::int16_t advance) {
        const sim::Telemetry t{motor.shaftRevPerSecond(), motor.modulation(),
                               motor.batteryCurrent(), motor.batteryVoltage(), advance};
        for (const Inbound kind : sim::kTelemetryOrder) {
            const Frame f = sim::encodeTelemetry(kind, t);
            for (const auto& [key, v] : readingsOf(decodeTelemetry(f[1], f[2], f[3]))) {
                const auto [it, fresh] = range.try_emplace(key, v, v);
                it->second.first = std::min(it->second.first, v);
                it->second.second = std::max(it->second.second, v);
            }
        }
    };
    sample(0);  // switched on, no mode yet: at rest, no advance
    for (int pass = 0; pass < 2; ++pass) {
        for (std::size_t i = 0; i < round.size(); ++i) {
            const double counts = voltageSetpointCounts(round[i].volts, round[i].valueEnd);
            motor.setModulation(std::min(counts, 1023.0) / 1023);
            const std::int16_t advance = phaseAdvanceCounts(round[i].degrees);
            for (double t = 0; t < kRound[i].holdSeconds; t += 1e-3) {
                motor.step(1e-3);
                sample(advance);
            }
        }
    }
    return range;
}

std::string number(double v) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.6g", v);
    return buf;
}

struct FalseTrips {
    int trips = 0;
    double minutes = 0;
    long readings = 0;
    int boxes = 0;
    double longestQuietMs = 0;
    std::vector<std::string> rules;
    std::map<std::string, std::pair<double, double>> model, heard;
};

// The real simulator, no faults, on a pseudo-terminal at its default 10 frames of each kind a
// second (300 B/s); the window with a rule on every reading 5 % of its range beyond the range
// and a silence rule; the switch on and the rounds of kRound for `minutes`. Every trip is
// counted, said, and the switch put on again.
FalseTrips simulatorRun(const std::string& simPath, double minutes) {
    FalseTrips out;
    out.minutes = minutes;
    char dirTemplate[] = "/tmp/ondalis-limits-XXXXXX";
    const std::string dir = ::mkdtemp(dirTemplate);
    const std::string link = dir + "/COM1", log = dir + "/sim.log";

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    std::vector<std::string> args{simPath, "--link", link};
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t sim = 0;
    if (posix_spawn(&sim, simPath.c_str(), &actions, nullptr, argv.data(), environ) != 0) {
        std::fprintf(stderr, "limits bench: cannot start %s\n", simPath.c_str());
        std::exit(2);
    }
    posix_spawn_file_actions_destroy(&actions);
    // Ends the run here, the simulator with it, saying why and what the simulator said.
    const auto fail = [&](const std::string& why) {
        ::kill(sim, SIGTERM);
        ::waitpid(sim, nullptr, 0);
        std::fprintf(stderr, "limits bench: %s\n", why.c_str());
        std::ifstream said(log);
        std::fprintf(stderr, "%s", std::string(std::istreambuf_iterator<char>(said), {}).c_str());
        std::filesystem::remove_all(dir);
        std::exit(2);
    };
    for (int i = 0; i < 100 && !std::filesystem::exists(link); ++i)
        std::this_thread::sleep_for(100ms);

    {
        Window w(link);
        // Where the operator's clicks put the slides, found with the port still closed, so
        // nothing goes to the controller.
        std::vector<Placed> round;
        for (const Step& s : kRound) {
            clickSlide(w.form.ui().Consigne_T, s.volts);
            clickAdvance(w.form.ui().Avance_Phase, s.degrees);
            round.push_back({w.form.ui().Consigne_T->value(), w.form.ui().Avance_Phase->value(),
                             w.form.ui().Consigne_T->settings().valueEnd});
        }
        out.model = modelRanges(round);
        for (const auto& [key, r] : out.model) {
            const auto [lo, hi] = r;
            const double margin = 0.05 * (hi - lo);
            out.rules.push_back(key + "=min " + number(lo - margin) + " max " +
                                number(hi + margin));
        }
        // A frame comes every 17 ms and the panel reads on its 55 ms beat, so a healthy line
        // is heard at least every 70 ms; on a loaded machine the panel's thread itself is
        // starved for 100-300 ms now and then, and then hears nothing either. Room for that.
        out.rules.push_back("silence=500ms");
        w.guardWith(limitsFrom(out.rules), true);

        int boxes = 0;
        QTimer closeBoxes;
        QObject::connect(&closeBoxes, &QTimer::timeout, [&] {
            if (QWidget* box = QApplication::activeModalWidget()) {
                ++boxes;
                box->close();
            }
        });
        closeBoxes.start(50);
        w.watch.waiting = [&] { return w.form.ComPortT1().RxQueueCount(); };

        if (!w.openCom1()) fail("cannot open " + link);
        // Switched on with voltage mode chosen, the slides where the step has them.
        auto goOn = [&](const Placed& at) {
            if (!w.switchOn()) fail("the switch did not go on");
            QTest::mouseClick(w.form.ui().LedButton_T, Qt::LeftButton);
            clickSlide(w.form.ui().Consigne_T, at.volts);
            clickAdvance(w.form.ui().Avance_Phase, at.degrees);
        };
        goOn({0, 0});
        const auto end = Clock::now() + std::chrono::duration_cast<Clock::duration>(
                                            std::chrono::duration<double>(minutes * 60));
        for (std::size_t i = 0; Clock::now() < end; i = (i + 1) % round.size()) {
            clickSlide(w.form.ui().Consigne_T, round[i].volts);
            clickAdvance(w.form.ui().Avance_Phase, round[i].degrees);
            const auto stepEnd = std::min(
                end, Clock::now() + std::chrono::duration_cast<Clock::duration>(
                                        std::chrono::duration<double>(kRound[i].holdSeconds)));
            while (Clock::now() < stepEnd) {
                const int before = w.watch.trips;
                w.waitFor([&] { return w.watch.trips > before; }, stepEnd - Clock::now());
                if (w.watch.trips > before) goOn(round[i]);
            }
        }
        out.trips = w.watch.trips;
        out.readings = w.watch.readings;
        out.heard = w.watch.range;
        out.longestQuietMs = millis(w.watch.longestQuiet);
        out.boxes = boxes;
        w.form.raiseSwitch();
    }
    ::kill(sim, SIGTERM);
    int status = 0;
    ::waitpid(sim, &status, 0);
    std::filesystem::remove_all(dir);
    return out;
}

double loadAverage() {
    double one = 0;
    std::ifstream("/proc/loadavg") >> one;
    return one;
}

std::string defaultSimulator() {
    const auto self = std::filesystem::read_symlink("/proc/self/exe");
    return (self.parent_path().parent_path() / "sim" / "ondalis-sim").string();
}

}  // namespace
}  // namespace ondalis

int main(int argc, char** argv) {
    using namespace ondalis;
    int trips = 50;
    double costSeconds = 60, minutes = 10;
    std::string simPath = defaultSimulator(), only;
    for (int i = 1; i < argc; i += 2) {
        const std::string opt = argv[i], value = i + 1 < argc ? argv[i + 1] : "";
        if (opt == "--trips" && !value.empty()) {
            trips = std::atoi(value.c_str());
        } else if (opt == "--cost-seconds" && !value.empty()) {
            costSeconds = std::atof(value.c_str());
        } else if (opt == "--minutes" && !value.empty()) {
            minutes = std::atof(value.c_str());
        } else if (opt == "--sim" && !value.empty()) {
            simPath = value;
        } else if (opt == "--only" &&
                   (value == "latency" || value == "cost" || value == "false-trips")) {
            only = value;
        } else {
            std::fprintf(stderr,
                         "usage: ondalis_limits_bench [--trips N] [--cost-seconds S] [--minutes M] "
                         "[--sim PATH] [--only latency|cost|false-trips]\n");
            return 2;
        }
    }
    QApplication app(argc, argv);
    setUpApplication(app);
    std::vector<Row> rows;
    const double loadBefore = loadAverage();

    if (only.empty() || only == "latency") {
        const Latencies l = tripLatencies(trips);
        const bool all = l.missed == 0 && !l.toLine.empty();
        rows.push_back(
            {"trip: reading that completes a rule to the off frame's last byte on the "
             "line, p95 of " +
                 std::to_string(trips),
             spread(l.toLine) + (l.missed ? fmt(", %.0f missed", l.missed) : ""), "<= 60 ms",
             all && percentile(l.toLine, 0.95) <= 60});
        rows.push_back({"trip: the same reading to the off frame written (its SentFrame time), p95",
                        spread(l.toSent), "<= 60 ms", all && percentile(l.toSent, 0.95) <= 60});
        rows.push_back(
            {"for reference: the over-limit frame written by the controller to the off "
             "frame back, p95",
             spread(l.overToLine), "", true});
    }
    if (only.empty() || only == "cost") {
        const Cost c = sixRulesCost(std::chrono::duration_cast<Clock::duration>(
            std::chrono::duration<double>(costSeconds)));
        rows.push_back({"six rules, switch on, 300 B/s: the guard's own time (its calls timed)",
                        fmt("%.4f %% of a core", c.guardPercent) +
                            fmt(" (%.0f calls/s", c.callsPerSecond) +
                            fmt(", %.2f us each)", c.perCallUs) +
                            (c.trips ? fmt(", %.0f TRIPS", c.trips) : ""),
                        "<= 0.1 %", c.trips == 0 && c.guardPercent <= 0.1});
        rows.push_back(
            {"for reference: the panel's thread with the guard minus without, same run "
             "(indicative: within the machine's noise)",
             fmt("%.2f %%", c.withPercent - c.withoutPercent) + fmt(" (%.2f - ", c.withPercent) +
                 fmt("%.2f)", c.withoutPercent),
             "", true});
    }
    FalseTrips f;
    if (only.empty() || only == "false-trips") {
        f = simulatorRun(simPath, minutes);
        rows.push_back({"no false trip: ondalis-sim without faults for " + number(f.minutes) +
                            " min, a rule on each of the seven readings 5 % of its range beyond "
                            "it, and silence 500ms",
                        fmt("%.0f trips", f.trips) + fmt(" (%.0f readings judged", f.readings) +
                            fmt(", longest quiet %.0f ms)", f.longestQuietMs),
                        "0", f.trips == 0 && f.readings > 0});
    }
    const bool all = printRows(rows);
    if (!f.rules.empty()) {
        std::printf(
            "\nThe simulator run's rules, from the motor model's range of each reading, "
            "and the range the readings took:\n\n"
            "| key | model's range | --limit | readings heard |\n|---|---|---|---|\n");
        for (const std::string& rule : f.rules) {
            const std::string key = rule.substr(0, rule.find('='));
            const auto model = f.model.find(key);
            const auto heard = f.heard.find(key);
            std::printf(
                "| %s | %s | '%s' | %s |\n", key.c_str(),
                model == f.model.end()
                    ? ""
                    : (number(model->second.first) + " .. " + number(model->second.second)).c_str(),
                rule.c_str(),
                heard == f.heard.end()
                    ? ""
                    : (number(heard->second.first) + " .. " + number(heard->second.second))
                          .c_str());
        }
        if (f.boxes) std::printf("%d error boxes closed during the run.\n", f.boxes);
    }
    std::printf("Measured with the machine's load average at %.2f, then %.2f.\n", loadBefore,
                loadAverage());
    return all ? 0 : 1;
}
