/*
 * Keeps a list of attached clients and ticks each of them from one QTimer. The first attach starts
 * the timer, the last detach stops it, and tick() asks isAttached() before each call because the
 * list may change under it.
 */
#include "widgets/display_clock.h"

#include <QCoreApplication>
#include <algorithm>

namespace ondalis {

DisplayClock& DisplayClock::instance() {
    QCoreApplication* app = QCoreApplication::instance();
    if (!app) qFatal("DisplayClock: the meters' clock belongs to the application; make it first");
    // A null name matches a child of any name, so the type alone finds the clock.
    auto* clock = app->findChild<DisplayClock*>(QString(), Qt::FindDirectChildrenOnly);
    if (!clock) {
        clock = new DisplayClock;
        clock->setParent(app);
    }
    return *clock;
}

DisplayClock::DisplayClock() {
    timer_.setInterval(kIntervalMs);
    connect(&timer_, &QTimer::timeout, this, &DisplayClock::tick);
}

void DisplayClock::tick() {
    ++ticks_;
    // At tick 7 this is true and blinkPhase() turns true with it; ticks_ goes on from its old
    // count after a pause.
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
    if (!timer_.isActive()) timer_.start();
}

void DisplayClock::detach(DisplayClockClient* c) {
    const auto it = std::find(clients_.begin(), clients_.end(), c);
    if (it == clients_.end()) return;
    clients_.erase(it);
    if (clients_.empty()) timer_.stop();
}

bool DisplayClock::isAttached(const DisplayClockClient* c) const {
    return std::find(clients_.begin(), clients_.end(), c) != clients_.end();
}

}  // namespace ondalis
