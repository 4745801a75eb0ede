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

#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "link/frame.h"
#include "support/pty.h"
#include "support/sim_process.h"
#include "support/temp_dir.h"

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

}  // namespace
}  // namespace ondalis
