#include "rows/row_source.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QFile>
#include <QLocalSocket>
#include <cerrno>
#include <cstdio>

namespace ondalis {

RowSource::RowSource(Origin origin, const QString& path, QObject* parent)
    : QObject(parent), origin_(origin), path_(path) {
    timer_.setSingleShot(origin_ == Origin::Feed);
    connect(&timer_, &QTimer::timeout, this,
            origin_ == Origin::Feed ? &RowSource::connectToPanel : &RowSource::readFile);
}

RowSource::~RowSource() {
    closeFile();
}

void RowSource::start() {
    if (origin_ == Origin::File) {
        timer_.start(kFollowMs);
        readFile();
        return;
    }
    socket_ = new QLocalSocket(this);
    connect(socket_, &QLocalSocket::connected, this, [this] {
        connected_ = true;
        emit connected();
    });
    connect(socket_, &QLocalSocket::readyRead, this, &RowSource::readSocket);
    connect(socket_, &QLocalSocket::disconnected, this, &RowSource::lostPanel);
    // No panel there (yet): a failed connect ends in this, never in disconnected().
    connect(socket_, &QLocalSocket::errorOccurred, this, [this] {
        if (!connected_) timer_.start(kRetryMs);
    });
    connectToPanel();
}

void RowSource::readNow() {
    if (origin_ != Origin::File || !timer_.isActive()) return;
    // A reader that looks this often needs no look of ours in between: each puts ours off.
    timer_.start(kFollowMs);
    readFile();
}

void RowSource::connectToPanel() {
    if (socket_->state() != QLocalSocket::UnconnectedState) socket_->abort();
    socket_->connectToServer(path_, QIODevice::ReadOnly);
}

void RowSource::readSocket() {
    // In pieces: a panel that floods the socket costs a piece's memory, not all it sent.
    char buf[1 << 16];
    for (qint64 n; (n = socket_->read(buf, sizeof buf)) > 0;) take(buf, n);
}

void RowSource::lostPanel() {
    readSocket();  // what the panel wrote before it went is still owed to us
    lines_.reset();
    if (connected_) {
        connected_ = false;
        emit disconnected();
    }
    timer_.start(kRetryMs);
}

void RowSource::openFile() {
    fd_ = ::open(QFile::encodeName(path_).constData(), O_RDONLY | O_CLOEXEC);
    if (fd_ < 0) return;
    struct stat st {};
    ::fstat(fd_, &st);
    device_ = st.st_dev;
    inode_ = st.st_ino;
    offset_ = 0;
    connected_ = true;
    emit connected();
}

void RowSource::closeFile() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
}

// What the name stands for now is not the file we read: deleted and written again, or another
// file moved over it. A name that stands for nothing (deleted, not written yet) is no news.
bool RowSource::replaced() {
    struct stat st {};
    if (::stat(QFile::encodeName(path_).constData(), &st) != 0) return false;
    return st.st_dev != device_ || st.st_ino != inode_;
}

void RowSource::startAgain(const char* why) {
    std::fprintf(stderr, "%s: %s %s; reading it from its start\n",
                 qPrintable(QCoreApplication::applicationName()), qPrintable(path_), why);
    // What we had of a line is no start of one in what comes now.
    lines_.reset();
    emit disconnected();
}

void RowSource::readFile() {
    if (fd_ < 0) openFile();
    if (fd_ < 0) return;
    if (replaced()) {
        // The old file's last rows, written before the new one took its name, still count.
        const int old = fd_;
        readToEnd(old);
        if (fd_ != old) return;  // a slot closed us
        closeFile();
        connected_ = false;
        startAgain("is another file now");
        openFile();
        if (fd_ < 0) return;  // gone again already: waited for
    }
    struct stat st {};
    if (::fstat(fd_, &st) == 0 && st.st_size < offset_) {
        // Written anew from its start: what we had is not its beginning any more.
        offset_ = 0;
        ::lseek(fd_, 0, SEEK_SET);
        startAgain("shrank");
        emit connected();
    }
    readToEnd(fd_);
}

void RowSource::readToEnd(int fd) {
    char buf[1 << 16];
    for (;;) {
        const ssize_t n = ::read(fd, buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        offset_ += n;
        take(buf, n);
        if (fd_ != fd) return;               // a slot closed us
        if (n < ssize_t(sizeof buf)) break;  // a short read is the file's end for now
    }
}

void RowSource::handleLine(const LineReader::Line& line) {
    switch (line.kind) {
        case LineKind::Row:
            emit rowRead(line.row);
            break;
        case LineKind::Event:
            emit eventRead(line.event);
            break;
        case LineKind::Header:
            break;
        case LineKind::Other:
            emit lineSkipped(QByteArray(line.text.data(), qsizetype(line.text.size())));
            break;
    }
}

}  // namespace ondalis
