#pragma once

#include <QObject>
#include <QTimer>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "sequence/sequence_file.h"
#include "sequence/sequence_panel.h"
#include "steps/step_response.h"
#include "telemetry/line_tap.h"

namespace ondalis {

// Plays a sequence on the window, each step at its time from the start (so that lateness
// never adds up), through the operator's own gestures; gathers the readings its
// expectations judge, off the line. Its progress is told on the line's tap (the record and
// the feed write it) and its verdicts said in one line each.
//
// The operator stays in charge: a gesture of theirs (stop()), a trip, the port closing or
// lost, or the window closing ends the sequence at once, with nothing more sent by it.
class SequenceRunner : public QObject, public LineListener {
    Q_OBJECT
public:
    enum class Outcome { NotStarted, Running, Passed, Failed, Stopped };

    // `say` gets each line for whoever started the run: the verdicts, why it stopped, the
    // closing line. Listen to `tap` before start().
    SequenceRunner(Sequence sequence, SequencePanel& panel, LineTap& tap,
                   std::function<void(const std::string&)> say);

    // Its time zero is now; the steps due at once run before this returns.
    void start();
    // Ends it here, saying `why`, unless it has ended already.
    void stop(const std::string& why);

    Outcome outcome() const { return outcome_; }
    int passed() const { return passed_; }
    int failed() const { return failed_; }

    void portClosed(const std::string& port, CloseReason why) override;
    void frameReceived(const ReceivedFrame& frame) override;
    void frameSent(const SentFrame& frame) override;
    void tripped(const Trip& trip) override;

signals:
    // Once, when it has ended: all played, or stopped.
    void finished();

private:
    void runDue();
    void schedule();
    void run(const SequenceStep& step);
    void gesture(const SequenceStep& step);
    void setpointChanged(LineTime at);
    void judgeRange(const SequenceStep& step);
    void judgeSteps(LineTime end);
    void verdict(const SequenceStep& step, bool pass, const std::string& figures);
    void note(SequenceNote::What what, int line, const std::string& text);
    void end(Outcome outcome, const std::string& why = {});
    double since(LineTime t) const;

    Sequence sequence_;
    SequencePanel& panel_;
    LineTap& tap_;
    std::function<void(const std::string&)> say_;
    QTimer timer_;
    Outcome outcome_ = Outcome::NotStarted;
    LineTime zero_{};
    std::size_t next_ = 0;    // the next step to run
    int line_ = 0;            // the line of the step run last
    LineTime lastVoltage_{};  // when the last voltage setpoint was sent
    int passed_ = 0, failed_ = 0;

    // The window an `expect … over` gathers in, from its opening to its judging.
    struct Window {
        std::string key;
        LineTime from, until;
        double sum = 0, min = 0, max = 0;
        int count = 0;
    };
    std::optional<Window> window_;

    // For `expect step`: the setpoint changes (a VoltageSetpoint or PhaseAdvance that differs
    // from the last of its kind), the readings of the keys judged since the change before the
    // last, and the expectations waiting for the next change.
    std::map<std::uint8_t, std::vector<std::uint8_t>> lastSetpoint_;  // by letter: its payload
    LineTime stepStart_{}, stepChange_{};
    std::map<std::string, std::vector<Sample>> samples_;
    std::vector<const SequenceStep*> pendingSteps_;
};

}  // namespace ondalis
