#pragma once

#include <QObject>
#include <QtGlobal>
#include <cstdint>
#include <vector>

#include "timing/beat.h"

namespace ondalis {

class MsAlarm;

// Something the display clock ticks: a meter that is still moving or blinking.
class DisplayClockClient {
public:
    // One tick; blinkFlipped says the blink phase has just changed.
    virtual void displayTick(bool blinkFlipped) = 0;

protected:
    ~DisplayClockClient() = default;
};

// The panel's 55 ms clock, its beat: it animates all meters (damping, peak sinking, blinking)
// and drives the receive cycle's tick source, in one wake-up of the thread, after which the
// window draws what they changed in one pass. Whoever puts the panel together makes one and
// hands it to every meter and to the tick source, so that all of them move in that one wake-up
// and blink in step. A meter attaches only while it
// moves or blinks and the tick source while it ticks, so a client at rest costs nothing per
// tick, and the clock itself stops when nobody is attached.
//
// Ticks ring on the multiples of the beat (timing/beat.h) on the millisecond clock, 55 ms
// apart on average; a mark the thread fell behind is dropped, not caught up.
class DisplayClock : public QObject {
    Q_OBJECT
public:
    static constexpr int kIntervalMs = kBeatMs;
    static constexpr int kBlinkTicks = 7;

    explicit DisplayClock(QObject* parent = nullptr);

    // Flips every kBlinkTicks ticks; blinking markers show while it is true.
    bool blinkPhase() const { return (ticks_ / kBlinkTicks) % 2 == 1; }

    // Runs one tick by hand (the clock's alarm calls it too).
    void tick();

    // Where the next tick's mark and ring fall, after a tick whose mark was markMs, at nowMs:
    // a mark that fell behind (the thread was held up) is dropped, not caught up.
    struct Next {
        qint64 markMs, ringMs;
    };
    static Next next(qint64 markMs, qint64 nowMs, int beatMs);

    void attach(DisplayClockClient* c);
    void detach(DisplayClockClient* c);
    bool isAttached(const DisplayClockClient* c) const;
    int clientCount() const { return static_cast<int>(clients_.size()); }
    bool isRunning() const { return running_; }

private:
    void setNext();
    void ring();

    MsAlarm* alarm_;
    qint64 markMs_ = 0;
    bool running_ = false;
    std::vector<DisplayClockClient*> clients_;
    std::uint64_t ticks_ = 0;
};

}  // namespace ondalis
