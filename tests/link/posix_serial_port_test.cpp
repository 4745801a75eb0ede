#include <fcntl.h>
#include <grp.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "link/port_settings.h"
#include "link/posix_serial_port.h"
#include "support/pty.h"
#include "support/temp_dir.h"

namespace ondalis {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using test::Pty;

PosixSerialPort portOn(const std::string& path) {
    return PosixSerialPort([path](const std::string&) { return path; });
}

template <typename F>
std::chrono::milliseconds timed(F&& f) {
    const auto start = Clock::now();
    f();
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start);
}

bool exclusiveFlag(int fd) {
    int on = -1;
    ::ioctl(fd, TIOCGEXCL, &on);
    return on == 1;
}

std::vector<std::uint8_t> everyByteValue() {
    std::vector<std::uint8_t> bytes;
    for (int v = 0; v < 256; ++v) bytes.push_back(static_cast<std::uint8_t>(v));
    return bytes;
}

// Leaves the tty the way a previous program might have: cooked, echoing, 9600 7E2 with
// hardware and software flow control. Opening the port must undo every bit of it.
void spoilLine(int fd) {
    termios t{};
    ASSERT_EQ(::tcgetattr(fd, &t), 0);
    t.c_iflag |= IXON | IXOFF | IXANY | ICRNL | INPCK | ISTRIP;
    t.c_oflag |= OPOST | ONLCR;
    t.c_lflag |= ICANON | ECHO | ISIG | IEXTEN;
    t.c_cflag &= ~(CSIZE | CLOCAL);
    t.c_cflag |= CS7 | PARENB | CSTOPB | CRTSCTS;
    ::cfsetispeed(&t, B9600);
    ::cfsetospeed(&t, B9600);
    ASSERT_EQ(::tcsetattr(fd, TCSANOW, &t), 0);
}

void openOnSpoiledLine(Pty& pty, PosixSerialPort& port) {
    ASSERT_NO_FATAL_FAILURE(spoilLine(pty.slave()));
    ASSERT_EQ(port.OpenPort(), 0);
}

// A folder holding one plain file.
class TempFiles {
public:
    TempFiles() {
        const int fd = ::open(file().c_str(), O_CREAT | O_WRONLY, 0600);
        ::close(fd);
    }
    const std::string& dir() const { return dir_.path; }
    std::string file() const { return dir_.path + "/plain"; }

private:
    const test::TempDir dir_{"ondalis-port"};
};

TEST(PosixSerialPort, OpenRefusesWhatIsNotAFreeSerialDevice) {
    TempFiles temp;
    Pty pty;
    auto holder = portOn(pty.slavePath());
    ASSERT_EQ(holder.OpenPort(), 0);

    struct Row {
        const char* what;
        std::string path;
        const char* reason;
    };
    const Row rows[] = {
        {"missing", temp.dir() + "/no-such-device", "no such device"},
        {"empty path", "", "no such device"},
        {"regular file", temp.file(), "not a serial device"},
        {"not a tty", "/dev/null", "not a serial device"},
        {"directory", temp.dir(), "not a serial device"},
        {"held by another port object", pty.slavePath(), "in use by another program"},
    };
    for (const Row& r : rows) {
        auto port = portOn(r.path);
        EXPECT_EQ(port.OpenPort(), -1) << r.what;
        EXPECT_FALSE(port.isOpen()) << r.what;
        EXPECT_EQ(port.RxQueueCount(), -1) << r.what;
        EXPECT_EQ(port.lastOpenError(), r.reason) << r.what;
        EXPECT_EQ(port.devicePath(), r.path) << r.what;
    }
    // The failed attempt must not have disturbed the holder.
    EXPECT_TRUE(holder.isOpen());
    EXPECT_TRUE(exclusiveFlag(pty.slave()));
}

TEST(PosixSerialPort, UnknownComNameNeverOpens) {
    PosixSerialPort port(portResolver());
    port.setComName("Com3");
    EXPECT_EQ(port.OpenPort(), -1);
    EXPECT_FALSE(port.isOpen());
}

TEST(PosixSerialPort, DeviceIsFreeAgainOnceTheHolderCloses) {
    Pty pty;
    auto second = portOn(pty.slavePath());
    {
        auto first = portOn(pty.slavePath());
        ASSERT_EQ(first.OpenPort(), 0);
        EXPECT_EQ(second.OpenPort(), -1);
        first.ClosePort();
        // The tty's exclusive flag outlives a plain close while the tty is open elsewhere.
        EXPECT_FALSE(exclusiveFlag(pty.slave()));
        EXPECT_EQ(second.OpenPort(), 0);
        EXPECT_EQ(first.OpenPort(), -1);
        second.ClosePort();
        ASSERT_EQ(first.OpenPort(), 0);
    }  // destroying the holder closes it
    EXPECT_EQ(second.OpenPort(), 0);
}

// Closes both ends on the way out, so a child waiting on it is never left behind.
struct Pipe {
    int fd[2] = {-1, -1};
    Pipe() {
        if (::pipe(fd) != 0) throw std::runtime_error("pipe failed");
    }
    ~Pipe() {
        for (int f : fd)
            if (f >= 0) ::close(f);
    }
    int readEnd() const { return fd[0]; }
    int writeEnd() const { return fd[1]; }
};

TEST(PosixSerialPort, DeviceHeldByAnotherProcessOpensOnceItLetsGo) {
    Pty pty;
    Pipe ready, go;
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::close(go.writeEnd());  // an early exit of the test then ends the wait below
        auto port = portOn(pty.slavePath());
        const char result = port.OpenPort() == 0 ? 'y' : 'n';
        (void)!::write(ready.writeEnd(), &result, 1);
        char c;
        (void)!::read(go.readEnd(), &c, 1);
        port.ClosePort();
        ::_exit(0);
    }
    char childOpened = 0;
    ASSERT_EQ(::read(ready.readEnd(), &childOpened, 1), 1);
    ASSERT_EQ(childOpened, 'y');

    auto port = portOn(pty.slavePath());
    EXPECT_EQ(port.OpenPort(), -1);
    EXPECT_EQ(port.lastOpenError(), "in use by another program");

    (void)!::write(go.writeEnd(), "x", 1);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_EQ(port.OpenPort(), 0);
    EXPECT_EQ(port.lastOpenError(), "") << "a successful open forgets the last failure";
}

TEST(PosixSerialPort, DeviceTheUserMayNotOpenGivesTheDialoutHint) {
    Pty pty;
    ASSERT_EQ(::chmod(pty.slavePath().c_str(), 0), 0);
    Pipe said;
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // Root may open anything: make the attempt as nobody.
        if (::geteuid() == 0 &&
            (::setgroups(0, nullptr) != 0 || ::setgid(65534) != 0 || ::setuid(65534) != 0))
            ::_exit(1);
        auto port = portOn(pty.slavePath());
        const std::string text = port.OpenPort() == -1 ? port.lastOpenError() : "opened";
        (void)!::write(said.writeEnd(), text.data(), text.size());
        ::_exit(0);
    }
    ::close(said.fd[1]);
    said.fd[1] = -1;
    std::string text;
    char buf[256];
    for (ssize_t n; (n = ::read(said.readEnd(), buf, sizeof buf)) > 0;) text.append(buf, n);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "could not become nobody";
    EXPECT_EQ(text,
              "permission denied — add your user to the dialout group: "
              "sudo usermod -aG dialout $USER, then log in again");
}

TEST(PosixSerialPort, OpenErrorsNameTheReasonOrFallBackToTheSystemsWords) {
    // The kernel's other ways of saying "no device" or "taken", and one it has no words of
    // ours for.
    const struct {
        int error;
        std::string text;
    } rows[] = {
        {ENXIO, "no such device"},
        {ENODEV, "no such device"},
        {EBUSY, "in use by another program"},
        {EIO, std::strerror(EIO)},
    };
    for (const auto& r : rows) EXPECT_EQ(openErrorText(r.error), r.text) << r.error;
}

TEST(PosixSerialPort, OpenOnAnOpenPortClosesFirst) {
    Pty pty;
    auto path = std::make_shared<std::string>(pty.slavePath());
    PosixSerialPort port([path](const std::string&) { return *path; });
    ASSERT_EQ(port.OpenPort(), 0);
    EXPECT_EQ(port.OpenPort(), 0);  // our own lock must not stand in the way

    // A failed reopen leaves the port closed, not still holding the old device.
    *path = "/dev/null";
    EXPECT_EQ(port.OpenPort(), -1);
    EXPECT_FALSE(port.isOpen());
    EXPECT_EQ(portOn(pty.slavePath()).OpenPort(), 0);
}

TEST(PosixSerialPort, OpenSetsRaw38400EightNoneOneWithoutFlowControl) {
    Pty pty;
    auto port = portOn(pty.slavePath());
    ASSERT_NO_FATAL_FAILURE(openOnSpoiledLine(pty, port));

    termios t{};
    ASSERT_EQ(::tcgetattr(pty.slave(), &t), 0);
    EXPECT_EQ(::cfgetispeed(&t), static_cast<speed_t>(B38400));
    EXPECT_EQ(::cfgetospeed(&t), static_cast<speed_t>(B38400));
    EXPECT_EQ(t.c_cflag & CSIZE, static_cast<tcflag_t>(CS8));

    struct Flag {
        const char* what;
        tcflag_t field;
        tcflag_t mask;
        bool set;
    };
    const Flag flags[] = {
        {"PARENB", t.c_cflag, PARENB, false},   {"CSTOPB", t.c_cflag, CSTOPB, false},
        {"CLOCAL", t.c_cflag, CLOCAL, true},    {"CREAD", t.c_cflag, CREAD, true},
        {"CRTSCTS", t.c_cflag, CRTSCTS, false}, {"IXON", t.c_iflag, IXON, false},
        {"IXOFF", t.c_iflag, IXOFF, false},     {"IXANY", t.c_iflag, IXANY, false},
        {"INPCK", t.c_iflag, INPCK, false},     {"ISTRIP", t.c_iflag, ISTRIP, false},
        {"ICRNL", t.c_iflag, ICRNL, false},     {"OPOST", t.c_oflag, OPOST, false},
        {"ICANON", t.c_lflag, ICANON, false},   {"ECHO", t.c_lflag, ECHO, false},
        {"ISIG", t.c_lflag, ISIG, false},       {"IEXTEN", t.c_lflag, IEXTEN, false},
    };
    for (const Flag& f : flags) EXPECT_EQ((f.field & f.mask) != 0, f.set) << f.what;
}

TEST(PosixSerialPort, ReadTakesWaitingBytesInOrderCountingDown) {
    Pty pty;
    auto port = portOn(pty.slavePath());
    ASSERT_NO_FATAL_FAILURE(openOnSpoiledLine(pty, port));
    const auto sent = everyByteValue();
    pty.write(sent);
    ASSERT_TRUE(pty.waitQueued(256));
    EXPECT_EQ(port.RxQueueCount(), 256);

    for (std::size_t i = 0; i < sent.size(); ++i) {
        std::uint8_t b = 0;
        ASSERT_TRUE(port.ReadByte(b)) << i;
        EXPECT_EQ(b, sent[i]);
        EXPECT_EQ(port.RxQueueCount(), static_cast<int>(sent.size() - i - 1));
    }
    std::uint8_t b = 0x55;
    EXPECT_FALSE(port.ReadByte(b));
    EXPECT_EQ(b, 0);
    EXPECT_TRUE(pty.readAll().empty()) << "received bytes were echoed";
}

TEST(PosixSerialPort, ReadOnASilentLineWaitsItsTimeOutAndStoresZero) {
    Pty pty;
    auto port = portOn(pty.slavePath());
    ASSERT_EQ(port.OpenPort(), 0);
    for (int i = 0; i < 3; ++i) {
        std::uint8_t b = 0x55;
        bool got = true;
        const auto took = timed([&] { got = port.ReadByte(b); });
        EXPECT_FALSE(got);
        EXPECT_EQ(b, 0);
        EXPECT_GE(took, 12ms);
        EXPECT_LT(took, 500ms);
    }
    EXPECT_EQ(port.RxQueueCount(), 0);
}

TEST(PosixSerialPort, ClosedPortFailsAtOnceAndLeavesEverythingAlone) {
    Pty pty;
    auto neverOpened = portOn(pty.slavePath());
    auto closedAgain = portOn(pty.slavePath());
    ASSERT_EQ(closedAgain.OpenPort(), 0);
    closedAgain.ClosePort();
    pty.write({0x41, 0x42});
    ASSERT_TRUE(pty.waitQueued(2));

    for (PosixSerialPort* port : {&neverOpened, &closedAgain}) {
        std::uint8_t b = 0x55;
        // Fifty reads or fifty writes that each waited the 12 ms time-out would take 600 ms;
        // calls that fail at once take next to nothing even on a busy machine.
        const auto took = timed([&] {
            for (int i = 0; i < 50; ++i) {
                EXPECT_FALSE(port->ReadByte(b));
                EXPECT_FALSE(port->WriteByte(0x33));
            }
        });
        EXPECT_EQ(b, 0x55);
        EXPECT_LT(took, 600ms);
        EXPECT_EQ(port->RxQueueCount(), -1);
        EXPECT_FALSE(port->isOpen());
        EXPECT_FALSE(port->isLost());
        port->ClosePort();  // nothing to do, nothing to break
    }
    EXPECT_TRUE(pty.readAll().empty());
    EXPECT_EQ(pty.queued(), 2) << "a closed port consumed input";
}

TEST(PosixSerialPort, WriteSendsEachByteUnchangedInOrder) {
    Pty pty;
    auto port = portOn(pty.slavePath());
    ASSERT_NO_FATAL_FAILURE(openOnSpoiledLine(pty, port));
    const auto bytes = everyByteValue();
    for (std::uint8_t b : bytes) ASSERT_TRUE(port.WriteByte(b)) << int(b);
    EXPECT_EQ(pty.readN(bytes.size()), bytes);
    EXPECT_TRUE(pty.readAll().empty());
}

TEST(PosixSerialPort, WriteToAStalledPeerNeverSendsATimedOutByteLater) {
    Pty pty;
    auto port = portOn(pty.slavePath());
    ASSERT_EQ(port.OpenPort(), 0);

    std::vector<std::uint8_t> accepted;
    int failures = 0;
    for (unsigned i = 0; failures < 3 && i < 4'000'000; ++i) {
        const auto b = static_cast<std::uint8_t>(i % 251);
        bool ok = false;
        const auto took = timed([&] { ok = port.WriteByte(b); });
        if (ok) {
            accepted.push_back(b);
        } else {
            ++failures;
            EXPECT_LT(took, 500ms);
        }
    }
    ASSERT_EQ(failures, 3) << "the line never filled up";
    EXPECT_FALSE(port.isLost());

    EXPECT_EQ(pty.readN(accepted.size()), accepted);
    EXPECT_TRUE(pty.readAll().empty());
    // Nothing held back is sent along with the next byte either.
    ASSERT_TRUE(port.WriteByte(0xFE));
    EXPECT_EQ(pty.readN(1), std::vector<std::uint8_t>{0xFE});
    EXPECT_TRUE(pty.readAll().empty());
}

TEST(PosixSerialPort, HangUpMarksThePortLostAndEveryCallFailsFast) {
    enum class First { Read, Write };
    for (First first : {First::Read, First::Write}) {
        SCOPED_TRACE(first == First::Read ? "read first" : "write first");
        Pty pty;
        auto port = portOn(pty.slavePath());
        ASSERT_EQ(port.OpenPort(), 0);
        pty.closeMaster();

        std::uint8_t b = 0x55;
        const auto took = timed(
            [&] { EXPECT_FALSE(first == First::Read ? port.ReadByte(b) : port.WriteByte(0x11)); });
        EXPECT_LT(took, 500ms);
        EXPECT_TRUE(port.isLost());
        EXPECT_TRUE(port.isOpen());

        // Fifty reads or fifty writes that each waited 12 ms would take 600 ms; a lost port
        // must not wait at all.
        const auto many = timed([&] {
            for (int i = 0; i < 50; ++i) {
                b = 0x55;
                EXPECT_FALSE(port.ReadByte(b));
                EXPECT_FALSE(port.WriteByte(0x22));
            }
        });
        EXPECT_LT(many, 600ms);
        EXPECT_EQ(b, 0);
        EXPECT_EQ(port.RxQueueCount(), 0);

        port.ClosePort();
        EXPECT_FALSE(port.isOpen());
        EXPECT_FALSE(port.isLost());
        EXPECT_EQ(port.OpenPort(), -1);  // the device is gone
    }
}

TEST(PosixSerialPort, CloseDiscardsWhatWasNotRead) {
    // Taking one byte first reads the rest ahead of the caller: those go too.
    for (const int taken : {0, 1}) {
        SCOPED_TRACE(taken);
        Pty pty;
        auto port = portOn(pty.slavePath());
        ASSERT_EQ(port.OpenPort(), 0);
        pty.write({0xAA, 0x50, 0x01, 0x01, 0xAA});
        ASSERT_TRUE(pty.waitQueued(5));
        std::uint8_t b = 0x55;
        for (int i = 0; i < taken; ++i) ASSERT_TRUE(port.ReadByte(b));
        port.ClosePort();
        EXPECT_EQ(pty.queued(), 0);

        ASSERT_EQ(port.OpenPort(), 0);
        EXPECT_FALSE(port.ReadByte(b));
        EXPECT_EQ(port.RxQueueCount(), 0);
    }
}

// The bytes taken from the driver in one read and not yet handed out are still waiting, as
// are those that came after that read.
TEST(PosixSerialPort, CountIncludesBytesReadAheadAndThoseThatCameSince) {
    Pty pty;
    auto port = portOn(pty.slavePath());
    ASSERT_EQ(port.OpenPort(), 0);
    pty.write({1, 2, 3, 4, 5});
    ASSERT_TRUE(pty.waitQueued(5));
    std::uint8_t b = 0;
    ASSERT_TRUE(port.ReadByte(b));
    EXPECT_EQ(b, 1);
    EXPECT_EQ(port.RxQueueCount(), 4);

    std::this_thread::sleep_for(2ms);  // past the moment the driver's queue was seen empty
    pty.write({6, 7, 8});
    ASSERT_TRUE(pty.waitQueued(3));
    EXPECT_EQ(port.RxQueueCount(), 7);
    for (std::uint8_t expected = 2; expected <= 8; ++expected) {
        ASSERT_TRUE(port.ReadByteNow(b));
        EXPECT_EQ(b, expected);
        EXPECT_EQ(port.RxQueueCount(), 8 - expected);
    }
    EXPECT_FALSE(port.ReadByteNow(b));
}

TEST(PosixSerialPort, OpenDiscardsInputThatArrivedBefore) {
    Pty pty;
    pty.write({0xAA, 0x56, 0x02, 0x00, 0xAA});
    ASSERT_TRUE(pty.waitQueued(5));
    auto port = portOn(pty.slavePath());
    ASSERT_EQ(port.OpenPort(), 0);
    EXPECT_EQ(port.RxQueueCount(), 0);
    std::uint8_t b = 0x55;
    EXPECT_FALSE(port.ReadByte(b));

    pty.write({0x42});
    ASSERT_TRUE(pty.waitQueued(1));
    EXPECT_TRUE(port.ReadByte(b));
    EXPECT_EQ(b, 0x42);
}

TEST(PosixSerialPort, ComNameChangeIsRefusedWhileOpen) {
    Pty pty;
    std::vector<std::string> asked;
    PosixSerialPort port([&](const std::string& name) {
        asked.push_back(name);
        return pty.slavePath();
    });
    EXPECT_EQ(port.comName(), "Com1");
    port.setComName("Com2");
    ASSERT_EQ(port.OpenPort(), 0);
    EXPECT_EQ(asked, std::vector<std::string>{"Com2"});

    try {
        port.setComName("Com1");
        ADD_FAILURE() << "no error";
    } catch (const std::logic_error& e) {
        EXPECT_STREQ(e.what(), "Device already assigned (open)");
    }
    EXPECT_EQ(port.comName(), "Com2");
    EXPECT_TRUE(port.isOpen());

    port.ClosePort();
    port.setComName("Com1");
    EXPECT_EQ(port.comName(), "Com1");
}

}  // namespace
}  // namespace ondalis
