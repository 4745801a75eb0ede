#pragma once

#include <sys/types.h>
#include <QObject>
#include <QTimer>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

class QSocketNotifier;

namespace ondalis {

// A local stream socket that hands the same lines to every program connected to it. Output
// only, and it never waits: every write is non-blocking, a reader that falls behind has its
// lines held up to `Limits::held` bytes and then loses rows (told in one line once it has
// room again), and whatever a reader writes is thrown away. Runs on the GUI thread's event
// loop.
class FeedServer : public QObject {
    Q_OBJECT
public:
    struct Limits {
        int readers = 32;
        std::size_t held = 1 << 20;  // bytes waiting for one reader, beyond the kernel's
        std::size_t input = 4096;    // a reader that writes more than this is closed
    };
    enum class Claim {
        Serving,  // listening at the path
        Busy,     // another panel serves it
        Refused,  // something else is there, or the socket cannot be made
    };

    // `welcome`: what every reader gets first, whenever it connects.
    FeedServer(std::string path, std::string welcome, Limits limits);
    FeedServer(std::string path, std::string welcome) : FeedServer(path, welcome, Limits{}) {}
    // Readers are closed; the socket is removed if it is still the one we made.
    ~FeedServer() override;

    // Makes the socket: its folder (0700) when missing, the socket itself 0600. A socket
    // nobody listens on, left by a panel that died, is replaced; anything else at the path
    // is left alone. Unless Serving, `why` says in one line why there is no feed.
    Claim listen(std::string& why);

    // Sent to a reader after the welcome when it connects; empty for none.
    void setStateLine(std::string line) { state_ = std::move(line); }
    // A row: dropped for a reader whose held bytes would pass the limit.
    void publishRow(std::string_view line);
    // An event: every reader gets it, however far behind.
    void publishEvent(std::string_view line);

    const std::string& path() const { return path_; }
    int readerCount() const { return int(readers_.size()); }
    // Since when there have been readers without a break (meaningless while there are none).
    std::chrono::steady_clock::time_point readersSince() const { return readersSince_; }

private:
    struct Reader;
    void acceptReaders();
    void queue(Reader& r, std::string_view text);
    void flush(Reader& r);
    void flushAll();
    void readFrom(Reader& r);
    void forget(Reader& r);
    void sweep();

    std::string path_;
    std::string welcome_;
    std::string state_;
    Limits limits_;
    int listen_ = -1;
    dev_t dev_ = 0;  // the socket we made, to remove only that one
    ino_t ino_ = 0;
    QSocketNotifier* accepting_ = nullptr;
    std::vector<std::unique_ptr<Reader>> readers_;
    std::chrono::steady_clock::time_point readersSince_{};
    QTimer flushSoon_;  // once the ticks of a wake-up are done
};

}  // namespace ondalis
