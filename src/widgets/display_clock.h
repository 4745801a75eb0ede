#pragma once

#include <QObject>
#include <QTimer>
#include <cstdint>
#include <vector>

namespace ondalis {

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
// timer itself stops when nobody is attached.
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

    // Runs one tick by hand (the timer calls it too).
    void tick();

    void attach(DisplayClockClient* c);
    void detach(DisplayClockClient* c);
    bool isAttached(const DisplayClockClient* c) const;
    int clientCount() const { return static_cast<int>(clients_.size()); }
    bool isRunning() const { return timer_.isActive(); }

private:
    DisplayClock();

    QTimer timer_;
    std::vector<DisplayClockClient*> clients_;
    std::uint64_t ticks_ = 0;
};

}  // namespace ondalis
