#pragma once

#include <QObject>
#include <QTimer>
#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "payload.h"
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
class Bridge : public QObject {
public:
    Bridge(Publisher& publisher, BridgeOptions options, QObject* parent = nullptr);

    // The moment the rows' time_s counts from, when the source says (the feed does).
    void setTimeZero(std::chrono::system_clock::time_point zero) { timeZero_ = zero; }
    void row(const RecordRow& row);
    void portOpened(const std::string& name, const std::string& path);
    void portClosed();

private:
    // Sends the readings when they changed and are due; otherwise makes sure they go later.
    void telemetryChanged();
    void sendTelemetry();
    std::chrono::system_clock::time_point timeOf(const RecordRow& row) const;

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
    bool portOpen_ = true;  // a record says nothing of ports: as if open
};

}  // namespace ondalis::mqtt
