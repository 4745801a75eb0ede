#include "bridge.h"

#include <algorithm>

#include "publisher.h"
#include "rows/feed_lines.h"

namespace ondalis::mqtt {

Bridge::Bridge(Publisher& publisher, BridgeOptions options, QObject* parent)
    : QObject(parent),
      publisher_(publisher),
      options_(std::move(options)),
      topics_(options_.prefix, options_.bench) {
    interval_ = std::chrono::microseconds(1000000 / std::clamp(options_.rate, 1, 50));
    late_.setSingleShot(true);
    connect(&late_, &QTimer::timeout, this, &Bridge::sendTelemetry);
    repeat_.setSingleShot(true);
    repeat_.setInterval(std::chrono::seconds(std::max(options_.repeatS, 1)));
    connect(&repeat_, &QTimer::timeout, this, [this] {
        changed_ = true;
        sendTelemetry();
    });
}

std::chrono::system_clock::time_point Bridge::timeOf(const RecordRow& row) const {
    if (!timeZero_) return std::chrono::system_clock::now();
    // time_s has milliseconds; rounding keeps 12.402 from becoming 12.401999….
    return *timeZero_ +
           std::chrono::round<std::chrono::milliseconds>(std::chrono::duration<double>(row.time));
}

void Bridge::row(const RecordRow& row) {
    if (!row.received) {
        publisher_.queue({topics_.command(), commandJson(isoUtc(timeOf(row)), row), 1, false});
        return;
    }
    if (isReportedError(row)) {
        publisher_.queue({topics_.error(), errorJson(isoUtc(timeOf(row)), row), 1, false});
        return;
    }
    const auto readings = readingsOf(row);
    if (readings.empty()) return;
    for (const auto& r : readings)
        if (readings_.set(r)) changed_ = true;
    readingsTime_ = timeOf(row);
    if (changed_)
        telemetryChanged();
    else if (portOpen_ && !repeat_.isActive())
        repeat_.start();  // the port open again on readings that have not changed
}

void Bridge::telemetryChanged() {
    const auto now = std::chrono::steady_clock::now();
    if (now >= nextDue_) {
        sendTelemetry();
    } else if (!late_.isActive()) {
        late_.start(std::chrono::ceil<std::chrono::milliseconds>(nextDue_ - now + interval_));
    }
}

void Bridge::sendTelemetry() {
    if (!changed_ || readings_.empty()) return;
    changed_ = false;
    late_.stop();
    if (portOpen_) repeat_.start();
    // On a fixed grid, so the rate holds on average whatever rhythm the rows come in; after a
    // pause, never sooner than half an interval.
    const auto now = std::chrono::steady_clock::now();
    nextDue_ = std::max(nextDue_ + interval_, now + interval_ / 2);
    publisher_.publishLatest(
        {topics_.telemetry(),
         options_.influx ? telemetryInflux(options_.bench, readingsTime_, readings_.inOrder())
                         : telemetryJson(isoUtc(readingsTime_), readings_.inOrder()),
         0, false});
}

void Bridge::portOpened(const std::string& name, const std::string& path) {
    portOpen_ = true;
    publisher_.setRetained({topics_.port(), portPayload(name, path), 1, true});
}

void Bridge::portClosed() {
    portOpen_ = false;
    repeat_.stop();
    publisher_.setRetained({topics_.port(), kPortClosed, 1, true});
}

}  // namespace ondalis::mqtt
