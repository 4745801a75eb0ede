#include "sim/line.h"

#include <fcntl.h>
#include <pty.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <system_error>

namespace ondalis::sim {

namespace {

[[noreturn]] void fail(const std::string& what, int error = errno) {
    throw std::system_error(error, std::generic_category(), what);
}

void setLine(int fd, const std::string& name) {
    termios t{};
    if (tcgetattr(fd, &t) != 0) fail(name + " is not a terminal");
    cfmakeraw(&t);
    t.c_cflag &= ~(CSTOPB | PARENB | CRTSCTS);
    t.c_cflag |= CS8 | CLOCAL | CREAD;
    t.c_iflag &= ~(IXON | IXOFF | IXANY);
    cfsetispeed(&t, B38400);
    cfsetospeed(&t, B38400);
    if (tcsetattr(fd, TCSANOW, &t) != 0) fail("cannot set the line of " + name);
}

// A link belongs to the simulator that holds PATH.lock: the lock goes with its process, so a
// link left by one that ended (even killed) is free to take, and a running one's never is.
// The lock file goes with its last owner; whoever finds it gone after locking it takes the
// new one, so two simulators never both think they own a link. The descriptor, or -1 when a
// running simulator holds it (`owner` is then its process id).
int takeLock(const std::string& path, std::string& owner) {
    int fd = -1;
    for (;;) {
        fd = open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd < 0) fail("cannot create " + path);
        if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
            if (errno != EWOULDBLOCK) fail("cannot lock " + path);
            char buf[32] = {};
            const ssize_t n = pread(fd, buf, sizeof buf - 1, 0);
            owner = n > 0 ? std::string(buf, std::strcspn(buf, "\n")) : "?";
            close(fd);
            return -1;
        }
        struct stat held {
        }, named{};
        if (fstat(fd, &held) == 0 && stat(path.c_str(), &named) == 0 &&
            held.st_dev == named.st_dev && held.st_ino == named.st_ino)
            break;
        close(fd);
    }
    const std::string pid = std::to_string(getpid()) + "\n";
    if (ftruncate(fd, 0) != 0 || pwrite(fd, pid.data(), pid.size(), 0) < 0)
        fail("cannot write " + path);
    return fd;
}

// Published in one step (a new link renamed over the old), so the panel never finds none.
void publish(const std::string& path, const std::string& target) {
    struct stat st {};
    if (lstat(path.c_str(), &st) == 0 && !S_ISLNK(st.st_mode))
        fail(path + " exists and is not a symbolic link", EEXIST);
    const std::string tmp = path + ".new." + std::to_string(getpid());
    unlink(tmp.c_str());
    if (symlink(target.c_str(), tmp.c_str()) != 0) fail("cannot create " + tmp);
    if (rename(tmp.c_str(), path.c_str()) != 0) {
        const int error = errno;
        unlink(tmp.c_str());
        fail("cannot publish " + path, error);
    }
}

}  // namespace

Line::Line(const Options& options) {
    if (const std::string& device = options.device; !device.empty()) {
        fd_ = open(device.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
        if (fd_ < 0) fail("cannot open " + device);
        setLine(fd_, device);
        tcflush(fd_, TCIOFLUSH);
        std::printf("ondalis-sim: motor controller on %s (38400 8N1)\n", device.c_str());
        return;
    }
    char name[PATH_MAX] = {};
    if (openpty(&fd_, &slave_, name, nullptr, nullptr) != 0)
        fail("cannot create a pseudo-terminal");
    // Our own slave descriptor stays open for the whole run: with it the master never sees a
    // hang-up when the panel closes the port. No lock or exclusive mode on it, as the panel
    // takes both when it opens the port.
    setLine(slave_, name);
    fcntl(fd_, F_SETFL, fcntl(fd_, F_GETFL) | O_NONBLOCK);
    fcntl(fd_, F_SETFD, FD_CLOEXEC);
    fcntl(slave_, F_SETFD, FD_CLOEXEC);
    std::string owner;
    lockFd_ = takeLock(options.link + ".lock", owner);
    if (lockFd_ < 0) throw LinkTaken{options.link, owner};
    lock_ = options.link + ".lock";
    publish(options.link, name);
    link_ = options.link;
    target_ = name;
    std::printf("ondalis-sim: motor controller on %s, linked as %s\n", name, link_.c_str());
}

Line::~Line() {
    // Only a link still pointing at our terminal is removed.
    if (!link_.empty()) {
        char buf[PATH_MAX];
        const ssize_t n = readlink(link_.c_str(), buf, sizeof buf - 1);
        if (n >= 0 && std::string(buf, static_cast<std::size_t>(n)) == target_)
            unlink(link_.c_str());
    }
    // Removed while still held, so nobody takes the old file after us.
    if (lockFd_ >= 0) {
        unlink(lock_.c_str());
        close(lockFd_);
    }
    if (slave_ >= 0) close(slave_);
    if (fd_ >= 0) close(fd_);
}

}  // namespace ondalis::sim
