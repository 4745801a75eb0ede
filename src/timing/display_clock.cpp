#include "timing/display_clock.h"

#include <algorithm>

#include "timing/ms_alarm.h"
#include "timing/ms_clock.h"

namespace ondalis {

DisplayClock::DisplayClock(QObject* parent) : QObject(parent), alarm_(new MsAlarm(this)) {
    connect(alarm_, &MsAlarm::rang, this, &DisplayClock::ring);
}

DisplayClock::Next DisplayClock::next(qint64 markMs, qint64 nowMs, int beatMs) {
    markMs += kIntervalMs;
    if (markMs <= nowMs) markMs = nowMs + kIntervalMs;
    const qint64 beat = std::max(1, beatMs);
    return {markMs, (markMs + beat - 1) / beat * beat};
}

void DisplayClock::setNext() {
    const Next n = next(markMs_, nowMs(), kBeatMs);
    markMs_ = n.markMs;
    // Set as a steady pace, the alarm needs no new setting on a beat that comes on time.
    alarm_->set(n.ringMs, kIntervalMs);
}

// The next tick is set before this one runs: a tick that detaches the last meter stops the
// clock, and one that attaches a meter to a stopped clock starts it afresh.
void DisplayClock::ring() {
    setNext();
    tick();
}

void DisplayClock::tick() {
    ++ticks_;
    const bool flipped = ticks_ % kBlinkTicks == 0;
    // Clients detach themselves (or others, by being destroyed) while being ticked: walk a
    // copy and skip whoever has left in the meantime.
    const std::vector<DisplayClockClient*> now = clients_;
    for (DisplayClockClient* c : now) {
        if (isAttached(c)) c->displayTick(flipped);
    }
}

void DisplayClock::attach(DisplayClockClient* c) {
    if (isAttached(c)) return;
    clients_.push_back(c);
    if (running_) return;
    running_ = true;
    // The last beat's mark: the first tick comes on the next beat.
    markMs_ = nowMs() / kBeatMs * kBeatMs;
    setNext();
}

void DisplayClock::detach(DisplayClockClient* c) {
    const auto it = std::find(clients_.begin(), clients_.end(), c);
    if (it == clients_.end()) return;
    clients_.erase(it);
    if (!clients_.empty()) return;
    running_ = false;
    alarm_->clear();
}

bool DisplayClock::isAttached(const DisplayClockClient* c) const {
    return std::find(clients_.begin(), clients_.end(), c) != clients_.end();
}

}  // namespace ondalis
