#pragma once

#include <sys/types.h>
#include <QByteArray>
#include <QObject>
#include <QString>
#include <QTimer>
#include <cstdint>

#include "rows/feed_lines.h"
#include "rows/record_reader.h"
#include "rows/recorder.h"

class QLocalSocket;

namespace ondalis {

// The rows of a running panel, for a program beside it: read from the panel's feed socket or
// from a record file that is still being written. Lines are joined across reads and read by
// the one LineReader, so a row that arrives in pieces is parsed once, whole; a line cut short
// for good (the panel gone mid-row) is dropped, never half-parsed.
//
//   RowSource source(RowSource::Origin::Feed, QString::fromStdString(defaultFeedPath()));
//   QObject::connect(&source, &RowSource::rowRead, [](const RecordRow& row) { … });
//   source.start();
//
// Everything happens on the thread the source lives on, through its event loop; nothing
// blocks. Nothing is ever written to the panel.
class RowSource : public QObject {
    Q_OBJECT
public:
    enum class Origin {
        // A panel's feed socket. While no panel serves it, and after the panel goes, the
        // source tries again every kRetryMs and connects when a panel serves it again.
        Feed,
        // A record file: what it holds, then each line appended to it (looked for every
        // kFollowMs). A last line without its '\n' waits until it is complete. A file that
        // does not exist yet is waited for. The name is followed, not the file: when the name
        // comes to stand for another file (deleted and written again, another moved over it)
        // what the old one still held is read, then the new one from its start; a file that
        // shrinks (written anew) is read again from its start. Either is said in one line on
        // standard error and comes as disconnected() then connected(). A file only deleted
        // is read on until another takes its name.
        File,
    };
    static constexpr int kRetryMs = 500;
    static constexpr int kFollowMs = 50;
    // A longer line is not one of ours: it is skipped, up to its '\n'.
    static constexpr std::size_t kMaxLine = LineReader::kMaxLine;

    RowSource(Origin origin, const QString& path, QObject* parent = nullptr);
    ~RowSource() override;

    // Begins reading; connect the signals first.
    void start();

    Origin origin() const { return origin_; }
    const QString& path() const { return path_; }
    bool isConnected() const { return connected_; }
    // A followed file: reads what it gained since the last look now, rather than at the next
    // (a plot about to draw), and puts the next look off by kFollowMs. Nothing for a feed,
    // whose rows come as the panel sends them.
    void readNow();
    // Lines that were neither a row, the header, an event nor blank, since start().
    std::uint64_t skippedLines() const { return lines_.skipped(); }

signals:
    // Connected to a panel's feed, or the file opened.
    void connected();
    // The panel went away (or the file is another, or shrank); the source looks for it again
    // by itself.
    void disconnected();
    void rowRead(const ondalis::RecordRow& row);
    // A `#` line: the greeting, a port opened or closed, rows dropped, or one of a kind this
    // reader does not know (FeedEvent::Kind::Unknown, its text kept).
    void eventRead(const ondalis::FeedEvent& event);
    // A line that is none of the above, without its '\n'; counted in skippedLines().
    void lineSkipped(const QByteArray& line);

private:
    void connectToPanel();
    void lostPanel();
    void readSocket();
    void openFile();
    void readFile();
    void readToEnd(int fd);  // what `fd` holds now
    void closeFile();
    void startAgain(const char* why);
    bool replaced();
    void take(const char* data, qint64 size) { lines_.take(std::string_view(data, size)); }
    void handleLine(const LineReader::Line& line);

    Origin origin_;
    QString path_;
    QLocalSocket* socket_ = nullptr;
    int fd_ = -1;
    dev_t device_ = 0;  // of the file fd_ reads, to tell another one under its name
    ino_t inode_ = 0;
    qint64 offset_ = 0;  // of the file, read so far
    QTimer timer_;       // retry (feed, or a file not there yet) and follow (file)
    LineReader lines_{[this](const LineReader::Line& line) { handleLine(line); }};
    bool connected_ = false;
};

}  // namespace ondalis

Q_DECLARE_METATYPE(ondalis::RecordRow)
Q_DECLARE_METATYPE(ondalis::FeedEvent)
