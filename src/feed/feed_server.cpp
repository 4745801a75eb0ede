#include "feed/feed_server.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <QSocketNotifier>
#include <QTimer>
#include <cerrno>
#include <cstring>

#include "rows/feed_lines.h"

namespace ondalis {

struct FeedServer::Reader {
    int fd = -1;
    std::string out;  // bytes the kernel has not taken yet, from `sent` on
    std::size_t sent = 0;
    std::uint64_t dropped = 0;  // rows lost since the last one that got through
    std::size_t input = 0;      // bytes it has written to us, thrown away
    QSocketNotifier* readable = nullptr;
    QSocketNotifier* writable = nullptr;
    bool gone = false;

    std::size_t held() const { return out.size() - sent; }
};

namespace {

constexpr int kSendFlags = MSG_DONTWAIT | MSG_NOSIGNAL;
constexpr std::size_t kSendAtOnce = 4096;

std::string folderOf(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

// The folder of the socket, made 0700 (with any missing parents) when it is not there. One
// that another user owns is not ours to serve from: they could replace the socket.
bool makeFolder(const std::string& dir, std::string& why) {
    struct stat st {};
    if (::stat(dir.c_str(), &st) == 0) {
        if (!S_ISDIR(st.st_mode)) {
            why = dir + " is not a folder";
            return false;
        }
        if (st.st_uid != ::getuid() && st.st_uid != 0) {
            why = "the folder " + dir + " belongs to another user";
            return false;
        }
        return true;
    }
    if (errno != ENOENT || dir == "/" || dir == ".") {
        why = "cannot reach the folder " + dir + ": " + std::strerror(errno);
        return false;
    }
    if (!makeFolder(folderOf(dir), why)) return false;
    if (::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) {
        why = "cannot create the folder " + dir + ": " + std::strerror(errno);
        return false;
    }
    return makeFolder(dir, why);
}

bool addressOf(const std::string& path, sockaddr_un& addr) {
    addr = {};
    addr.sun_family = AF_UNIX;
    if (path.size() >= sizeof addr.sun_path) return false;
    std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
    return true;
}

// Whether a panel listens on the socket at `path`; -1 with errno when that cannot be told.
int someoneListens(const sockaddr_un& addr) {
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) return -1;
    int answer = 1;  // connected, or its queue of connections is full: alive either way
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) != 0 &&
        errno != EAGAIN && errno != EINPROGRESS)
        answer = errno == ECONNREFUSED ? 0 : -1;
    const int saved = errno;
    ::close(fd);
    errno = saved;
    return answer;
}

const char* whatIsThere(const struct stat& st) {
    if (S_ISREG(st.st_mode)) return "a file";
    if (S_ISDIR(st.st_mode)) return "a folder";
    if (S_ISLNK(st.st_mode)) return "a symbolic link";
    return "not a socket";
}

}  // namespace

FeedServer::FeedServer(std::string path, std::string welcome, Limits limits)
    : path_(std::move(path)), welcome_(std::move(welcome)), limits_(limits) {
    // A zero timer, unlike a posted call, needs no system call to wake the loop it runs in.
    flushSoon_.setSingleShot(true);
    flushSoon_.setInterval(0);
    connect(&flushSoon_, &QTimer::timeout, this, &FeedServer::flushAll);
}

FeedServer::~FeedServer() {
    for (auto& r : readers_) {
        if (r->gone) continue;
        flush(*r);  // once, without waiting: what a slow reader has not taken is lost
        if (!r->gone) ::close(r->fd);
    }
    if (listen_ < 0) return;
    ::close(listen_);
    struct stat st {};
    if (::lstat(path_.c_str(), &st) == 0 && st.st_dev == dev_ && st.st_ino == ino_)
        ::unlink(path_.c_str());
}

FeedServer::Claim FeedServer::listen(std::string& why) {
    const std::string noFeed = "no feed: ";
    sockaddr_un addr;
    if (!addressOf(path_, addr)) {
        why = noFeed + path_ + " is too long for a socket's path";
        return Claim::Refused;
    }
    std::string folderWhy;
    if (!makeFolder(folderOf(path_), folderWhy)) {
        why = noFeed + folderWhy;
        return Claim::Refused;
    }
    struct stat st {};
    if (::lstat(path_.c_str(), &st) == 0) {
        if (!S_ISSOCK(st.st_mode)) {
            why = noFeed + path_ + " is " + whatIsThere(st) + "; left alone";
            return Claim::Refused;
        }
        if (st.st_uid != ::getuid()) {
            why = noFeed + path_ + " is a socket of another user; left alone";
            return Claim::Refused;
        }
        const int alive = someoneListens(addr);
        if (alive == 1) {
            why = "another panel serves the feed at " + path_ +
                  "; this one runs without a feed (--feed PATH serves it elsewhere)";
            return Claim::Busy;
        }
        // Left by a panel that ended without removing it.
        if (alive < 0 || ::unlink(path_.c_str()) != 0) {
            why = noFeed + "cannot replace the socket " + path_ + ": " + std::strerror(errno);
            return Claim::Refused;
        }
    }
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    // Nobody can connect before listen(), so the mode is right before anyone can try.
    if (fd < 0 || ::bind(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) != 0 ||
        ::chmod(path_.c_str(), 0600) != 0 || ::lstat(path_.c_str(), &st) != 0 ||
        ::listen(fd, 64) != 0) {
        why = noFeed + "cannot listen at " + path_ + ": " + std::strerror(errno);
        if (fd >= 0) ::close(fd);
        return Claim::Refused;
    }
    listen_ = fd;
    dev_ = st.st_dev;
    ino_ = st.st_ino;
    accepting_ = new QSocketNotifier(listen_, QSocketNotifier::Read, this);
    connect(accepting_, &QSocketNotifier::activated, this, &FeedServer::acceptReaders);
    return Claim::Serving;
}

void FeedServer::acceptReaders() {
    for (;;) {
        const int fd = ::accept4(listen_, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (fd < 0) {
            if (errno == EINTR || errno == ECONNABORTED) continue;
            if (errno != EAGAIN && errno != EWOULDBLOCK) {
                // Out of descriptors: the connection stays queued; look again in a while
                // rather than spin on it.
                accepting_->setEnabled(false);
                QTimer::singleShot(1000, this, [this] { accepting_->setEnabled(true); });
            }
            return;
        }
        if (readerCount() >= limits_.readers) {
            const std::string line = tooManyReadersLine(limits_.readers);
            (void)::send(fd, line.data(), line.size(), kSendFlags);
            ::close(fd);
            continue;
        }
        auto reader = std::make_unique<Reader>();
        Reader* r = reader.get();
        r->fd = fd;
        r->readable = new QSocketNotifier(fd, QSocketNotifier::Read, this);
        r->writable = new QSocketNotifier(fd, QSocketNotifier::Write, this);
        r->writable->setEnabled(false);
        connect(r->readable, &QSocketNotifier::activated, this, [this, r] {
            readFrom(*r);
            sweep();
        });
        connect(r->writable, &QSocketNotifier::activated, this, [this, r] {
            flush(*r);
            sweep();
        });
        if (readers_.empty()) readersSince_ = std::chrono::steady_clock::now();
        readers_.push_back(std::move(reader));
        queue(*r, welcome_ + state_);
    }
}

void FeedServer::publishRow(std::string_view line) {
    for (auto& p : readers_) {
        Reader& r = *p;
        if (r.gone) continue;
        if (r.dropped) {
            const std::string notice = droppedLine(r.dropped);
            if (r.held() + notice.size() + line.size() > limits_.held) {
                ++r.dropped;
                continue;
            }
            r.dropped = 0;
            queue(r, notice);
        } else if (r.held() + line.size() > limits_.held) {
            r.dropped = 1;
            continue;
        }
        queue(r, line);
    }
    sweep();
}

void FeedServer::publishEvent(std::string_view line) {
    for (auto& p : readers_) {
        Reader& r = *p;
        // Rows lost before the event are told before it.
        if (r.dropped) queue(r, droppedLine(std::exchange(r.dropped, 0)));
        queue(r, line);
    }
    sweep();
}

// The rows of a beat come a few at a time while its ticks run: they go out together once the
// ticks are done, one system call per reader and beat rather than one per row. A burst goes
// out as it grows.
void FeedServer::queue(Reader& r, std::string_view text) {
    if (r.gone) return;
    r.out.append(text);
    if (r.held() >= kSendAtOnce) return flush(r);
    if (!flushSoon_.isActive()) flushSoon_.start();
}

void FeedServer::flushAll() {
    for (auto& r : readers_) flush(*r);
    sweep();
}

void FeedServer::flush(Reader& r) {
    while (!r.gone && r.held() > 0) {
        const ssize_t n = ::send(r.fd, r.out.data() + r.sent, r.held(), kSendFlags);
        if (n < 0) {
            if (errno == EINTR) continue;
            if (errno == EAGAIN || errno == EWOULDBLOCK) break;
            return forget(r);
        }
        r.sent += std::size_t(n);
    }
    if (r.gone) return;
    if (r.held() == 0) {
        r.out.clear();
        r.sent = 0;
        r.writable->setEnabled(false);
        return;
    }
    if (r.sent > r.out.size() / 2) {
        r.out.erase(0, r.sent);
        r.sent = 0;
    }
    r.writable->setEnabled(true);
}

void FeedServer::readFrom(Reader& r) {
    char buf[4096];
    for (;;) {
        const ssize_t n = ::recv(r.fd, buf, sizeof buf, MSG_DONTWAIT);
        if (n > 0) {
            r.input += std::size_t(n);
            if (r.input > limits_.input) return forget(r);
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return;
        if (n == 0) {
            // Its end of writing: gone altogether, or only done talking (a reader may shut
            // its sending side and go on reading).
            pollfd p{r.fd, POLLOUT, 0};
            if (::poll(&p, 1, 0) >= 0 && !(p.revents & (POLLHUP | POLLERR))) {
                r.readable->setEnabled(false);
                return;
            }
        }
        return forget(r);
    }
}

void FeedServer::forget(Reader& r) {
    if (r.gone) return;
    r.gone = true;
    for (QSocketNotifier* n : {r.readable, r.writable}) {
        n->setEnabled(false);
        n->deleteLater();
    }
    ::close(r.fd);
    r.out.clear();
}

void FeedServer::sweep() {
    std::erase_if(readers_, [](const auto& r) { return r->gone; });
}

}  // namespace ondalis
