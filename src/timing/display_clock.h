#pragma once

#include <QObject>
#include <QtGlobal>
#include <cstdint>
#include <vector>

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

// The one 55 ms clock that animates all meters (damping, peak sinking, blinking). A meter
// attaches only while it moves or blinks, so settled meters cost nothing per tick, and the
// clock itself stops when nobody is attached.
//
// Each tick rings on the first multiple of the beat (timing/beat.h) at or after its 55 ms
// mark: a window that wakes on that beat anyway (for its frames) takes the tick in the same
// wake-up. Ticks stay 55 ms apart on average, each within one beat of its mark.
class DisplayClock : public QObject {
    Q_OBJECT
public:
    static constexpr int kIntervalMs = 55;
    static constexpr int kBlinkTicks = 7;

    // The application's clock, made on first use as a child of the application: every window
    // of the program blinks in step, and the clock goes with the application. Needs one.
    static DisplayClock& instance();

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
    DisplayClock();
    void setNext();
    void ring();

    MsAlarm* alarm_;
    qint64 markMs_ = 0;
    bool running_ = false;
    std::vector<DisplayClockClient*> clients_;
    std::uint64_t ticks_ = 0;
};

}  // namespace ondalis
