#include "rows/row_source.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QFile>
#include <QLocalSocket>
#include <cerrno>
#include <cstring>
#include <utility>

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
    const QByteArray bytes = socket_->readAll();
    take(bytes.constData(), bytes.size());
}

void RowSource::lostPanel() {
    readSocket();  // what the panel wrote before it went is still owed to us
    reset();
    if (connected_) {
        connected_ = false;
        emit disconnected();
    }
    timer_.start(kRetryMs);
}

void RowSource::openFile() {
    fd_ = ::open(QFile::encodeName(path_).constData(), O_RDONLY | O_CLOEXEC);
    if (fd_ < 0) return;
    offset_ = 0;
    connected_ = true;
    emit connected();
}

void RowSource::closeFile() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
}

void RowSource::readFile() {
    if (fd_ < 0) openFile();
    if (fd_ < 0) return;
    struct stat st {};
    if (::fstat(fd_, &st) == 0 && st.st_size < offset_) {
        // Written anew from its start: what we had is not its beginning any more.
        reset();
        offset_ = 0;
        ::lseek(fd_, 0, SEEK_SET);
        emit disconnected();
        emit connected();
    }
    char buf[1 << 16];
    for (;;) {
        const ssize_t n = ::read(fd_, buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        offset_ += n;
        take(buf, n);
        if (fd_ < 0) return;                 // a slot closed us
        if (n < ssize_t(sizeof buf)) break;  // a short read is the file's end for now
    }
}

void RowSource::reset() {
    partial_.clear();
    overlong_ = false;
}

void RowSource::take(const char* data, qint64 size) {
    const char* end = data + size;
    while (data < end) {
        const char* nl = static_cast<const char*>(std::memchr(data, '\n', end - data));
        const char* stop = nl ? nl : end;
        if (!overlong_) partial_.append(data, stop - data);
        if (partial_.size() > kMaxLine) {
            overlong_ = true;
            ++skipped_;
            emit lineSkipped(std::exchange(partial_, {}));
        }
        if (!nl) return;
        data = nl + 1;
        if (overlong_)
            overlong_ = false;
        else
            handleLine(std::exchange(partial_, {}));
    }
}

void RowSource::handleLine(QByteArray line) {
    RecordRow row;
    FeedEvent event;
    switch (parseFeedLine(std::string_view(line.constData(), line.size()), row, event)) {
        case LineKind::Row:
            emit rowRead(row);
            break;
        case LineKind::Event:
            emit eventRead(event);
            break;
        case LineKind::Header:
            break;
        case LineKind::Other:
            ++skipped_;
            emit lineSkipped(line);
            break;
    }
}

}  // namespace ondalis
