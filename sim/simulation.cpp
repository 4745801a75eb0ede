#include "sim/simulation.h"

#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <optional>
#include <vector>

#include "sim/controller.h"
#include "sim/motor_model.h"
#include "sim/telemetry.h"

namespace ondalis::sim {

namespace {

// Only a real device can hang up (our own slave descriptor keeps the pty up): the adapter
// was pulled or the line dropped.
int hungUp(const Options& options) {
    return kSim.fail((options.device.empty() ? std::string("the terminal") : options.device) +
                     " hung up");
}

double secondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// --fault overcurrent: the reading goes from the motor's own current to far beyond what this
// bench can draw (the battery alone cannot push 100 A through its 0.25 ohm), yet well inside
// what the frame carries (291 A). A short climb rather than a jump, so a limit's hold time
// sees readings beyond it one after another.
constexpr double kOvercurrentAmperes = 150.0;
constexpr double kOvercurrentClimb = 0.5;  // seconds

double reportedCurrent(double motorAmperes, const Options& options, double now) {
    if (!options.overcurrentAt || now < *options.overcurrentAt) return motorAmperes;
    const double climbed = std::min(1.0, (now - *options.overcurrentAt) / kOvercurrentClimb);
    return motorAmperes + (kOvercurrentAmperes - motorAmperes) * climbed;
}

// A fault given for a time: it begins once, when the run's clock first reaches that time.
struct Cue {
    std::optional<double> at;
    bool begun = false;

    bool begins(double now) {
        if (begun || !at || now < *at) return false;
        begun = true;
        return true;
    }
};

// The figures a step of the chosen response gives, to check a run's against.
void sayResponse(const Response& r) {
    const StepFigures f = analyticFigures(r);
    std::printf(
        "ondalis-sim: second-order response, tau %g s, zeta %g, gain %g rev/s: a step rises "
        "(10-90 %%) in %.4f s",
        r.tau, r.zeta, r.gain, f.rise);
    if (f.peak) std::printf(", overshoots by %.2f %% at %.4f s", 100 * f.overshoot, *f.peak);
    if (f.settling)
        std::printf(" and settles (2 %%) in %.4f s\n", *f.settling);
    else
        std::printf(" and never settles\n");
}

}  // namespace

int simulate(int fd, const Options& options, const volatile std::sig_atomic_t& stop) {
    MotorModel motor({}, options.response);
    if (options.response) sayResponse(*options.response);
    Commands commands;
    FrameFinder finder;
    TelemetryStream stream(options.faults);
    std::vector<std::uint8_t> pending;
    // A peer that does not read (no panel attached) must not make us queue without end:
    // whole frames are dropped instead, as a UART sending into a dead line would lose them.
    constexpr std::size_t kMaxPending = 1024;

    const auto start = std::chrono::steady_clock::now();
    const double framePeriod = 1.0 / (6.0 * options.rate);
    double lastStep = 0.0, nextFrame = 0.0;
    Cue overcurrent{options.overcurrentAt}, mute{options.muteAt};

    // A stop request ends the wait in poll() at once; one arriving just before the wait is
    // seen when it ends, within a frame period.
    while (!stop) {
        const double now = secondsSince(start);
        motor.step(now - lastStep);
        lastStep = now;
        if (overcurrent.begins(now))
            std::printf(
                "ondalis-sim: %.3f s: overcurrent: the battery current reported climbs "
                "to %.0f A\n",
                now, kOvercurrentAmperes);
        if (mute.begins(now)) {
            std::printf("ondalis-sim: %.3f s: mute: no more telemetry\n", now);
            pending.clear();  // nothing more on the line, not even what was due before
        }
        for (; nextFrame <= now; nextFrame += framePeriod) {
            if (mute.begun) continue;
            const Telemetry t{motor.shaftRevPerSecond(), motor.modulation(),
                              reportedCurrent(motor.batteryCurrent(), options, now),
                              motor.batteryVoltage(), commands.advance};
            const auto bytes = stream.next(t);
            if (pending.size() < kMaxPending)
                pending.insert(pending.end(), bytes.begin(), bytes.end());
            // After a long stall (suspended process) carry on from now rather than flood.
            if (now - nextFrame > 1.0) nextFrame = now;
        }
        if (!pending.empty()) {
            const ssize_t n = write(fd, pending.data(), pending.size());
            if (n > 0) pending.erase(pending.begin(), pending.begin() + n);
            if (n < 0 && errno != EAGAIN && errno != EINTR) return hungUp(options);
        }

        const double wait = std::max(0.001, nextFrame - secondsSince(start));
        pollfd p{fd, POLLIN, 0};
        if (poll(&p, 1, static_cast<int>(std::ceil(std::min(wait, 0.5) * 1000))) < 0) {
            if (errno == EINTR) continue;
            return kSim.fail(std::string("poll: ") + std::strerror(errno));
        }
        if (p.revents == 0) continue;
        std::uint8_t buf[256];
        const ssize_t n = read(fd, buf, sizeof buf);
        // A hung-up line reads as end of file or an error, and would wake poll for ever.
        if (n == 0 || (n < 0 && errno != EAGAIN && errno != EINTR)) return hungUp(options);
        for (ssize_t i = 0; i < n; ++i) {
            const auto found = finder.push(buf[i]);
            if (!found) continue;
            const double at = secondsSince(start);
            if (options.verbose && found->skipped != 0)
                std::printf("%.3f %zu stray byte(s) skipped\n", at, found->skipped);
            // The motor brought up to this moment first, so a new modulation acts from when
            // its frame came and not from the end of the last wait.
            motor.step(at - lastStep);
            lastStep = at;
            applyFrame(commands, found->frame);
            motor.setModulation(driveModulation(commands, motor.modulation()));
            if (options.verbose) std::printf("%.3f %s\n", at, describeFrame(found->frame).c_str());
        }
    }
    return 0;
}

}  // namespace ondalis::sim
