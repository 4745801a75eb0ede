#include "link/posix_serial_port.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <stdexcept>

namespace ondalis {

namespace {

// 2 ms per byte plus 10 ms, for the one byte each call moves.
constexpr std::chrono::milliseconds kByteTimeout{12};

// 38400 8N1, raw, no flow control of any kind. HUPCL drops DTR and RTS again on close.
void applyLineSettings(int fd) {
    termios t{};
    if (::tcgetattr(fd, &t) != 0) return;
    ::cfmakeraw(&t);
    t.c_iflag &= ~(IXON | IXOFF | IXANY | INPCK);
    t.c_cflag &= ~(CSIZE | PARENB | CSTOPB | CRTSCTS);
    t.c_cflag |= CS8 | CLOCAL | CREAD | HUPCL;
    ::cfsetispeed(&t, B38400);
    ::cfsetospeed(&t, B38400);
    ::tcsetattr(fd, TCSANOW, &t);
}

bool isGone(int error) {
    return error != EAGAIN && error != EWOULDBLOCK && error != EINTR;
}

}  // namespace

std::string openErrorText(int error) {
    switch (error) {
        case ENOENT:
        case ENODEV:
        case ENXIO:
            return "no such device";
        case EACCES:
        case EPERM:
            // Debian and most distributions give serial devices to this group.
            return "permission denied — add your user to the dialout group: "
                   "sudo usermod -aG dialout $USER, then log in again";
        case EBUSY:
        case EWOULDBLOCK:
            return "in use by another program";
        case ENOTTY:
        case EISDIR:
            return "not a serial device";
        default:
            return std::strerror(error);
    }
}

PosixSerialPort::PosixSerialPort(PortResolver resolve) : resolve_(std::move(resolve)) {}

PosixSerialPort::PosixSerialPort(std::function<std::string(const std::string&)> resolvePath)
    : resolve_([resolvePath = std::move(resolvePath)](const std::string& name) {
          return PortMapping{resolvePath(name), {}, {}};
      }) {}

PosixSerialPort::~PosixSerialPort() {
    ClosePort();
}

void PosixSerialPort::setComName(const std::string& name) {
    if (isOpen()) throw std::logic_error("Device already assigned (open)");
    comName_ = name;
}

int PosixSerialPort::failOpen(int error) {
    lastOpenError_ = openErrorText(error);
    return -1;
}

int PosixSerialPort::OpenPort() {
    ClosePort();
    // Resolved once per open: the settings may change between two opens, and the
    // diagnostics must name what this open tried.
    tried_ = resolve_ ? resolve_(comName_) : PortMapping{};
    const std::string& path = tried_.path;
    if (path.empty()) {
        if (tried_.refusal.empty()) return failOpen(ENOENT);
        lastOpenError_ = tried_.refusal;
        return -1;
    }
    const int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return failOpen(errno);
    struct stat st {};
    int error = 0;
    if (::fstat(fd, &st) != 0 || !S_ISCHR(st.st_mode) || !::isatty(fd))
        error = ENOTTY;
    else if (::flock(fd, LOCK_EX | LOCK_NB) != 0 || ::ioctl(fd, TIOCEXCL) != 0)
        error = errno;
    if (error != 0) {
        // Closing drops our lock, if any; the holder's TIOCEXCL is not ours to clear.
        ::close(fd);
        return failOpen(error);
    }
    fd_ = fd;
    lost_ = false;
    lastOpenError_.clear();

    // From here on nothing fails the open: the line keeps what the driver accepted.
    applyLineSettings(fd_);
    int lines = TIOCM_DTR | TIOCM_RTS;
    ::ioctl(fd_, TIOCMBIS, &lines);
    // Linux has no queue sizes to request: the line discipline's 4096-byte buffer is fixed.
    ::tcflush(fd_, TCIFLUSH);  // whatever arrived before us is not ours
    ahead_.drop();
    return 0;
}

void PosixSerialPort::ClosePort() {
    if (fd_ < 0) return;
    ::tcflush(fd_, TCIFLUSH);
    ahead_.drop();
    // The exclusive flag belongs to the tty and would outlive us while anyone else has it open.
    ::ioctl(fd_, TIOCNXCL);
    ::flock(fd_, LOCK_UN);
    ::close(fd_);
    fd_ = -1;
    lost_ = false;
}

bool PosixSerialPort::waitFor(short events, std::chrono::steady_clock::time_point deadline,
                              bool lookWhenLate) {
    for (bool first = true;; first = false) {
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        // Even with the time already up, the caller's first look happens: a thread held up
        // on a busy machine before it must not refuse a line that can take the byte. Only
        // one: a line that keeps saying "ready" yet takes nothing must still time out.
        if (left.count() <= 0 && !(first && lookWhenLate)) return false;
        pollfd p{fd_, events, 0};
        const int n = ::poll(&p, 1, static_cast<int>(std::max<std::int64_t>(0, left.count())));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        // A byte that made it in before a hang-up is still worth reading.
        if (p.revents & events) return true;
        if (p.revents & (POLLERR | POLLHUP | POLLNVAL)) lost_ = true;
        return false;
    }
}

bool PosixSerialPort::readWaiting(std::uint8_t& byte) {
    if (ahead_.take(byte)) return true;
    const ssize_t n = ::read(fd_, ahead_.room(), ReadAhead::kSize);
    if (n <= 0) {
        byte = 0;
        if (n == 0 || isGone(errno)) lost_ = true;  // hung up
        return false;
    }
    ahead_.filled(static_cast<int>(n), n < ReadAhead::kSize);
    return ahead_.take(byte);
}

bool PosixSerialPort::ReadByte(std::uint8_t& byte) {
    if (!isOpen()) return false;
    const auto deadline = std::chrono::steady_clock::now() + kByteTimeout;
    // A byte already waiting is taken without asking poll first; otherwise wait and read
    // again, looping because a wake-up may still find nothing to read (EAGAIN).
    do {
        if (readWaiting(byte)) return true;
    } while (!lost_ && waitFor(POLLIN, deadline, false));
    return false;
}

bool PosixSerialPort::ReadByteNow(std::uint8_t& byte) {
    if (!isOpen()) return false;
    // The ticks of a beat run back to back: the one after the read-ahead ran out would only
    // find the driver's queue as the read that emptied it left it (see RxQueueCount).
    if (ahead_.count() == 0 && ahead_.freshlyDrained()) {
        byte = 0;
        return false;
    }
    return readWaiting(byte);
}

bool PosixSerialPort::WriteByte(std::uint8_t byte) {
    if (!isOpen()) return false;
    const auto deadline = std::chrono::steady_clock::now() + kByteTimeout;
    // Written only once the line can take it, so a byte that timed out never goes out later.
    for (bool first = true; !lost_ && waitFor(POLLOUT, deadline, first); first = false) {
        const ssize_t n = ::write(fd_, &byte, 1);
        if (n == 1) return true;
        if (n < 0 && isGone(errno)) lost_ = true;
    }
    return false;
}

int PosixSerialPort::RxQueueCount() {
    if (!isOpen()) return -1;
    if (lost_) return 0;
    if (ahead_.freshlyDrained()) return ahead_.count();
    int waiting = 0;
    if (::ioctl(fd_, FIONREAD, &waiting) != 0) return 0;
    return ahead_.count() + waiting;
}

}  // namespace ondalis
