/*
 * Turns the text of a sequence into a flat list of timed steps, in two passes. parseSequence first
 * cuts the text into lines and nests them by 'repeat' and 'end' into a tree of Items; readItems
 * then walks that tree, once per turn of a block, and hands each instruction to a single Reader.
 * The Reader keeps a clock and a model of the panel, so an instruction is timed and checked by
 * what was played before it. A Mistake thrown on the way ends the parse, and parseSequence turns
 * it into the error text.
 */
#include "sequence/sequence_file.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstring>
#include <fstream>
#include <sstream>

#include "commands/commands.h"
#include "limits/limit_rules.h"
#include "timing/beat.h"
#include "util/words.h"

namespace ondalis {

namespace {

using Kind = SequenceStep::Kind;

// A day per wait, a week per run, 200 000 steps once repeats are unrolled (an hour's ramp
// is 65 000): far beyond
// any bench run, short of what a typing slip (repeat 100000000) would make.
constexpr Millis kLongestWait = std::chrono::hours(24);
// Checked each time the clock moves on, after the move: a run of exactly a week still passes.
constexpr Millis kLongestRun = std::chrono::hours(24 * 7);
constexpr std::size_t kMostSteps = 200'000;
// For one repeat alone; nested ones multiply, which is why steps and running time have limits of
// their own.
constexpr long kMostTurns = 100'000;
constexpr Millis kBeat{kBeatMs};

// A finite number, the whole word; a sign may stand before it, as a bench sheet writes one.
std::optional<double> number(std::string_view word) {
    if (word.starts_with('+')) word.remove_prefix(1);
    return finiteNumber(word);
}

std::string lower(std::string text) {
    for (char& c : text) c = char(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

// A line that says what is wrong with it.
struct Mistake {
    // Without file or line: the thrower need not know where it is, parseSequence puts the place in
    // front.
    std::string what;
};

// "50%" → 0.5, "512" → 512/1023: the slide's position as a fraction of its scale.
double voltageFraction(const std::string& word) {
    if (word.ends_with('%')) {
        const auto p = number(std::string_view(word).substr(0, word.size() - 1));
        if (!p || *p < 0 || *p > 100)
            throw Mistake{"a voltage is 0% to 100%, or a setpoint 0 to 1023: '" + word + "'"};
        return *p / 100.0;
    }
    // Without a '%' the number is in counts and must be whole: "50" is 50/1023, about 0.049, not
    // one half.
    const auto n = number(word);
    if (!n || *n < 0 || *n > 1023 || *n != std::floor(*n))
        throw Mistake{"a voltage is 0% to 100%, or a setpoint 0 to 1023: '" + word + "'"};
    return *n / 1023.0;
}

// The throwing form of parseSequenceDuration. Zero is judged after rounding to whole milliseconds,
// so "0.4ms" counts as 0 and is refused where zero is not allowed.
Millis duration(const std::string& word, bool zeroAllowed = true) {
    const auto d = parseSequenceDuration(word);
    if (!d || (!zeroAllowed && d->count() == 0))
        throw Mistake{std::string("a duration is a number and ms, s or min, e.g. 500ms, 2s or "
                                  "1.5min, ") +
                      (zeroAllowed ? "up to a day" : "more than 0 and up to a day") + ": '" + word +
                      "'"};
    return *d;
}

const std::string& readingKeyNamed(const std::string& word) {
    const auto& keys = readingKeys();
    const auto found = std::find(keys.begin(), keys.end(), word);
    if (found == keys.end())
        throw Mistake{"unknown reading '" + word + "'; the known ones are " + joined(keys, ", ")};
    return *found;
}

// The panel as the sequence will leave it at each step: the file is checked against it, so
// that no gesture is found impossible halfway through a run.
struct PanelState {
    // 0 while none is open. No instruction closes a port, so once set it keeps its value to the
    // end of the file.
    int com = 0;  // the port open, 1 or 2
    bool on = false;
    // Unset differs from None: None is a mode known to be withdrawn, by 'switch off' or 'mode
    // none'.
    std::optional<SequenceMode> mode;  // none chosen yet at start
    // Set by whatever changes a setpoint and not cleared again, not even by 'switch off'; 'expect
    // step' needs it.
    bool setpointSent = false;
};

const char* modeName(SequenceMode m) {
    switch (m) {
        case SequenceMode::Voltage:
            return "voltage";
        case SequenceMode::Speed:
            return "speed";
        case SequenceMode::Torque:
            return "torque";
        case SequenceMode::None:
            break;
    }
    return "none";
}

// The instructions read in the order they are played, each into the steps it makes from the
// time the ones before took, checked against the panel as they leave it.
class Reader {
public:
    explicit Reader(std::string file) { sequence_.file = std::move(file); }

    void instruction(int line, const std::vector<std::string>& words);
    Sequence finish();

private:
    // The reference points into sequence_.steps: the next add() may move the steps and leave it
    // dangling.
    SequenceStep& add(Kind kind, int line, const std::vector<std::string>& words);
    void ramp(int line, const std::vector<std::string>& words, double from, double to, Millis in);
    void needVoltageMode(const char* what) const;
    void pass(Millis d);

    Sequence sequence_;
    PanelState state_;
    Millis at_{0};
};

// Stamps the new step with the clock as it stands, so a caller that takes time calls pass() after
// it. The limit is checked before the step is made, which lets the list reach kMostSteps and no
// further.
SequenceStep& Reader::add(Kind kind, int line, const std::vector<std::string>& words) {
    if (sequence_.steps.size() >= kMostSteps)
        throw Mistake{"the sequence makes more than " + std::to_string(kMostSteps) +
                      " steps once its repeats are counted"};
    SequenceStep& s = sequence_.steps.emplace_back();
    s.kind = kind;
    s.line = line;
    s.at = at_;
    // Line N is kept at index N - 1. Growing the list to the current line leaves blank and comment
    // lines as empty strings, so Sequence::text() finds an instruction by its number in the file.
    if (sequence_.lines.size() < std::size_t(line)) sequence_.lines.resize(std::size_t(line));
    // A ramp or a repeat comes here many times for one line; its text is stored the first time
    // only.
    if (sequence_.lines[std::size_t(line) - 1].empty())
        sequence_.lines[std::size_t(line) - 1] = joined(words, " ");
    return s;
}

void Reader::pass(Millis d) {
    at_ += d;
    if (at_ > kLongestRun) throw Mistake{"the sequence runs for more than a week"};
}

// A mode not chosen yet compares unequal to Voltage as well, so this also refuses a setpoint
// before any 'mode'.
void Reader::needVoltageMode(const char* what) const {
    if (state_.mode != SequenceMode::Voltage)
        throw Mistake{std::string(what) + " goes out in voltage mode only (the slide sends " +
                      "nothing in another): 'mode voltage' before it"};
}

// Lays the frames of a straight line from `from` to `to`. The step count is rounded down, which
// keeps the spacing at a beat or more: a ramp of 10.5 beats makes 10 steps, 1.05 beats apart. The
// caller has refused ramps shorter than a beat.
void Reader::ramp(int line, const std::vector<std::string>& words, double from, double to,
                  Millis in) {
    needVoltageMode("a ramp");
    // At most one frame a beat: the slide's steps are as many beats as the ramp holds, each
    // frame at its own time from the ramp's start, the last on the value asked.
    const long steps = std::max<long>(1, long(in / kBeat));
    const Millis start = at_;
    int lastCounts = -1;
    for (long k = 0; k <= steps; ++k) {
        // The last frame takes `to` itself, not the sum, which could miss it by a floating-point
        // rounding.
        const double f = k == steps ? to : from + (to - from) * double(k) / double(steps);
        const int counts = voltageSetpointCounts(f, 1.0);
        // The first and last frames are kept whatever their counts: a ramp from 50% to 50% still
        // makes two steps, one at each end of its time.
        if (k > 0 && k < steps && counts == lastCounts) continue;  // the line would not change
        // Worked out from the start each time, so that rounding to milliseconds does not add up
        // along the ramp.
        at_ = start + Millis(std::llround(double(in.count()) * double(k) / double(steps)));
        SequenceStep& s = add(Kind::Voltage, line, words);
        s.value = f;
        s.told = k == 0;
        lastCounts = counts;
    }
    // The loop left the clock on the last frame. It goes back to the start so that pass() counts
    // the ramp's time once and holds it to the limit of a run.
    at_ = start;
    pass(in);
    state_.setpointSent = true;
}

// Each verb checks its words and the panel's state, adds its step, and then updates the state for
// the instructions after it. `w` must hold at least the verb; parseSequence drops empty lines
// before they get here.
void Reader::instruction(int line, const std::vector<std::string>& w) {
    const std::string& verb = w[0];
    // `n` counts the verb too. The quotes added here close those inside `form`: "port COM1' or
    // 'port COM2" comes out as two quoted forms.
    const auto need = [&](std::size_t n, const char* form) {
        if (w.size() != n) throw Mistake{std::string("expected '") + form + "'"};
    };
    if (verb == "port") {
        need(2, "port COM1' or 'port COM2");
        const std::string name = lower(w[1]);
        const int com = name == "com1" ? 1 : name == "com2" ? 2 : 0;
        if (com == 0) throw Mistake{"the port menu has COM1 and COM2: '" + w[1] + "'"};
        // Naming the port already open is accepted and makes a step like the first time.
        if (state_.com != 0 && state_.com != com)
            throw Mistake{"COM" + std::to_string(state_.com) +
                          " is open: the menu opens no second port"};
        add(Kind::Port, line, w).com = com;
        state_.com = com;
    } else if (verb == "switch") {
        need(2, "switch on' or 'switch off");
        if (w[1] == "on") {
            if (state_.com == 0)
                throw Mistake{"the switch comes on only with a port open: 'port COM1' before it"};
            add(Kind::SwitchOn, line, w);
            state_.on = true;
        } else if (w[1] == "off") {
            add(Kind::SwitchOff, line, w);
            // Only a switch that was on takes the mode with it. After that, a setpoint needs 'mode
            // voltage' again.
            if (state_.on) state_.mode = SequenceMode::None;
            state_.on = false;
        } else {
            throw Mistake{"expected 'switch on' or 'switch off'"};
        }
    } else if (verb == "mode") {
        need(2, "mode voltage|speed|torque|none");
        const std::pair<const char*, SequenceMode> modes[] = {{"voltage", SequenceMode::Voltage},
                                                              {"speed", SequenceMode::Speed},
                                                              {"torque", SequenceMode::Torque},
                                                              {"none", SequenceMode::None}};
        const auto found = std::find_if(std::begin(modes), std::end(modes),
                                        [&](const auto& m) { return w[1] == m.first; });
        if (found == std::end(modes)) throw Mistake{"expected 'mode voltage|speed|torque|none'"};
        const SequenceMode mode = found->second;
        // Speed's and torque's buttons select again on their release: no press of theirs
        // leaves the panel in no mode.
        if (mode == SequenceMode::None && state_.mode && *state_.mode != SequenceMode::Voltage &&
            *state_.mode != SequenceMode::None)
            throw Mistake{std::string("no press of a button leaves ") + modeName(*state_.mode) +
                          " mode for none (its release selects it again): 'switch off' does"};
        add(Kind::Mode, line, w).mode = mode;
        // Compared before the state is updated below: 'mode voltage' while already in voltage mode
        // is no new setpoint.
        if (mode == SequenceMode::Voltage && state_.mode != SequenceMode::Voltage)
            state_.setpointSent = true;  // entering voltage mode sends a zero setpoint
        // 'mode none' before any mode was chosen leaves the mode unset.
        if (mode != SequenceMode::None || state_.mode) state_.mode = mode;
    } else if (verb == "voltage") {
        need(2, "voltage P%' or 'voltage N");
        const double f = voltageFraction(w[1]);
        needVoltageMode("a voltage setpoint");
        add(Kind::Voltage, line, w).value = f;
        state_.setpointSent = true;
    } else if (verb == "ramp") {
        // Seven words, as in "ramp voltage 0% to 50% in 10s": the values are words 2, 4 and 6,
        // counted from 0.
        if (w.size() != 7 || w[1] != "voltage" || w[3] != "to" || w[5] != "in")
            throw Mistake{"expected 'ramp voltage A% to B% in D'"};
        const double from = voltageFraction(w[2]), to = voltageFraction(w[4]);
        const Millis in = duration(w[6]);
        if (in < kBeat)
            throw Mistake{"a ramp takes at least one beat of the panel (" +
                          std::to_string(kBeatMs) + "ms); 'voltage' steps at once"};
        ramp(line, w, from, to, in);
    } else if (verb == "advance") {
        need(2, "advance X°' (-10 to 10");
        // A copy to cut the unit from; the message below still shows the word as written.
        std::string word = w[1];
        for (const char* unit : {"°", "deg"})
            if (word.ends_with(unit)) word.resize(word.size() - std::string_view(unit).size());
        const auto x = number(word);
        if (!x || *x < -10 || *x > 10)
            throw Mistake{"a phase advance is -10° to 10°: '" + w[1] + "'"};
        add(Kind::Advance, line, w).value = *x;
        // An advance needs no voltage mode, yet counts as a change whose response can be judged.
        state_.setpointSent = true;
    } else if (verb == "wait") {
        need(2, "wait D");
        const Millis d = duration(w[1]);
        // The step carries the time the wait begins; the clock moves only afterwards.
        add(Kind::Wait, line, w);
        pass(d);
    } else if (verb == "expect" && w.size() >= 2 && w[1] == "step") {
        // Three words, then one to three groups of three: "rise <= 1s settle <= 2s" after the key
        // makes nine words in all. This branch stands before the plain 'expect', which would
        // otherwise take 'step' for a reading.
        if (w.size() < 6 || (w.size() - 3) % 3 != 0)
            throw Mistake{
                "expected 'expect step KEY rise <= D overshoot <= P% settle <= D' "
                "(any of the three)"};
        const std::string& key = readingKeyNamed(w[2]);
        if (!state_.setpointSent)
            throw Mistake{
                "no setpoint has changed before it: a step is judged on the last "
                "'voltage', 'ramp', 'advance' or 'mode voltage'"};
        // The reference stays good through the loop below, since nothing is added before its last
        // use.
        SequenceStep& s = add(Kind::ExpectStep, line, w);
        s.key = key;
        for (std::size_t i = 3; i < w.size(); i += 3) {
            if (w[i + 1] != "<=")
                throw Mistake{"expected '" + w[i] + " <= …', not '" + w[i] + " " + w[i + 1] + "'"};
            const std::string& v = w[i + 2];
            // Points at the step's own field for the name given, so one check finds an unknown
            // name (null) and another a name given twice (already filled).
            std::optional<double>* figure = w[i] == "rise"        ? &s.rise
                                            : w[i] == "overshoot" ? &s.overshoot
                                            : w[i] == "settle"    ? &s.settle
                                                                  : nullptr;
            if (!figure)
                throw Mistake{"a step is judged on rise, overshoot and settle: '" + w[i] + "'"};
            if (figure->has_value()) throw Mistake{"'" + w[i] + "' given twice"};
            // An overshoot stays in percent, 20% as 20.0, unlike a voltage, which becomes a
            // fraction, and it has no upper bound. The two times are stored in seconds: 500ms as
            // 0.5.
            if (figure == &s.overshoot) {
                const auto p = v.ends_with('%')
                                   ? number(std::string_view(v).substr(0, v.size() - 1))
                                   : std::nullopt;
                if (!p || *p < 0)
                    throw Mistake{"an overshoot is a percentage, e.g. 20%: '" + v + "'"};
                *figure = *p;
            } else {
                *figure = std::chrono::duration<double>(duration(v, false)).count();
            }
        }
        // Each key is listed once, in the order first judged, however many steps or turns name it.
        if (std::find(sequence_.stepKeys.begin(), sequence_.stepKeys.end(), key) ==
            sequence_.stepKeys.end())
            sequence_.stepKeys.push_back(key);
    } else if (verb == "expect") {
        if (w.size() != 6 || w[2] != "in" || w[4] != "over")
            throw Mistake{"expected 'expect KEY in A..B over D'"};
        const std::string& key = readingKeyNamed(w[1]);
        // In "10..12" the dots are at 2, so the high end starts at 4. Without dots the whole word
        // is read as the low end and the high end stays empty, which is refused below.
        const std::size_t dots = w[3].find("..");
        const auto low = number(std::string_view(w[3]).substr(0, dots));
        const auto high = dots == std::string::npos
                              ? std::nullopt
                              : number(std::string_view(w[3]).substr(dots + 2));
        if (!low || !high || *low > *high)
            throw Mistake{"a range is LOW..HIGH with LOW <= HIGH, e.g. 10..12: '" + w[3] + "'"};
        const Millis over = duration(w[5], false);
        SequenceStep& open = add(Kind::ExpectRange, line, w);
        open.key = key;
        open.low = *low;
        open.high = *high;
        open.over = over;
        // Copied because the next add() may move the steps, after which `open` would refer to
        // freed memory.
        const SequenceStep copy = open;
        // The window takes up its time in the sequence: the judging, and the instruction after it,
        // come at its end.
        pass(over);
        SequenceStep& judge = add(Kind::JudgeRange, line, w);
        judge.key = copy.key;
        judge.low = copy.low;
        judge.high = copy.high;
        judge.over = copy.over;
        // The opening step has already told this line.
        judge.told = false;
    } else {
        throw Mistake{"unknown instruction '" + verb +
                      "'; a line is one of port, switch, mode, voltage, ramp, advance, wait, "
                      "expect, repeat, end"};
    }
}

// The length is the clock, not the last step's time, so a closing 'wait' counts. The sequence is
// moved out: call this once, last.
Sequence Reader::finish() {
    sequence_.length = at_;
    return std::move(sequence_);
}

// The file as written: instructions, and repeated blocks of them.
struct Item {
    int line = 0;
    std::vector<std::string> words;
    // 0 marks a plain instruction; it cannot be mistaken for a repeat, since 'repeat 0' is
    // refused.
    long turns = 0;  // a repeat's; its block in `body`
    std::vector<Item> body;
};

// Each turn of a repeat is read again from its lines, from the state the turn before left:
// a block may be right the first time round and not the second.
void readItems(Reader& reader, const std::vector<Item>& items, int& line, std::string& turn) {
    // `line` and `turn` belong to parseSequence. When an instruction throws they keep their values
    // of that moment, and the message takes the place from them.
    for (const Item& item : items) {
        line = item.line;
        if (item.turns == 0) {
            reader.instruction(item.line, item.words);
            continue;
        }
        for (long t = 1; t <= item.turns; ++t) {
            const std::string outer = turn;
            if (t > 1)
                turn = "turn " + std::to_string(t) + " of the repeat on line " +
                       std::to_string(item.line) + (outer.empty() ? "" : ", " + outer);
            readItems(reader, item.body, line, turn);
            turn = outer;
        }
    }
}

}  // namespace

std::optional<Millis> parseSequenceDuration(std::string_view word) {
    // "ms" must come before "s": "500ms" ends in both, and the first unit that fits decides.
    const std::pair<std::string_view, double> units[] = {
        {"ms", 1.0}, {"min", 60000.0}, {"s", 1000.0}};
    for (const auto& [unit, millis] : units) {
        if (!word.ends_with(unit)) continue;
        const auto v = number(word.substr(0, word.size() - unit.size()));
        if (!v || *v < 0) return std::nullopt;
        const double total = *v * millis;
        // Compared as a double, before the rounding, so a huge number is refused and not
        // overflowed into Millis.
        if (total > double(kLongestWait.count())) return std::nullopt;
        return Millis(std::llround(total));
    }
    return std::nullopt;
}

std::optional<Sequence> parseSequence(std::string_view text, const std::string& file,
                                      std::string& error) {
    // The blocks open around the current line, innermost last; the file's own is the first.
    std::vector<Item> open(1);
    // Hides the function number() in here, hence ondalis::number below.
    int number = 0;
    std::string turn;
    try {
        while (!text.empty()) {
            ++number;
            const std::size_t nl = text.find('\n');
            std::string_view line = text.substr(0, nl);
            // The last line may lack its '\n'; the rest of the text is then taken whole and the
            // loop ends.
            text.remove_prefix(nl == std::string_view::npos ? text.size() : nl + 1);
            if (const std::size_t hash = line.find('#'); hash != std::string_view::npos)
                line = line.substr(0, hash);
            std::vector<std::string> words = ondalis::words(line);
            if (words.empty()) continue;
            if (words[0] == "repeat") {
                // Range and wholeness are checked on the double, which makes the cast to long
                // below exact.
                const auto n = words.size() == 2 ? ondalis::number(words[1]) : std::nullopt;
                if (!n || *n < 1 || *n > double(kMostTurns) || *n != std::floor(*n))
                    throw Mistake{"expected 'repeat N', N from 1 to " + std::to_string(kMostTurns)};
                open.push_back({number, {}, long(*n), {}});
            } else if (words[0] == "end") {
                if (words.size() != 1) throw Mistake{"expected 'end' alone"};
                if (open.size() == 1) throw Mistake{"'end' with no 'repeat' before it"};
                // Taken out before the pop, so that back() is then the enclosing block, which
                // receives this one as a single item.
                Item block = std::move(open.back());
                open.pop_back();
                open.back().body.push_back(std::move(block));
            } else {
                open.back().body.push_back({number, std::move(words), 0, {}});
            }
        }
        if (open.size() > 1) {
            // Reading has run to the last line; the message should name the innermost repeat left
            // open.
            number = open.back().line;
            throw Mistake{"'repeat' with no 'end'"};
        }
        Reader reader(file);
        readItems(reader, open.front().body, number, turn);
        return reader.finish();
    } catch (const Mistake& m) {
        error = file + ":" + std::to_string(number) + ": " +
                (turn.empty() ? "" : "(" + turn + ") ") + m.what;
        return std::nullopt;
    }
}

std::optional<Sequence> readSequence(const std::string& path, std::string& error) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        error = "cannot read " + path + ": " + std::strerror(errno);
        return std::nullopt;
    }
    std::ostringstream text;
    // An empty file puts nothing in `text` and parses to a sequence with no steps and length 0,
    // not to an error.
    text << in.rdbuf();
    return parseSequence(text.str(), path, error);
}

}  // namespace ondalis
