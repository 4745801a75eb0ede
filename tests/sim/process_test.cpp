#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <climits>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "link/frame.h"
#include "sim/response.h"
#include "support/pty.h"
#include "support/sim_process.h"
#include "support/temp_dir.h"
#include "telemetry/scales.h"

namespace ondalis {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// Generous limits: CI runs on two shared cores.
constexpr auto kStartLimit = 10s;
constexpr auto kFrameLimit = 5s;

bool exists(const std::string& path) {
    struct stat st {};
    return lstat(path.c_str(), &st) == 0;
}

bool waitFor(const std::function<bool()>& condition, std::chrono::milliseconds limit) {
    const auto end = Clock::now() + limit;
    while (!condition()) {
        if (Clock::now() > end) return false;
        std::this_thread::sleep_for(20ms);
    }
    return true;
}

using test::SimProcess;
using test::TempDir;

// Opens the port the way the panel does: exclusive, raw, 38400 8N1, input flushed.
int openLikeThePanel(const std::string& path) {
    const int fd = open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) return -1;
    // The simulator holds its own slave descriptor without any lock, so the panel gets it.
    EXPECT_EQ(flock(fd, LOCK_EX | LOCK_NB), 0);
    EXPECT_EQ(ioctl(fd, TIOCEXCL), 0);
    termios t{};
    tcgetattr(fd, &t);
    cfmakeraw(&t);
    cfsetispeed(&t, B38400);
    cfsetospeed(&t, B38400);
    t.c_cflag |= CLOCAL | CREAD;
    tcsetattr(fd, TCSANOW, &t);
    tcflush(fd, TCIOFLUSH);
    return fd;
}

void closeLikeThePanel(int fd) {
    ioctl(fd, TIOCNXCL);
    tcflush(fd, TCIOFLUSH);
    close(fd);
}

void writeFrames(int fd, std::initializer_list<Frame> frames) {
    for (const auto& f : frames) ASSERT_EQ(write(fd, f.data(), f.size()), 5);
}

// Reads and finds frames like the panel's receive window until `done` says enough.
std::vector<Frame> readFramesUntil(int fd,
                                   const std::function<bool(const std::vector<Frame>&)>& done,
                                   std::chrono::milliseconds limit = kFrameLimit) {
    std::vector<Frame> frames;
    Frame window{};
    std::size_t filled = 0;
    const auto end = Clock::now() + limit;
    while (!done(frames) && Clock::now() < end) {
        pollfd p{fd, POLLIN, 0};
        if (poll(&p, 1, 100) <= 0) continue;
        std::uint8_t buf[256];
        const ssize_t n = read(fd, buf, sizeof buf);
        for (ssize_t i = 0; i < n; ++i) {
            std::copy(window.begin() + 1, window.end(), window.begin());
            window.back() = buf[i];
            if (++filled >= 5 && isFrame(window)) frames.push_back(window);
        }
    }
    return frames;
}

bool hasAllSixKinds(const std::vector<Frame>& frames) {
    for (char letter : {'A', 'B', 'I', 'M', 'P', 'V'})
        if (std::none_of(frames.begin(), frames.end(),
                         [&](const Frame& f) { return f[1] == letter; }))
            return false;
    return true;
}

int lastPeriod(const std::vector<Frame>& frames) {
    for (auto it = frames.rbegin(); it != frames.rend(); ++it)
        if ((*it)[1] == 'P') return unsignedPayload((*it)[2], (*it)[3]);
    return -1;
}

TEST(SimProcess, ServesThePanelThroughAReopenAndStopsCleanlyOnSigterm) {
    const TempDir temp("ondalis-sim-test");
    const std::string& dir = temp.path;
    const std::string link = dir + "/link";

    SimProcess sim;
    sim.start({"--link", link, "--verbose"}, dir + "/log");
    ASSERT_TRUE(waitFor([&] { return exists(link); }, kStartLimit)) << "no link appeared";

    int fd = openLikeThePanel(link);
    ASSERT_GE(fd, 0);
    auto frames = readFramesUntil(fd, hasAllSixKinds);
    ASSERT_TRUE(hasAllSixKinds(frames));
    EXPECT_EQ(lastPeriod(frames), 0xFFFF) << "at rest the period is the longest one";

    // The panel's sequence: switch on, voltage mode with its zero setpoint, then the slide.
    writeFrames(fd, {commSwitchFrame(true), modeSelectFrame(Mode::Voltage), voltageSetpointFrame(0),
                     voltageSetpointFrame(1023)});
    // 20 rev/s is a period of 130 counts; full modulation gets there well within a second.
    frames = readFramesUntil(fd, [](const auto& f) {
        const int p = lastPeriod(f);
        return p > 0 && p < 130;
    });
    EXPECT_GT(lastPeriod(frames), 0);
    EXPECT_LT(lastPeriod(frames), 130);

    closeLikeThePanel(fd);
    fd = openLikeThePanel(link);
    ASSERT_GE(fd, 0) << "reopening the port failed";
    frames = readFramesUntil(fd, hasAllSixKinds);
    EXPECT_TRUE(hasAllSixKinds(frames)) << "no telemetry after the reopen";
    EXPECT_LT(lastPeriod(frames), 130) << "the motor kept running meanwhile";
    closeLikeThePanel(fd);

    ASSERT_EQ(kill(sim.pid, SIGTERM), 0);
    const int status = sim.waitExit(kStartLimit);
    ASSERT_NE(status, -1) << "no exit after SIGTERM";
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
    EXPECT_FALSE(exists(link));
}

std::string linkTarget(const std::string& link) {
    char buf[PATH_MAX];
    const ssize_t n = readlink(link.c_str(), buf, sizeof buf);
    return n > 0 ? std::string(buf, static_cast<std::size_t>(n)) : std::string();
}

std::string contents(const std::string& path) {
    std::ifstream in(path);
    std::stringstream all;
    all << in.rdbuf();
    return all.str();
}

bool servesFrames(const std::string& link) {
    const int fd = openLikeThePanel(link);
    if (fd < 0) return false;
    const bool served = hasAllSixKinds(readFramesUntil(fd, hasAllSixKinds));
    closeLikeThePanel(fd);
    return served;
}

// A second simulator, replaying or not, must not take the link of one still running (the
// first could no longer be reached, and the second would remove the link when it ends); the
// link of one that was killed is free again.
TEST(SimProcess, ALinkARunningSimulatorOwnsIsLeftAloneAndOneLeftBehindIsTaken) {
    const TempDir temp("ondalis-sim-test");
    const std::string& dir = temp.path;
    const std::string link = dir + "/link";
    const std::string record = dir + "/run.csv";
    std::ofstream(record) << "time_s,dir,frame,kind,value,shown\n"
                             "0.100,rx,AA 49 00 04 AA,ModulationIndex,0.25,0.3%\n";

    SimProcess first;
    first.start({"--link", link}, dir + "/first.log");
    ASSERT_TRUE(waitFor([&] { return exists(link); }, kStartLimit)) << "no link appeared";
    const std::string firstTarget = linkTarget(link);

    const std::vector<std::string> intruders[] = {{"--replay", record, "--link", link},
                                                  {"--link", link}};
    for (const auto& args : intruders) {
        SimProcess second;
        second.start(args, dir + "/second.log");
        const int status = second.waitExit(kStartLimit);
        ASSERT_NE(status, -1) << args[0] << ": still running";
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << args[0] << " " << status;
        const std::string log = contents(dir + "/second.log");
        EXPECT_NE(log.find(link + " belongs to a running simulator"), std::string::npos) << log;
        EXPECT_NE(log.find("--link"), std::string::npos) << log;
        EXPECT_EQ(linkTarget(link), firstTarget) << args[0];
    }
    EXPECT_TRUE(servesFrames(link)) << "the first simulator cannot be reached any more";

    first.kill();  // no chance to clean up: the link stays behind, pointing nowhere
    ASSERT_EQ(linkTarget(link), firstTarget);
    SimProcess third;
    third.start({"--link", link}, dir + "/third.log");
    // (The new terminal may well reuse the number of the one that went.)
    ASSERT_TRUE(waitFor(
        [&] { return contents(dir + "/third.log").find("linked as " + link) != std::string::npos; },
        kStartLimit))
        << contents(dir + "/third.log");
    EXPECT_TRUE(servesFrames(link));
    ASSERT_EQ(kill(third.pid, SIGTERM), 0);
    const int status = third.waitExit(kStartLimit);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
    EXPECT_FALSE(exists(link));
    EXPECT_FALSE(exists(link + ".lock"));
}

// Help, version and refusals in the words and exit codes the panel uses.
TEST(SimProcess, CommandLineAnswersAsThePanelDoes) {
    const TempDir temp("ondalis-sim-test");
    const std::string hint = "Try 'ondalis-sim --help' for more information.\n";
    struct Row {
        std::vector<std::string> args;
        int exit;
        std::string out, err;  // the start of standard output, all of standard error
    };
    const Row rows[] = {
        {{"-h"}, 0, "Usage: ondalis-sim [OPTION]...\n", ""},
        {{"--help"}, 0, "Usage: ondalis-sim [OPTION]...\n", ""},
        {{"--version"}, 0, "ondalis-sim 0.", ""},
        {{"-v"}, 0, "ondalis-sim 0.", ""},
        {{"--device", "/dev/null"},
         1,
         "",
         "ondalis-sim: /dev/null is not a terminal: Inappropriate ioctl for device\n"},
        {{"--frobnicate"}, 2, "", "ondalis-sim: unknown option 'frobnicate'.\n" + hint},
        {{"-x"}, 2, "", "ondalis-sim: unknown option 'x'.\n" + hint},
        {{"--rate"}, 2, "", "ondalis-sim: missing value after '--rate'.\n" + hint},
        {{"extra_arg"}, 2, "", "ondalis-sim: unexpected argument 'extra_arg'.\n" + hint},
        {{"--rate", "0"}, 2, "", "ondalis-sim: --rate wants a number from 1 to 128\n" + hint},
    };
    for (const Row& r : rows) {
        test::ChildProcess sim;
        sim.start(ONDALIS_SIM_PATH,
                  {.args = r.args, .out = temp.path + "/out", .err = temp.path + "/err"});
        const int status = sim.waitExit(kStartLimit);
        ASSERT_TRUE(WIFEXITED(status)) << r.args[0] << " " << status;
        EXPECT_EQ(WEXITSTATUS(status), r.exit) << r.args[0];
        EXPECT_EQ(contents(temp.path + "/out").substr(0, r.out.size()), r.out) << r.args[0];
        EXPECT_EQ(contents(temp.path + "/err"), r.err) << r.args[0];
    }
}

TEST(SimProcess, DeviceThatHangsUpEndsTheRunWithAnError) {
    const TempDir temp("ondalis-sim-test");
    const std::string& dir = temp.path;

    test::Pty cable;  // the far end of a null-modem cable
    SimProcess sim;
    sim.start({"--device", cable.slavePath()}, dir + "/log");
    EXPECT_EQ(cable.readN(30, kFrameLimit).size(), 30u) << "no telemetry on the device";

    cable.closeMaster();
    const int status = sim.waitExit(kStartLimit);
    ASSERT_NE(status, -1) << "still running after the hang-up";
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << "status " << status;
}

// The readings of one kind, in the order they came, in their unit.
std::vector<double> readings(const std::vector<Frame>& frames, char letter) {
    std::vector<double> out;
    for (const Frame& f : frames)
        if (f[1] == letter)
            out.push_back(
                static_cast<double>(*findKind(Direction::Received, f[1])->value(f[2], f[3])));
    return out;
}

// On a device, whatever the simulator sent since it started waits on the test's end of the
// cable, so the frames from before a fault begins are there however late the test looks.
TEST(SimProcess, OvercurrentFaultClimbsFarBeyondTheBenchAndStaysThere) {
    const TempDir temp("ondalis-sim-test");
    const std::string log = temp.path + "/log";
    constexpr double kHigh = 100.0;  // no 24 V bench of this size draws that

    test::Pty cable;
    SimProcess sim;
    sim.start({"--device", cable.slavePath(), "--fault", "overcurrent@0.5"}, log);
    // Ten current readings beyond kHigh after the first one.
    const auto frames = readFramesUntil(
        cable.master(),
        [&](const std::vector<Frame>& f) {
            const auto amperes = readings(f, 'M');
            const auto high =
                std::find_if(amperes.begin(), amperes.end(), [&](double a) { return a > kHigh; });
            return amperes.end() - high > 10;
        },
        15s);
    const auto amperes = readings(frames, 'M');
    ASSERT_FALSE(amperes.empty()) << "no current frame";
    EXPECT_LT(amperes.front(), 1.0) << "the motor at rest draws nothing before the fault";
    const auto high =
        std::find_if(amperes.begin(), amperes.end(), [&](double a) { return a > kHigh; });
    ASSERT_GT(amperes.end() - high, 10) << "the current never climbed beyond " << kHigh << " A";
    for (auto a = high; a != amperes.end(); ++a)
        EXPECT_GT(*a, kHigh) << "reading " << (a - amperes.begin()) << " fell back";
    EXPECT_NEAR(amperes.back(), 150.0, 0.01);
    // Only the current: the battery voltage still says the motor is at rest.
    const auto volts = readings(frames, 'V');
    ASSERT_FALSE(volts.empty());
    EXPECT_NEAR(volts.back(), 24.0, 0.1);
    EXPECT_NE(contents(log).find("overcurrent: the battery current reported climbs to 150 A"),
              std::string::npos)
        << contents(log);
}

// Muted, the simulator sends nothing more but still reads and acts on the panel's frames, and
// keeps the line until it is told to stop.
TEST(SimProcess, MuteFaultStopsTheTelemetryButNotTheController) {
    const TempDir temp("ondalis-sim-test");
    const std::string log = temp.path + "/log";
    const auto logHas = [&](const std::string& text) {
        return contents(log).find(text) != std::string::npos;
    };

    test::Pty cable;
    SimProcess sim;
    sim.start({"--device", cable.slavePath(), "--verbose", "--fault", "mute@0.5"}, log);
    auto frames = readFramesUntil(
        cable.master(), [&](const auto&) { return logHas("mute: no more telemetry"); }, 15s);
    ASSERT_TRUE(logHas("mute: no more telemetry")) << contents(log);
    // What was sent before the fault began may still be on its way through the terminal; after
    // that, a quiet line.
    const auto quiet = [&](std::chrono::milliseconds span) {
        auto last = Clock::now();
        std::size_t seen = 0;
        const auto more = readFramesUntil(
            cable.master(),
            [&](const std::vector<Frame>& f) {
                if (f.size() != seen) last = Clock::now(), seen = f.size();
                return Clock::now() - last > span;
            },
            10s);
        frames.insert(frames.end(), more.begin(), more.end());
        return Clock::now() - last > span;
    };
    ASSERT_TRUE(quiet(300ms)) << "telemetry goes on after the mute";
    EXPECT_TRUE(hasAllSixKinds(frames)) << "no telemetry before the mute";
    const std::size_t beforeCommands = frames.size();

    writeFrames(cable.master(), {commSwitchFrame(true), modeSelectFrame(Mode::Voltage),
                                 voltageSetpointFrame(1023)});
    ASSERT_TRUE(waitFor([&] { return logHas("VoltageSetpoint 1023"); }, kStartLimit))
        << "the controller stopped reading: " << contents(log);
    const std::string seen = contents(log);
    EXPECT_LT(seen.find("mute: no more telemetry"), seen.find("CommSwitch on")) << seen;
    // The motor now runs up: a controller still streaming would report it within a second.
    EXPECT_TRUE(quiet(1s));
    EXPECT_EQ(frames.size(), beforeCommands) << "telemetry after the mute";

    ASSERT_EQ(kill(sim.pid, SIGTERM), 0);
    const int status = sim.waitExit(kStartLimit);
    ASSERT_NE(status, -1) << "no exit after SIGTERM";
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
        << "status " << status << ": " << contents(log);
    EXPECT_TRUE(logHas("ondalis-sim: stopped")) << contents(log);
}

// A reading of the shaft speed and the span of the test's clock in which the simulator took
// it: after the read before the one that brought its first byte (less a little for the
// simulator's own moment between measuring and writing), before the read that completed it.
struct TimedSpeed {
    Clock::time_point earliest, latest;
    double revPerSecond;
};

// The simulator's start on the test's clock, from the frames the test sent and the times its
// --verbose gives them: each came after it was sent, so the start is no earlier than any
// sent time less its time there, and the frame that came quickest tells it best. Its times
// have milliseconds.
Clock::time_point simStart(const std::vector<std::pair<Clock::time_point, double>>& sentAndSeen) {
    Clock::time_point start{};
    for (const auto& [sent, seen] : sentAndSeen)
        start = std::max(start, sent - std::chrono::duration_cast<Clock::duration>(
                                           std::chrono::duration<double>(seen + 0.0005)));
    return start;
}

// The time --verbose gives the first line holding `what`, or a negative one.
double seenAt(const std::string& log, const std::string& what) {
    const std::size_t at = log.find(what);
    if (at == std::string::npos) return -1;
    const std::size_t line = log.rfind('\n', at) + 1;  // npos + 1 is 0: the first line
    return std::stod(log.substr(line, at - line));
}

// The real simulator with a second-order response, on its pseudo-terminal: switched on and
// stepped the way the panel does it, the speed its CommutationPeriod frames report follows
// the formula, each reading against the formula at the moment it was taken.
TEST(SimProcess, ResponseStepOnTheLineFollowsTheFormula) {
    const TempDir temp("ondalis-sim-test");
    const std::string link = temp.path + "/link", log = temp.path + "/log";
    const double tau = 0.5, zeta = 0.5;
    const sim::Response response{tau, zeta, 50.0};
    // A low speed, where one count of the period is 0.2 % of it.
    const std::uint16_t setpoint = 123;
    const double target = 50.0 * setpoint / 1023;  // 6.01 rev/s
    const double tolerance = 0.03 * target;
    const auto slack = 30ms;  // between the simulator measuring and writing, on a busy machine

    SimProcess sim;
    sim.start({"--link", link, "--verbose", "--response", "tau=0.5,zeta=0.5"}, log);
    ASSERT_TRUE(waitFor([&] { return exists(link); }, kStartLimit)) << "no link appeared";
    const int fd = openLikeThePanel(link);
    ASSERT_GE(fd, 0);

    // Every frame the test sends, with its moment, and what --verbose calls it.
    std::vector<std::pair<Clock::time_point, std::string>> sent;
    const auto send = [&](const Frame& f, const std::string& name) {
        sent.emplace_back(Clock::now(), name);
        ASSERT_EQ(write(fd, f.data(), f.size()), 5);
    };
    send(commSwitchFrame(true), "CommSwitch on");
    send(modeSelectFrame(Mode::Voltage), "ModeSelect voltage");
    ASSERT_TRUE(
        waitFor([&] { return seenAt(contents(log), "ModeSelect voltage") >= 0; }, kStartLimit))
        << contents(log);
    // Said at the start, before any frame is acted on: the figures to check a run against.
    EXPECT_NE(contents(log).find("overshoots by 16.30 % at 1.8138 s and settles (2 %) in 4.0382 s"),
              std::string::npos)
        << contents(log);
    auto lastRead = Clock::now();
    tcflush(fd, TCIFLUSH);  // from here on every byte is read as it comes
    const auto stepSent = Clock::now();
    send(voltageSetpointFrame(setpoint), "VoltageSetpoint " + std::to_string(setpoint));

    // Read for the rise, the overshoot and the settling (4.04 s), sending a phase advance
    // (which changes nothing in the motor) every 0.1 s for --verbose to time.
    std::vector<TimedSpeed> speeds;
    Frame window{};
    std::array<Clock::time_point, 5> arrived{};  // each byte's earliest moment
    std::size_t filled = 0;
    auto nextProbe = Clock::now();
    std::int16_t probe = 0;
    const auto end = stepSent + 4500ms;
    while (Clock::now() < end) {
        if (Clock::now() >= nextProbe) {
            ++probe;
            send(phaseAdvanceFrame(probe), "PhaseAdvance " + std::to_string(probe) + " ");
            nextProbe += 100ms;
        }
        pollfd p{fd, POLLIN, 0};
        if (poll(&p, 1, 10) <= 0) continue;
        std::uint8_t buf[256];
        const ssize_t n = read(fd, buf, sizeof buf);
        const auto now = Clock::now();
        for (ssize_t i = 0; i < n; ++i) {
            std::copy(window.begin() + 1, window.end(), window.begin());
            std::copy(arrived.begin() + 1, arrived.end(), arrived.begin());
            window.back() = buf[i];
            arrived.back() = lastRead;
            if (++filled < 5 || !isFrame(window) || window[1] != 'P') continue;
            const auto counts = unsignedPayload(window[2], window[3]);
            speeds.push_back({arrived.front() - slack, now,
                              static_cast<double>(kShaftSpeed.fromPeriod(counts, 0))});
        }
        lastRead = now;
    }
    closeLikeThePanel(fd);

    // The step's moment on the test's clock, from the simulator's own.
    const std::string seen = contents(log);
    std::vector<std::pair<Clock::time_point, double>> timed;
    for (const auto& [at, name] : sent) {
        const double t = seenAt(seen, name);
        ASSERT_GE(t, 0) << name << " never reached the simulator:\n" << seen;
        timed.emplace_back(at, t);
    }
    const auto step = simStart(timed) + std::chrono::duration_cast<Clock::duration>(
                                            std::chrono::duration<double>(timed[2].second));

    ASSERT_GE(speeds.size(), 35u) << "telemetry at 10 a second for 4.5 s";
    double highest = 0;
    for (const TimedSpeed& s : speeds) {
        // The formula over the span the reading may come from.
        const auto since = [&](Clock::time_point t) {
            return std::chrono::duration<double>(t - step).count();
        };
        double low = 1e9, high = -1e9;
        for (double e = since(s.earliest); e <= since(s.latest) + 1e-4; e += 0.001) {
            const double v = target * sim::unitStep(response, e);
            low = std::min(low, v), high = std::max(high, v);
        }
        EXPECT_GE(s.revPerSecond, low - tolerance) << "read " << since(s.latest) << " s after";
        EXPECT_LE(s.revPerSecond, high + tolerance) << "read " << since(s.latest) << " s after";
        highest = std::max(highest, s.revPerSecond);
    }
    // It did overshoot (by 16.3 %), and did settle.
    EXPECT_GT(highest, 1.12 * target);
    EXPECT_NEAR(speeds.back().revPerSecond, target, 0.02 * target);
}

}  // namespace
}  // namespace ondalis
