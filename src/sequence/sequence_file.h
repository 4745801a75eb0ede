#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ondalis {

using Millis = std::chrono::milliseconds;

// What a sequence can do: the operator's gestures, and its expectations of the readings.
enum class SequenceMode { Voltage, Speed, Torque, None };

// One thing a sequence does at one moment, `at` from its start. A ramp is one step per
// frame; a repeated block is its steps once per turn; an expectation over a window is two
// steps, its opening and its judging.
struct SequenceStep {
    enum class Kind {
        Port,      // the port menu's item `com` (1 or 2) clicked to open it
        SwitchOn,  // a press on the lit or unlit communication switch, to leave it as named
        SwitchOff,
        Mode,         // `mode`: the press on its button that leaves it selected, or withdraws it
        Voltage,      // Consigne_T moved to `value`, a fraction of its scale (0 to 1)
        Advance,      // Avance_Phase let go at `value` degrees
        Wait,         // nothing: the time passes
        ExpectRange,  // readings of `key` gathered from here for `over`
        JudgeRange,   // and judged here: their mean in `low`..`high`
        ExpectStep,   // the response of `key` to the last setpoint change, judged at the next
    };
    Kind kind = Kind::Wait;
    int line = 0;  // its instruction's, in the file
    Millis at{0};
    bool told = true;  // false for a ramp's frames after its first: the instruction is told once

    int com = 0;
    SequenceMode mode = SequenceMode::None;
    double value = 0.0;
    std::string key;
    double low = 0.0, high = 0.0;
    Millis over{0};
    std::optional<double> rise, overshoot, settle;  // seconds, %, seconds
};

struct Sequence {
    std::string file;  // as named on the command line
    // Each line's instruction as written, its words one space apart, line 1 first.
    std::vector<std::string> lines;
    const std::string& text(int line) const { return lines.at(std::size_t(line) - 1); }
    std::vector<SequenceStep> steps;    // in time order, and in the file's order at one time
    Millis length{0};                   // when it ends, from its start
    std::vector<std::string> stepKeys;  // the readings an expect step judges
};

// The whole file read and checked before anything is sent: each instruction's words, and
// that the panel will be able to make each gesture when its turn comes (a port open before
// the switch, voltage mode before a setpoint). Nothing, with "FILE:LINE: what is wrong" in
// `error`, for the first line that is not right.
std::optional<Sequence> readSequence(const std::string& path, std::string& error);
// The same from text already read; `file` names it in the messages.
std::optional<Sequence> parseSequence(std::string_view text, const std::string& file,
                                      std::string& error);

// "500ms", "2s", "1.5min": from 0 to a day. Nothing when it is not one.
std::optional<Millis> parseSequenceDuration(std::string_view word);

}  // namespace ondalis
