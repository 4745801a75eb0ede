/*
 * Plays a timed list of steps on the window's panel and judges the telemetry that comes back.
 * start() fixes time zero and runDue(), called again by a timer, runs what is due: gestures go to
 * the panel, expectations open a window or join a waiting list. The tap's callbacks feed the
 * judging: frameSent() spots setpoint changes, which close one step and begin the next, and
 * frameReceived() collects readings. Verdicts go out both as notes on the tap and as lines through
 * say_. Once end() has moved outcome_ off Running, the callbacks and the timer do nothing more.
 */
#include "sequence/sequence_runner.h"

#include <algorithm>
#include <cstdio>

#include "limits/limit_rules.h"
#include "link/frame.h"
#include "timing/beat.h"

namespace ondalis {

namespace {

using Step = SequenceStep::Kind;

// Six significant digits, trailing zeros dropped: 0.1234567 gives "0.123457", 2.50 gives "2.5".
std::string num(double v) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.6g", v);
    return buf;
}

std::string seconds(const std::optional<double>& s) {
    return s ? num(*s) + " s" : "none";
}

// The size is tested first, so bytes[1], the letter, exists when it is read.
bool isSetpoint(const std::vector<std::uint8_t>& bytes) {
    return bytes.size() == 5 && (bytes[1] == std::uint8_t(Outbound::VoltageSetpoint) ||
                                 bytes[1] == std::uint8_t(Outbound::PhaseAdvance));
}

}  // namespace

SequenceRunner::SequenceRunner(Sequence sequence, SequencePanel& panel, LineTap& tap,
                               std::function<void(const std::string&)> say)
    : sequence_(std::move(sequence)), panel_(panel), tap_(tap), say_(std::move(say)) {
    // Fires once per start(): runDue() sets a new wait each time it leaves the run going.
    timer_.setSingleShot(true);
    timer_.setTimerType(Qt::PreciseTimer);
    connect(&timer_, &QTimer::timeout, this, &SequenceRunner::runDue);
    // An empty list per judged key; frameReceived() keeps readings only for keys already in this
    // map.
    for (const std::string& key : sequence_.stepKeys) samples_[key];
}

double SequenceRunner::since(LineTime t) const {
    return std::chrono::duration<double>(t - zero_).count();
}

void SequenceRunner::note(SequenceNote::What what, int line, const std::string& text) {
    const SequenceNote n{what, line, text, tap_.now()};
    tap_.tell([&](LineListener& l) { l.sequenceNoted(n); });
}

void SequenceRunner::start() {
    if (outcome_ != Outcome::NotStarted) return;
    outcome_ = Outcome::Running;
    zero_ = tap_.now();
    // Both marks start at zero, so a first change at 3 s has the readings of 0 to 3 s as its
    // "before".
    stepStart_ = stepChange_ = zero_;
    note(SequenceNote::What::Start, 0, sequence_.file);
    runDue();
}

// Every step whose time has come, in order; then the timer for the next. A thread held up
// runs what fell due meanwhile at once, but a ramp never sends faster than a beat: of its
// frames that all fell due only the last goes out (the slide jumps), and none goes out
// within a beat of the setpoint before.
void SequenceRunner::runDue() {
    if (outcome_ != Outcome::Running) return;
    // No gesture while a box waits for the operator: the handlers would run inside it.
    if (panel_.busy()) return timer_.start(kBeatMs);
    // Taken once for the whole pass: a step that falls due while others run is left to schedule(),
    // whose wait is then 0.
    const auto elapsed = tap_.now() - zero_;
    const auto rampFrame = [&](std::size_t i, int line) {
        const SequenceStep& s = sequence_.steps[i];
        return s.kind == Step::Voltage && !s.told && s.line == line;
    };
    // The outcome is tested at each turn because a gesture may itself have stopped the run.
    while (outcome_ == Outcome::Running && next_ < sequence_.steps.size() &&
           sequence_.steps[next_].at <= elapsed) {
        const SequenceStep& step = sequence_.steps[next_];
        if (rampFrame(next_, step.line)) {
            // Waiting here holds back the steps after it too, since order is kept. The wait is
            // rounded up to whole milliseconds, so the timer does not wake before the beat is
            // over.
            const auto spaced = lastVoltage_ + Millis(kBeatMs);
            if (tap_.now() < spaced)
                return timer_.start(int(std::chrono::ceil<Millis>(spaced - tap_.now()).count()));
        }
        ++next_;
        // With frames of one ramp at 100, 150 and 200 ms and 170 elapsed, the one at 100 is
        // dropped because 150 is due, and 150 is sent because 200 is not.
        const bool overtaken = step.kind == Step::Voltage && next_ < sequence_.steps.size() &&
                               rampFrame(next_, step.line) && sequence_.steps[next_].at <= elapsed;
        if (overtaken) continue;
        run(step);
    }
    if (outcome_ != Outcome::Running) return;
    if (next_ == sequence_.steps.size() && sequence_.length <= elapsed) {
        // Judged up to the planned end, however late this runs, and before failed_ is read, since
        // these verdicts count in the outcome.
        judgeSteps(zero_ + sequence_.length);
        return end(failed_ > 0 ? Outcome::Failed : Outcome::Passed);
    }
    schedule();
}

void SequenceRunner::schedule() {
    const Millis due =
        next_ < sequence_.steps.size() ? sequence_.steps[next_].at : sequence_.length;
    const auto wait = zero_ + due - tap_.now();
    // Rounded up, so that the step is due on waking: 12.3 ms left waits 13; a time already past
    // waits 0.
    timer_.start(std::max<int>(0, int(std::chrono::ceil<Millis>(wait).count())));
}

void SequenceRunner::run(const SequenceStep& step) {
    line_ = step.line;
    switch (step.kind) {
        case Step::JudgeRange:
            return judgeRange(step);
        case Step::ExpectStep:
            // Judged only at the next setpoint change or the end of the sequence. The pointer is
            // into sequence_.steps, which must not change while it waits.
            pendingSteps_.push_back(&step);
            return;
        case Step::ExpectRange:
            note(SequenceNote::What::Do, step.line, sequence_.text(step.line));
            // Bounds come from the planned times, not from now. There is one window at a time:
            // opening another discards the readings of the first.
            window_ = Window{step.key, zero_ + step.at, zero_ + step.at + step.over};
            return;
        case Step::Wait:
            note(SequenceNote::What::Do, step.line, sequence_.text(step.line));
            return;
        default:
            return gesture(step);
    }
}

// The gesture that leaves the panel as the step names it; none when it is so already.
void SequenceRunner::gesture(const SequenceStep& step) {
    if (step.told) note(SequenceNote::What::Do, step.line, sequence_.text(step.line));
    const std::uint8_t mode = panel_.controlMode();
    switch (step.kind) {
        case Step::Port:
            if (panel_.portChecked() == step.com) return;
            panel_.clickPort(step.com);
            if (outcome_ == Outcome::Running && panel_.portChecked() != step.com)
                stop("COM" + std::to_string(step.com) + " did not open");
            return;
        case Step::SwitchOn:
            // The same press turns the switch on or off, so its state decides whether to press at
            // all.
            if (panel_.switchIsOn()) return;
            panel_.pressSwitch();
            if (outcome_ == Outcome::Running && !panel_.switchIsOn())
                stop("the communication switch did not come on");
            return;
        case Step::SwitchOff:
            if (panel_.switchIsOn()) panel_.pressSwitch();
            return;
        case Step::Mode: {
            // The letters controlMode() gives for each mode; None has no entry and falls through
            // to the code after the loop.
            const std::pair<SequenceMode, std::uint8_t> letters[] = {{SequenceMode::Voltage, 'T'},
                                                                     {SequenceMode::Speed, 'V'},
                                                                     {SequenceMode::Torque, 'C'}};
            for (const auto& [m, letter] : letters)
                if (step.mode == m) {
                    // Pressing the button of a mode already chosen is avoided: for voltage it
                    // would withdraw the mode.
                    if (mode != letter) panel_.clickMode(m);
                    return;
                }
            // None: voltage's button withdraws its mode on a press; the others cannot.
            if (mode == 'T')
                panel_.clickMode(SequenceMode::Voltage);
            else if (mode == 'V' || mode == 'C')
                stop("no press of a button leaves this mode for none");
            return;
        }
        case Step::Voltage:
            if (mode != 'T') return stop("not in voltage mode: the slide would send nothing");
            return panel_.pressVoltage(step.value);
        case Step::Advance:
            return panel_.letGoAdvance(step.value);
        default:
            return;
    }
}

void SequenceRunner::frameSent(const SentFrame& frame) {
    if (outcome_ != Outcome::Running || !isSetpoint(frame.bytes)) return;
    // Timed as the line tells it: the next ramp frame is a beat after this one's own time.
    if (frame.bytes[1] == std::uint8_t(Outbound::VoltageSetpoint)) lastVoltage_ = frame.at;
    // Empty before the first setpoint of its letter, so that one counts as a change; the same
    // payload sent again does not.
    std::vector<std::uint8_t>& last = lastSetpoint_[frame.bytes[1]];
    if (last == frame.bytes) return;
    last = frame.bytes;
    setpointChanged(frame.at);
}

// A new step begins: the ones waiting are judged on the readings up to it, and only the
// readings since the change before are kept, for the next.
void SequenceRunner::setpointChanged(LineTime at) {
    // Judging comes before the marks move. With changes at 2 and 5 s and a new one at 9, it
    // compares [2, 5) with [5, 9); then the marks become 5 and 9 and readings before 5 go.
    judgeSteps(at);
    stepStart_ = stepChange_;
    stepChange_ = at;
    const double keepFrom = since(stepStart_);
    for (auto& [key, samples] : samples_)
        std::erase_if(samples, [&](const Sample& s) { return s.t < keepFrom; });
}

void SequenceRunner::frameReceived(const ReceivedFrame& frame) {
    if (outcome_ != Outcome::Running) return;
    eachReading(frame.reading, [&](const std::string& key, double value, const char*) {
        if (const auto found = samples_.find(key); found != samples_.end())
            found->second.push_back({since(frame.at), value});
        if (!window_ || window_->key != key || frame.at < window_->from ||
            frame.at >= window_->until)
            return;
        Window& w = *window_;
        // The first reading sets both extremes; compared with the initial 0, readings of 12 and 14
        // would give a minimum of 0.
        w.min = w.count == 0 ? value : std::min(w.min, value);
        w.max = w.count == 0 ? value : std::max(w.max, value);
        w.sum += value;
        ++w.count;
    });
}

void SequenceRunner::judgeRange(const SequenceStep& step) {
    const Window w = window_.value_or(Window{});
    window_.reset();
    if (w.count == 0) return verdict(step, false, "no reading");
    // Only the mean is judged, bounds included: 12, 14 and 16 give 14 and pass a range of 13 to
    // 15, though the extremes lie outside it.
    const double mean = w.sum / w.count;
    verdict(step, mean >= step.low && mean <= step.high,
            "mean " + num(mean) + ", min " + num(w.min) + ", max " + num(w.max) + ", " +
                std::to_string(w.count) + (w.count == 1 ? " reading" : " readings"));
}

void SequenceRunner::judgeSteps(LineTime end) {
    for (const SequenceStep* step : pendingSteps_) {
        const auto& samples = samples_[step->key];
        // All times are in seconds from zero_, the clock the samples were stored with.
        const auto f = stepResponse(samples, since(stepStart_), since(stepChange_), since(end));
        if (!f) {
            verdict(*step, false, "no reading on both sides of the change");
            continue;
        }
        // A limit the step does not give is met. One it gives for rise or settle fails when the
        // response has no such figure.
        const bool pass = (!step->rise || (f->rise && *f->rise <= *step->rise)) &&
                          (!step->overshoot || f->overshoot <= *step->overshoot) &&
                          (!step->settle || (f->settle && *f->settle <= *step->settle));
        verdict(*step, pass,
                "rise " + seconds(f->rise) + ", overshoot " + num(f->overshoot) + " %, settle " +
                    seconds(f->settle) + ", from " + num(f->from) + " to " + num(f->to) + ", " +
                    std::to_string(f->count) + " readings");
    }
    pendingSteps_.clear();
}

void SequenceRunner::verdict(const SequenceStep& step, bool pass, const std::string& figures) {
    (pass ? passed_ : failed_)++;
    const std::string text = sequence_.text(step.line) + ": " + figures;
    note(pass ? SequenceNote::What::Pass : SequenceNote::What::Fail, step.line, text);
    say_(sequence_.file + ":" + std::to_string(step.line) + ": " + (pass ? "pass" : "FAIL") + ": " +
         text);
}

void SequenceRunner::portClosed(const std::string& port, CloseReason why) {
    if (outcome_ != Outcome::Running) return;
    stop(why == CloseReason::DeviceLost     ? port + " was lost"
         : why == CloseReason::PanelClosing ? "the window closed"
                                            : port + " closed");
}

// A "silence" trip is told by its key alone, without a value.
void SequenceRunner::tripped(const Trip& trip) {
    stop("a limit tripped: " + trip.key + (trip.key == "silence" ? "" : " " + trip.value));
}

void SequenceRunner::stop(const std::string& why) {
    if (outcome_ != Outcome::Running) return;
    end(Outcome::Stopped, why);
}

void SequenceRunner::end(Outcome outcome, const std::string& why) {
    // Set first, so that anything the notes or say_ below call back into finds the run over and
    // cannot end it twice.
    outcome_ = outcome;
    timer_.stop();
    window_.reset();
    // After a stop, expectations still waiting get no verdict and count neither as passed nor
    // failed.
    pendingSteps_.clear();
    const std::string counts =
        std::to_string(passed_) + " passed, " + std::to_string(failed_) + " failed";
    if (outcome == Outcome::Stopped) {
        note(SequenceNote::What::Stopped, line_, why);
        say_("sequence " + sequence_.file + ": stopped" +
             (line_ > 0 ? " at line " + std::to_string(line_) : std::string()) + ": " + why);
    }
    note(SequenceNote::What::End, 0, counts);
    say_("sequence " + sequence_.file + ": " + counts);
    // Emitted last, when the outcome, the counts and the closing lines are all in place.
    emit finished();
}

}  // namespace ondalis
