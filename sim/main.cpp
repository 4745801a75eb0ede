// ondalis-sim: a simulated motor controller for the Ondalis panel, on a pseudo-terminal or
// a serial device.
#include <fcntl.h>
#include <getopt.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "sim/controller.h"
#include "sim/motor_model.h"
#include "sim/replay.h"
#include "sim/telemetry.h"

using namespace ondalis;
using namespace ondalis::sim;

namespace {

constexpr const char* kHelp = R"(Usage: ondalis-sim [OPTION]...
A simulated motor controller for the Ondalis panel: a 24 V battery and a 5-pole-pair
BLDC motor that reaches about 50 rev/s at full modulation. It listens for the panel's
commands and streams the six telemetry frames of its own accord.

By default it creates a pseudo-terminal and publishes its path as a symbolic link, by
default $XDG_RUNTIME_DIR/ondalis-sim, or /tmp/ondalis-sim-UID without XDG_RUNTIME_DIR.
Point the panel at the link, e.g. ONDALIS_COM1=LINK, and choose "COM1".

  --link PATH            publish the pseudo-terminal as PATH (removed on exit). A link
                         left by a simulator that has ended is replaced; one that a
                         running simulator owns is left alone and this one exits 1
  --device PATH          use this serial device instead (38400 8N1 raw), e.g. across a
                         null-modem cable to a panel on another machine
  --rate N               frames of each of the six kinds per second (default 10,
                         i.e. 300 bytes/s; 1 to 128)
  --verbose              print every frame received, decoded and timestamped, and any
                         stray bytes
  --replay FILE          instead of simulating, send the received (rx) rows of a record
                         made with `ondalis --record FILE` with their timing, starting
                         when the panel opens the port, then exit
  --speed X              replay X times as fast (default 1)
  -h, --help             show this text
  --version              show the version

Faults, for testing the panel's receive side:
  --drop-every N         drop one telemetry byte every N bytes
  --extra-every N        insert one stray byte every N bytes
  --garbage              random bytes between frames now and then
  --burst N              send N frames at once now and then
  --zero-period-every N  every Nth CommutationPeriod frame carries 0
  --seed N               seed of the random faults (default 1)

Modes: voltage mode drives the modulation from the voltage setpoint (1023 = 100 %).
The panel sends no setpoint in speed or torque mode, so these hold the modulation they
took over from the previous mode (bumpless change) until another mode or the switch
changes it. No mode, or communication off, switches the bridge off and the motor coasts;
communication off also returns the controller to no mode with a zero setpoint, as the
panel does. The phase advance is echoed as the phase offset; it does not change the
motor's behaviour.
)";

volatile sig_atomic_t g_stop = 0;

void onSignal(int) {
    g_stop = 1;
}

struct Options {
    std::string link;
    std::string device;
    unsigned rate = 10;
    bool verbose = false;
    std::string replay;
    double speed = 1.0;
    Faults faults;
};

[[noreturn]] void showHelp() {
    std::fputs(kHelp, stdout);
    std::exit(0);
}

[[noreturn]] void usage(const std::string& message) {
    std::fprintf(stderr, "ondalis-sim: %s\nTry 'ondalis-sim --help' for more information.\n",
                 message.c_str());
    std::exit(2);
}

// An option's value as given on the command line.
struct Value {
    const char* option;
    const char* text;

    unsigned number(unsigned min, unsigned max) const {
        char* end = nullptr;
        errno = 0;
        const unsigned long v = std::strtoul(text, &end, 10);
        if (errno != 0 || end == text || *end != '\0' || text[0] == '-' || v < min || v > max) {
            const std::string m = std::string("--") + option + " wants a number from " +
                                  std::to_string(min) + " to " + std::to_string(max);
            usage(m);
        }
        return static_cast<unsigned>(v);
    }
};

// Each option once: its name, whether it takes a value, and what it sets.
struct Flag {
    const char* name;
    bool takesValue;
    void (*apply)(Options& o, const Value& v);
};

const Flag kFlags[] = {
    {"link", true, [](Options& o, const Value& v) { o.link = v.text; }},
    {"device", true, [](Options& o, const Value& v) { o.device = v.text; }},
    {"rate", true, [](Options& o, const Value& v) { o.rate = v.number(1, 128); }},
    {"verbose", false, [](Options& o, const Value&) { o.verbose = true; }},
    {"help", false, [](Options&, const Value&) { showHelp(); }},
    {"version", false,
     [](Options&, const Value&) {
         std::fputs("ondalis-sim " ONDALIS_VERSION "\n", stdout);
         std::exit(0);
     }},
    {"drop-every", true,
     [](Options& o, const Value& v) { o.faults.dropEvery = v.number(1, UINT_MAX); }},
    {"extra-every", true,
     [](Options& o, const Value& v) { o.faults.extraEvery = v.number(1, UINT_MAX); }},
    {"garbage", false, [](Options& o, const Value&) { o.faults.garbage = true; }},
    {"burst", true, [](Options& o, const Value& v) { o.faults.burst = v.number(1, 1000); }},
    {"zero-period-every", true,
     [](Options& o, const Value& v) { o.faults.zeroPeriodEvery = v.number(1, UINT_MAX); }},
    {"seed", true, [](Options& o, const Value& v) { o.faults.seed = v.number(0, UINT32_MAX); }},
    {"replay", true, [](Options& o, const Value& v) { o.replay = v.text; }},
    {"speed", true,
     [](Options& o, const Value& v) {
         char* end = nullptr;
         o.speed = std::strtod(v.text, &end);
         if (end == v.text || *end != '\0' || !(o.speed >= 0.01 && o.speed <= 1000))
             usage("--speed wants a number from 0.01 to 1000");
     }},
};

std::string defaultLink() {
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (runtime && *runtime) return std::string(runtime) + "/ondalis-sim";
    return "/tmp/ondalis-sim-" + std::to_string(getuid());
}

Options parse(int argc, char** argv) {
    // getopt_long answers an option with 256 + its row, clear of '?' and ':'.
    constexpr int kFirst = 256;
    std::vector<option> longOptions;
    for (const Flag& f : kFlags) {
        const int has = f.takesValue ? required_argument : no_argument;
        longOptions.push_back({f.name, has, nullptr, kFirst + int(&f - kFlags)});
    }
    longOptions.push_back({nullptr, 0, nullptr, 0});
    Options o;
    opterr = 0;
    // The leading ':' tells a missing value (':') from an unknown option ('?').
    for (int c; (c = getopt_long(argc, argv, ":h", longOptions.data(), nullptr)) != -1;) {
        if (c == 'h') showHelp();
        const std::string given = c == '?' && optopt != 0 ? std::string("-") + char(optopt)
                                                          : std::string(argv[optind - 1]);
        if (c == ':') usage("missing value after '" + given + "'.");
        const int row = c - kFirst;
        if (row < 0 || row >= int(std::size(kFlags))) usage("unknown option '" + given + "'.");
        kFlags[row].apply(o, {kFlags[row].name, optarg});
    }
    if (optind < argc) usage("unexpected argument '" + std::string(argv[optind]) + "'.");
    if (!o.link.empty() && !o.device.empty()) usage("--link and --device exclude each other");
    const Faults none;
    if (!o.replay.empty() &&
        (o.rate != 10 || o.faults.dropEvery != none.dropEvery ||
         o.faults.extraEvery != none.extraEvery || o.faults.garbage != none.garbage ||
         o.faults.burst != none.burst || o.faults.zeroPeriodEvery != none.zeroPeriodEvery))
        usage("--replay plays the record as it was: no --rate or fault options with it");
    if (o.replay.empty() && o.speed != 1.0) usage("--speed goes with --replay");
    if (o.device.empty() && o.link.empty()) o.link = defaultLink();
    return o;
}

[[noreturn]] void fail(const std::string& what) {
    std::fprintf(stderr, "ondalis-sim: %s: %s\n", what.c_str(), std::strerror(errno));
    std::exit(1);
}

void setLine(int fd) {
    termios t{};
    if (tcgetattr(fd, &t) != 0) fail("not a terminal");
    cfmakeraw(&t);
    t.c_cflag &= ~(CSTOPB | PARENB | CRTSCTS);
    t.c_cflag |= CS8 | CLOCAL | CREAD;
    t.c_iflag &= ~(IXON | IXOFF | IXANY);
    cfsetispeed(&t, B38400);
    cfsetospeed(&t, B38400);
    if (tcsetattr(fd, TCSANOW, &t) != 0) fail("cannot set the line");
}

// A link belongs to the simulator that holds PATH.lock: the lock goes with its process, so a
// link left by one that ended (even killed) is free to take, and a running one's never is.
// The lock file goes with its last owner; whoever finds it gone after locking it takes the
// new one, so two simulators never both think they own a link.
class LinkLock {
public:
    // False when a running simulator holds it; `owner` is then its process id.
    bool take(const std::string& path, std::string& owner) {
        path_ = path;
        for (;;) {
            fd_ = open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
            if (fd_ < 0) fail("cannot create " + path);
            if (flock(fd_, LOCK_EX | LOCK_NB) != 0) {
                if (errno != EWOULDBLOCK) fail("cannot lock " + path);
                char buf[32] = {};
                const ssize_t n = pread(fd_, buf, sizeof buf - 1, 0);
                owner = n > 0 ? std::string(buf, std::strcspn(buf, "\n")) : "?";
                close(fd_);
                fd_ = -1;
                return false;
            }
            struct stat held {
            }, named{};
            if (fstat(fd_, &held) == 0 && stat(path.c_str(), &named) == 0 &&
                held.st_dev == named.st_dev && held.st_ino == named.st_ino)
                break;
            close(fd_);
        }
        const std::string pid = std::to_string(getpid()) + "\n";
        if (ftruncate(fd_, 0) != 0 || pwrite(fd_, pid.data(), pid.size(), 0) < 0)
            fail("cannot write " + path);
        return true;
    }

    // Removed while still held, so nobody takes the old file after us.
    void release() {
        if (fd_ < 0) return;
        unlink(path_.c_str());
        close(fd_);
        fd_ = -1;
    }

private:
    std::string path_;
    int fd_ = -1;
};

// The link is ours once published; only a link still pointing at our terminal is removed.
struct Link {
    std::string path, target;

    void publish() {
        struct stat st {};
        if (lstat(path.c_str(), &st) == 0 && !S_ISLNK(st.st_mode)) {
            errno = EEXIST;
            fail(path + " exists and is not a symbolic link");
        }
        const std::string tmp = path + ".new." + std::to_string(getpid());
        unlink(tmp.c_str());
        if (symlink(target.c_str(), tmp.c_str()) != 0) fail("cannot create " + tmp);
        if (rename(tmp.c_str(), path.c_str()) != 0) {
            unlink(tmp.c_str());
            fail("cannot publish " + path);
        }
    }

    void remove() const {
        char buf[PATH_MAX];
        const ssize_t n = readlink(path.c_str(), buf, sizeof buf - 1);
        if (n >= 0 && std::string(buf, static_cast<std::size_t>(n)) == target) unlink(path.c_str());
    }
};

// Only a real device can hang up (our own slave descriptor keeps the pty up): the adapter
// was pulled or the line dropped.
int hungUp(const Options& options) {
    std::fprintf(stderr, "ondalis-sim: %s hung up\n",
                 options.device.empty() ? "the terminal" : options.device.c_str());
    return 1;
}

double secondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace

int main(int argc, char** argv) {
    const Options options = parse(argc, argv);
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    Replay replay;
    replay.speed = options.speed;
    if (!options.replay.empty()) {
        std::string error;
        if (!loadReplay(options.replay, replay, error)) {
            std::fprintf(stderr, "ondalis-sim: cannot replay %s: %s\n", options.replay.c_str(),
                         error.c_str());
            return 1;
        }
    }

    // No SA_RESTART: a stop request interrupts the wait at once. One arriving just before
    // the wait is seen when it ends, within a frame period.
    for (int s : {SIGINT, SIGTERM, SIGHUP}) {
        struct sigaction sa {};
        sa.sa_handler = onSignal;
        sigaction(s, &sa, nullptr);
    }

    int fd = -1;
    int slaveKeep = -1;
    LinkLock linkLock;
    Link link;
    if (!options.device.empty()) {
        fd = open(options.device.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0) fail("cannot open " + options.device);
        setLine(fd);
        tcflush(fd, TCIOFLUSH);
        std::printf("ondalis-sim: motor controller on %s (38400 8N1)\n", options.device.c_str());
    } else {
        char name[PATH_MAX] = {};
        if (openpty(&fd, &slaveKeep, name, nullptr, nullptr) != 0)
            fail("cannot create a pseudo-terminal");
        // Our own slave descriptor stays open for the whole run: with it the master never
        // sees a hang-up when the panel closes the port. No lock or exclusive mode on it,
        // as the panel takes both when it opens the port.
        setLine(slaveKeep);
        fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
        fcntl(fd, F_SETFD, FD_CLOEXEC);
        fcntl(slaveKeep, F_SETFD, FD_CLOEXEC);
        std::string owner;
        if (!linkLock.take(options.link + ".lock", owner)) {
            std::fprintf(stderr,
                         "ondalis-sim: %s belongs to a running simulator (process %s); "
                         "give this one another path with --link PATH\n",
                         options.link.c_str(), owner.c_str());
            return 1;
        }
        link = {options.link, name};
        link.publish();
        std::printf("ondalis-sim: motor controller on %s, linked as %s\n", name, link.path.c_str());
    }

    if (!options.replay.empty()) {
        const int status = playReplay(fd, slaveKeep, replay, options.verbose, g_stop);
        if (!link.path.empty()) link.remove();
        linkLock.release();
        if (slaveKeep >= 0) close(slaveKeep);
        close(fd);
        return status;
    }

    MotorModel motor;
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
    int status = 0;

    while (!g_stop) {
        const double now = secondsSince(start);
        motor.step(now - lastStep);
        lastStep = now;
        for (; nextFrame <= now; nextFrame += framePeriod) {
            const Telemetry t{motor.shaftRevPerSecond(), motor.modulation(), motor.batteryCurrent(),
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
            if (n < 0 && errno != EAGAIN && errno != EINTR) {
                status = hungUp(options);
                break;
            }
        }

        const double wait = std::max(0.001, nextFrame - secondsSince(start));
        pollfd p{fd, POLLIN, 0};
        if (poll(&p, 1, static_cast<int>(std::ceil(std::min(wait, 0.5) * 1000))) < 0) {
            if (errno == EINTR) continue;
            fail("poll");
        }
        if (p.revents == 0) continue;
        std::uint8_t buf[256];
        const ssize_t n = read(fd, buf, sizeof buf);
        // A hung-up line reads as end of file or an error, and would wake poll for ever.
        if (n == 0 || (n < 0 && errno != EAGAIN && errno != EINTR)) {
            status = hungUp(options);
            break;
        }
        for (ssize_t i = 0; i < n; ++i) {
            const auto found = finder.push(buf[i]);
            if (!found) continue;
            const double at = secondsSince(start);
            if (options.verbose && found->skipped != 0)
                std::printf("%.3f %zu stray byte(s) skipped\n", at, found->skipped);
            applyFrame(commands, found->frame);
            motor.setModulation(driveModulation(commands, motor.modulation()));
            if (options.verbose) std::printf("%.3f %s\n", at, describeFrame(found->frame).c_str());
        }
    }

    if (!link.path.empty()) link.remove();
    linkLock.release();
    if (slaveKeep >= 0) close(slaveKeep);
    close(fd);
    if (status == 0) std::printf("ondalis-sim: stopped\n");
    return status;
}
