#pragma once

#include <QObject>
#include <QTimer>
#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "payload.h"
#include "rows/feed_lines.h"
#include "rows/recorder.h"

namespace ondalis::mqtt {

class Publisher;

struct BridgeOptions {
    std::string prefix = "ondalis";
    std::string bench;
    bool influx = false;  // telemetry as InfluxDB line protocol rather than JSON
    int rate = 10;        // telemetry messages a second at most, 1 to 50
    int repeatS = 5;      // the latest readings again after this long without a message
};

// Turns what the panel's rows say into messages: every command and every reported error in
// order, the port, and the latest of every reading: at most `rate` times a second when one
// changed, and while the port is open again `repeatS` seconds after they last went, so a
// subscriber that comes while the motor runs steady gets them too. With the port closed
// nothing new is read, and nothing is repeated as if it were.
//
// A protective limit's trip is an alarm. The panel writes its `# trip` line just before the
// row of the off frame it sends, so the alarm waits for that next row and takes its time, the
// moment the panel acted (for silence, the row before would be as old as the silence). Should
// another line come first, the source go, the bridge stop, or no line come within
// kTripRowWaitMs, it goes at once with the time of the last row before the trip, or the clock's
// when there was none.
//
// A test sequence's `# sequence` line is a message of its own, at once and in the feed's order,
// dated by its own time. It does not end a trip's wait: a sequence stopped by a trip says so
// before the off frame's row comes. Its message then waits behind the alarm, so that the two
// go in the feed's order too.
class Bridge : public QObject {
public:
    static constexpr int kTripRowWaitMs = 1000;

    Bridge(Publisher& publisher, BridgeOptions options, QObject* parent = nullptr);

    // The moment the rows' time_s counts from, when the source says (the feed does).
    void setTimeZero(std::chrono::system_clock::time_point zero) { timeZero_ = zero; }
    void row(const RecordRow& row);
    // A `#` line: the greeting, a port opened or closed, a trip, a sequence's note; others only
    // end a trip's wait.
    void event(const FeedEvent& event);
    void portOpened(const std::string& name, const std::string& path);
    void portClosed();
    // The panel gone, or another file under the followed name: a waiting alarm goes now, and
    // no row of before dates what comes after.
    void sourceLost();
    // A waiting alarm goes now (before the bridge stops).
    void flushAlarm();

private:
    struct RowTime {
        std::chrono::system_clock::time_point at;
        double timeS = 0;
    };
    // Sends the readings when they changed and are due; otherwise makes sure they go later.
    void telemetryChanged();
    void sendTelemetry();
    // A time as the rows count it, on the wall clock: from the feed's time zero, else now.
    std::chrono::system_clock::time_point timeAt(double timeS) const;
    void sequenceNoted(const FeedEvent& note);
    void sendAlarm(std::chrono::system_clock::time_point at, std::optional<double> timeS);

    Publisher& publisher_;
    const BridgeOptions options_;
    const Topics topics_;
    std::optional<std::chrono::system_clock::time_point> timeZero_;
    LatestReadings readings_;
    std::chrono::system_clock::time_point readingsTime_;  // of the last row with a reading
    bool changed_ = false;
    std::chrono::steady_clock::duration interval_;
    std::chrono::steady_clock::time_point nextDue_;
    // Only for a last change with no row after it: while rows come, they carry the sending,
    // so a busy bridge wakes no more often than its source does.
    QTimer late_;
    QTimer repeat_;
    bool portOpen_ = true;             // a record says nothing of ports: as if open
    std::optional<FeedEvent> trip_;    // a trip waiting for its row
    std::vector<Message> afterAlarm_;  // sequence notes that came while it waited
    std::optional<RowTime> lastRow_;
    QTimer tripWait_;
};

}  // namespace ondalis::mqtt
