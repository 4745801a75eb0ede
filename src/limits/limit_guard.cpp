#include "limits/limit_guard.h"

#include <cstdio>
#include <string_view>

#include "telemetry/scales.h"
#include "timing/beat.h"

namespace ondalis {

namespace {

// Nine significant digits, as the record writes a value.
std::string recordNumber(double v) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.9g", v);
    return buf;
}

}  // namespace

LimitGuard::LimitGuard(Limits limits, LineTap& tap, std::function<void()> raiseSwitch,
                       std::function<void(const std::string&)> tell, std::function<bool()> unread)
    : limits_(std::move(limits)),
      tap_(tap),
      raiseSwitch_(std::move(raiseSwitch)),
      tell_(std::move(tell)),
      unread_(std::move(unread)) {
    silence_.setSingleShot(true);
    silence_.setTimerType(Qt::PreciseTimer);
    connect(&silence_, &QTimer::timeout, this, &LimitGuard::checkSilence);
}

void LimitGuard::portClosed(const std::string&, CloseReason) {
    on_ = false;
    silence_.stop();
}

void LimitGuard::frameSent(const SentFrame& frame) {
    if (frame.gesture == Gesture::SwitchOff) {
        on_ = false;
        silence_.stop();
    } else if (frame.gesture == Gesture::SwitchOn) {
        // Judged afresh from the press on.
        on_ = true;
        beyondSince_.clear();
        lastHeard_ = frame.at;
        armSilence();
    }
}

void LimitGuard::frameReceived(const ReceivedFrame& frame) {
    lastHeard_ = frame.at;
    // A zero period is no reading: the error it brings is the window's to report.
    if (!on_ || tripping_ || limits_.rules.empty()) return;
    eachReading(frame.reading, [&](const std::string& key, double value, const char* unit) {
        judge(key, value, unit, frame.at);
    });
}

void LimitGuard::judge(const std::string& key, double value, const std::string& unit, LineTime at) {
    const auto found = limits_.rules.find(key);
    if (found == limits_.rules.end() || tripping_) return;
    const Rule& rule = found->second;
    const bool below = rule.min && value < *rule.min;
    if (!below && !(rule.max && value > *rule.max)) {
        beyondSince_.erase(key);  // a reading inside starts the hold afresh
        return;
    }
    const LineTime since = beyondSince_.try_emplace(key, at).first->second;
    if (at - since < rule.hold) return;
    std::string text = below ? "min " + rule.minText : "max " + rule.maxText;
    if (!rule.holdText.empty()) text += " for " + rule.holdText;
    trip({key, recordNumber(value), unit, text, below, at});
}

// Acted on once the receive cycle's handler has returned: the reading shows in the window
// first, and the off frame is never sent from inside another listener's turn.
void LimitGuard::trip(Trip t) {
    tripping_ = true;
    QMetaObject::invokeMethod(
        this, [this, t] { act(t); }, Qt::QueuedConnection);
}

void LimitGuard::act(const Trip& t) {
    tripping_ = false;
    beyondSince_.clear();
    // The operator raised the switch, or the port closed, in the meantime: nothing to stop.
    if (!on_) return;
    tap_.tell([&](LineListener& l) { l.tripped(t); });
    raiseSwitch_();
    const std::string what = t.key == "silence"
                                 ? "silence: no frame for " + t.value
                                 : t.key + " " + t.value + (t.unit.empty() ? "" : " " + t.unit) +
                                       (t.below ? " below " : " beyond ") + t.rule;
    tell_("trip: " + what + "; communication switched off");
}

void LimitGuard::armSilence() {
    if (!limits_.silence || !on_) return;
    const auto due = lastHeard_ + *limits_.silence - tap_.now();
    silence_.start(
        std::max<int>(0, int(std::chrono::ceil<std::chrono::milliseconds>(due).count())));
}

void LimitGuard::checkSilence() {
    if (!on_ || tripping_) return;
    if (tap_.now() - lastHeard_ < *limits_.silence) return armSilence();
    // Looked at again once the receive cycle has had a beat to read them.
    if (unread_ && unread_()) return silence_.start(kBeatMs);
    trip({"silence", limits_.silenceText, "", "", false, tap_.now()});
}

}  // namespace ondalis
