/*
 * Sorts incoming rows into command, error and reading messages, and feed lines into port, alarm
 * and sequence messages. Readings collect in readings_, while changed_ and nextDue_ decide whether
 * telemetry goes at once or waits for a later row or late_. A trip is held in trip_ until a row,
 * another feed line or tripWait_ releases it. The time zero should be set before rows arrive,
 * since without it they are dated by the wall clock.
 */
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
    // The clamp also keeps a rate of 0 from dividing by zero; a rate of 10 gives 100000
    // microseconds.
    interval_ = std::chrono::microseconds(1000000 / std::clamp(options_.rate, 1, 50));
    late_.setSingleShot(true);
    connect(&late_, &QTimer::timeout, this, &Bridge::sendTelemetry);
    repeat_.setSingleShot(true);
    repeat_.setInterval(std::chrono::seconds(std::max(options_.repeatS, 1)));
    connect(&repeat_, &QTimer::timeout, this, [this] {
        // sendTelemetry does nothing while changed_ is false, so a repeat has to set it first.
        changed_ = true;
        sendTelemetry();
    });
    tripWait_.setSingleShot(true);
    tripWait_.setInterval(kTripRowWaitMs);
    connect(&tripWait_, &QTimer::timeout, this, &Bridge::flushAlarm);
}

std::chrono::system_clock::time_point Bridge::timeAt(double timeS) const {
    if (!timeZero_) return std::chrono::system_clock::now();
    // time_s has milliseconds; rounding keeps 12.402 from becoming 12.401999….
    return *timeZero_ +
           std::chrono::round<std::chrono::milliseconds>(std::chrono::duration<double>(timeS));
}

void Bridge::row(const RecordRow& row) {
    const auto at = timeAt(row.time);
    // The off frame's row, right after the trip line: the trip's moment.
    if (trip_) sendAlarm(at, row.time);
    lastRow_ = RowTime{at, row.time};
    if (!row.received) {
        publisher_.queue({topics_.command(), commandJson(isoUtc(at), row), 1, false});
        return;
    }
    if (isReportedError(row)) {
        publisher_.queue({topics_.error(), errorJson(isoUtc(at), row), 1, false});
        return;
    }
    const auto readings = readingsOf(row);
    if (readings.empty()) return;
    for (const auto& r : readings)
        if (readings_.set(r)) changed_ = true;
    // Moves on even when no value changed, so a repeat carries the time of the newest reading.
    readingsTime_ = at;
    // changed_ can still be set from an earlier row that came too soon, so an unchanged row may
    // send that change.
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
        // Waits one interval past the due time, leaving a following row the chance to send first:
        // at rate 10 and 30 ms to go, the timer gets 130 ms.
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
    // With a 100 ms interval, a send due at 1000 but made at 1030 puts the next at 1100; one made
    // at 5000 after a pause puts it at 5050.
    nextDue_ = std::max(nextDue_ + interval_, now + interval_ / 2);
    publisher_.publishLatest(
        {topics_.telemetry(),
         options_.influx ? telemetryInflux(options_.bench, readingsTime_, readings_.inOrder())
                         : telemetryJson(isoUtc(readingsTime_), readings_.inOrder()),
         0, false});
}

void Bridge::event(const FeedEvent& e) {
    if (e.kind == FeedEvent::Kind::Sequence) {
        sequenceNoted(e);
        return;
    }
    // Must precede the switch: a greeting replaces the time zero and last row that date the
    // waiting alarm, and a second trip would overwrite the first.
    flushAlarm();
    switch (e.kind) {
        case FeedEvent::Kind::Greeting:
            // Another panel, or the same one again: its rows count from its own time zero.
            lastRow_.reset();
            if (e.zero) setTimeZero(*e.zero);
            break;
        case FeedEvent::Kind::PortOpen:
            portOpened(e.port, e.device);
            break;
        case FeedEvent::Kind::PortClosed:
            portClosed();
            break;
        case FeedEvent::Kind::Trip:
            trip_ = e;
            tripWait_.start();
            break;
        default:
            break;
    }
}

void Bridge::sequenceNoted(const FeedEvent& note) {
    Message m{topics_.sequence(),
              sequenceJson(isoUtc(timeAt(note.time)), note.time, note.line,
                           sequenceWhatText(note.what), note.detail),
              1, false};
    if (trip_)
        afterAlarm_.push_back(std::move(m));
    else
        publisher_.queue(std::move(m));
}

// Needs trip_ to hold a value; both callers check that first.
void Bridge::sendAlarm(std::chrono::system_clock::time_point at, std::optional<double> timeS) {
    tripWait_.stop();
    const FeedEvent trip = std::move(*trip_);
    trip_.reset();
    publisher_.queue(
        {topics_.alarm(), alarmJson(isoUtc(at), timeS, trip.key, trip.value, trip.rule), 1, false});
    for (Message& m : afterAlarm_) publisher_.queue(std::move(m));
    afterAlarm_.clear();
}

void Bridge::flushAlarm() {
    if (!trip_) return;
    if (lastRow_) {
        sendAlarm(lastRow_->at, lastRow_->timeS);
        return;
    }
    const auto now = std::chrono::system_clock::now();
    // Stays empty without a time zero, as the wall clock then cannot be turned into row time.
    std::optional<double> timeS;
    if (timeZero_)
        timeS = std::chrono::duration<double>(
                    std::chrono::round<std::chrono::milliseconds>(now - *timeZero_))
                    .count();
    sendAlarm(now, timeS);
}

void Bridge::sourceLost() {
    flushAlarm();
    // Cleared only after the flush, which may still date the alarm by this row.
    lastRow_.reset();
}

void Bridge::portOpened(const std::string& name, const std::string& path) {
    portOpen_ = true;
    publisher_.setRetained({topics_.port(), portPayload(name, path), 1, true});
}

void Bridge::portClosed() {
    portOpen_ = false;
    // late_ keeps running, so a change not yet sent still goes out once after the port closes.
    repeat_.stop();
    publisher_.setRetained({topics_.port(), kPortClosed, 1, true});
}

}  // namespace ondalis::mqtt
