#include "rows/row_source.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QFile>
#include <QLocalSocket>
#include <cerrno>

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
        lines_.reset();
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
