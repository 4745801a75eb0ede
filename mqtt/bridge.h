#pragma once

#include <QObject>
#include <QTimer>
#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "payload.h"
#include "record/recorder.h"

namespace ondalis::mqtt {

class Publisher;

struct BridgeOptions {
    std::string prefix = "ondalis";
    std::string bench;
    bool influx = false;  // telemetry as InfluxDB line protocol rather than JSON
    int rate = 10;        // telemetry messages a second at most, 1 to 50
};

// Turns what the panel's rows say into messages: every command and every reported error in
// order, the port, and at most `rate` times a second the latest of every reading when one
// changed.
class Bridge : public QObject {
public:
    Bridge(Publisher& publisher, BridgeOptions options, QObject* parent = nullptr);

    // The moment the rows' time_s counts from, when the source says (the feed does).
    void setTimeZero(std::chrono::system_clock::time_point zero) { timeZero_ = zero; }
    void row(const RecordRow& row);
    void portOpened(const std::string& name, const std::string& path);
    void portClosed();

private:
    void sendTelemetry();
    std::chrono::system_clock::time_point timeOf(const RecordRow& row) const;

    Publisher& publisher_;
    const BridgeOptions options_;
    const Topics topics_;
    std::optional<std::chrono::system_clock::time_point> timeZero_;
    std::vector<Reading> readings_;  // in the order of sensorKinds(), those seen so far
    std::chrono::system_clock::time_point readingsTime_;
    bool changed_ = false;
    QTimer beat_;
};

}  // namespace ondalis::mqtt
