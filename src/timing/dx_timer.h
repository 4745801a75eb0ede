#pragma once

#include <QObject>
#include <QtGlobal>

#include "timing/beat.h"
#include "timing/tick_grid.h"

class QSocketNotifier;

namespace ondalis {

class MsAlarm;

// The receive cycle's tick source: ticks on the GUI thread, on a grid of Interval ms of the
// monotonic millisecond clock, and never while a modal window (such as the error box) is
// open, since the panel's own loop would be blocked there. LagCount is the number of whole
// intervals since the previous tick, at least 1.
//
// Waking the thread for every tick is what a tick used to cost most, so the thread wakes at
// the pace of the frame clock and runs, in order, the ticks that fell due since the last one
// (at most one pace's worth: time beyond that is not caught up). A tick that finds nothing to
// do says so; once the line has been quiet for a few rounds, the source stops waking until a
// descriptor (the port's) polls readable.
// A tick that holds the thread for more than a beat (a modal box it opened, a stalled
// machine) ends its round: the ticks the round computed before it are dropped.
class TDXTimer : public QObject {
    Q_OBJECT
public:
    explicit TDXTimer(QObject* parent = nullptr);
    ~TDXTimer() override;

    int interval() const { return grid_.interval(); }
    void setInterval(int ms);
    bool enabled() const { return enabled_; }
    void setEnabled(bool on);
    // An enabled timer may sleep while a tick could do nothing (no port open): it then stops
    // waking the thread. On waking, the first tick comes at once, reporting the whole sleep.
    bool sleeping() const { return sleeping_; }
    void setSleeping(bool on);
    // How often the thread wakes to run the ticks that fell due, in ms: the beat. The wake-ups
    // fall on whole multiples of it on the millisecond clock, as the frame clock's frames do.
    int pace() const { return pace_; }

    // Called from a tick that found nothing to take: the rest of this round would find
    // nothing either and is skipped. Once a few whole rounds in a row found nothing, no tick
    // runs until `wakeFd` polls readable (with -1, the source keeps its pace).
    void foundNothing(int wakeFd);

    // The grid place of the tick being run (or of the last one), on the millisecond clock.
    qint64 tickTime() const { return tickTime_; }

signals:
    void OnTimer(int lagCount);

private:
    void onReadable();
    // Runs the ticks due by now, then decides when to wake next.
    void runDue();
    // Sets the alarm for the next round: on the pace's next beat, or half a round after the
    // last tick while a backlog is being worked off.
    void schedule(bool backlog = false);
    bool heldByModal(qint64 now);
    bool ticking() const { return enabled_ && !sleeping_; }
    void stopWaitingOnFd();

    // While a modal window is open, how often to look whether it has closed.
    static constexpr int kModalRecheckMs = 50;
    // Rounds in a row that found nothing before the source sleeps on the descriptor: a
    // stream of a frame or so per beat leaves single rounds empty now and then, and waking on
    // each byte after them would cost what the beat saves.
    static constexpr int kSilentRoundsBeforeSleep = 4;

    TickGrid grid_{2, kBeatMs / 2};
    MsAlarm* alarm_ = nullptr;
    QSocketNotifier* readable_ = nullptr;  // the descriptor waited on once the line is quiet
    int silentRounds_ = 0;                 // rounds in a row that found nothing
    qint64 tickTime_ = 0;
    const int pace_ = kBeatMs;
    bool enabled_ = false;
    bool sleeping_ = false;
    bool running_ = false;
    // Set by foundNothing during a round.
    bool roundFoundNothing_ = false;
    int roundWakeFd_ = -1;
};

}  // namespace ondalis
