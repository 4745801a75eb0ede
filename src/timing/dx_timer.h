#pragma once

#include <QObject>
#include <QPointer>
#include <QtGlobal>
#include <functional>

#include "timing/beat.h"
#include "timing/display_clock.h"
#include "timing/tick_grid.h"

class QSocketNotifier;

namespace ondalis {

// The receive cycle's tick source: ticks on the GUI thread, on a grid of Interval ms of the
// monotonic millisecond clock, and never while a modal window (such as the error box) is
// open, since the panel's own loop would be blocked there; it knows no window, and is told
// whether one is open by whoever owns them (setModalOpen).
//
// Waking the thread for every tick is what a tick used to cost most, so the source rides the
// display clock's beat: on each beat it runs, in order, the ticks that fell due since the last
// one (at most one beat's worth: time beyond that is not caught up), in the same wake-up as the
// meters' step, and the window draws what both changed in one pass. A tick that finds nothing
// to do says so; once the line has been quiet for a few beats, the source leaves the beat until
// a descriptor (the port's) polls readable.
// A tick that holds the thread for more than a beat (a modal box it opened, a stalled
// machine) ends its round: the ticks the round computed before it are dropped.
class TDXTimer : public QObject, private DisplayClockClient {
    Q_OBJECT
public:
    // Rides `clock`, which stays attached to it only while it ticks.
    explicit TDXTimer(DisplayClock& clock, QObject* parent = nullptr);
    ~TDXTimer() override;

    int interval() const { return grid_.interval(); }
    void setInterval(int ms);
    bool enabled() const { return enabled_; }
    void setEnabled(bool on);
    // An enabled timer may sleep while a tick could do nothing (no port open): it then stops
    // waking the thread. On waking, the first tick comes on the next beat, alone: the sleep is
    // not caught up.
    bool sleeping() const { return sleeping_; }
    void setSleeping(bool on);
    // Asked on each beat whether a modal window is open; no tick runs while it says so.
    // Without it nothing holds the ticks.
    void setModalOpen(std::function<bool()> modalOpen) { modalOpen_ = std::move(modalOpen); }
    // How often the thread wakes to run the ticks that fell due, in ms: the beat.
    static constexpr int pace() { return kBeatMs; }

    // Called from a tick that found nothing to take: the rest of this round would find
    // nothing either and is skipped. Once a few whole rounds in a row found nothing, no tick
    // runs until `wakeFd` polls readable (with -1, the source keeps the beat).
    void foundNothing(int wakeFd);

signals:
    void OnTimer();

private:
    // A beat of the display clock: runs the ticks due by now.
    void displayTick(bool blinkFlipped) override;
    void onReadable();
    // On the beat while ticking and not waiting on the descriptor, off it otherwise.
    void followBeat();
    bool heldByModal();
    bool ticking() const { return enabled_ && !sleeping_; }
    void stopWaitingOnFd();
    // Ticks a round may run: one beat's worth, rounded up.
    static int catchUpFor(int interval) { return (kBeatMs + interval - 1) / interval; }

    // Rounds in a row that found nothing before the source sleeps on the descriptor: a
    // stream with gaps leaves single rounds empty now and then, and leaving the beat after
    // each of them would cost a wake-up on the next byte.
    static constexpr int kSilentRoundsBeforeSleep = 4;

    TickGrid grid_{2, catchUpFor(2)};
    QPointer<DisplayClock> clock_;
    std::function<bool()> modalOpen_;
    QSocketNotifier* readable_ = nullptr;  // the descriptor waited on once the line is quiet
    int silentRounds_ = 0;                 // rounds in a row that found nothing
    bool enabled_ = false;
    bool sleeping_ = false;
    bool waitingOnFd_ = false;
    bool running_ = false;
    // Set by foundNothing during a round.
    bool roundFoundNothing_ = false;
    int roundWakeFd_ = -1;
};

}  // namespace ondalis
