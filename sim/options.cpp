/*
 * Turns the simulator's argument vector into a CommandLine: either filled Options, or an exit
 * status with the text to print, which the caller has to output. The kFlags table drives the
 * parse: a row's position becomes the code getopt_long returns for it, and the row's function
 * checks the value and stores it in Options. A refused value comes back as a Mistake, and the
 * first one ends the parse. The pairs of --response are gathered as text and read after the scan,
 * followed by the checks between options and the default link. The scan works through getopt's
 * global variables, so two parses must not run at the same time.
 */
#include "sim/options.h"

#include <getopt.h>

#include <cerrno>
#include <charconv>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <string_view>
#include <vector>

#include "cli/runtime_dir.h"

namespace ondalis::sim {

namespace {

// The limits and defaults in this text are typed by hand. A range changed in kFlags or in the key
// table of response() has to be changed here as well.
constexpr const char* kHelp = R"(Usage: ondalis-sim [OPTION]...
A simulated motor controller for the Ondalis panel: a 24 V battery and a 5-pole-pair
BLDC motor that reaches about 50 rev/s at full modulation. It listens for the panel's
commands and streams the six telemetry frames of its own accord.

By default it creates a pseudo-terminal and publishes its path as a symbolic link, by
default $XDG_RUNTIME_DIR/ondalis-sim, or /tmp/ondalis-sim-UID without XDG_RUNTIME_DIR.
Point the panel at the link, e.g. ONDALIS_COM1=LINK, and choose "COM1".

  --link PATH            publish the pseudo-terminal as PATH (removed on exit). A link
                         left by a simulator that has ended is replaced; one that a
                         running simulator owns is left alone and this one exits 1
  --device PATH          use this serial device instead (38400 8N1 raw, no flow
                         control), e.g. across a null-modem cable to a panel on another
                         machine; ends with status 1 if the device hangs up
  --rate N               frames of each of the six kinds per second (default 10,
                         i.e. 300 bytes/s, under the panel's 500 bytes/s; 1 to 128)
  --verbose              print every frame received, decoded and timestamped in seconds
                         since the start (12.400 VoltageSetpoint 512 (50.0 %)), and
                         unknown letters, broken payloads (ignored) and stray bytes
  --replay FILE          instead of simulating, send the received (rx) rows of a record
                         made with `ondalis --record FILE` with their timing, then exit
                         once the panel has read the last byte. On a pseudo-terminal it
                         starts when the panel opens the port (on --device at once) and
                         gives up once the panel has read nothing for 2 s. Rows cut
                         short and `#` lines are skipped. No --rate, --response or
                         fault options
  --speed X              replay X times as fast (default 1; 0.01 to 1000). Above
                         500 bytes/s the panel's gauge shows the backlog
  -h, --help             show this text
  -v, --version          show the version

Faults, for testing the panel's receive side and its protective limits:
  --drop-every N         drop one telemetry byte every N bytes
  --extra-every N        insert one stray byte every N bytes
  --garbage              1 to 8 random bytes before a frame, one frame in 32 on average
  --burst N              send N frames at once (1 to 1000), one time in 32
  --zero-period-every N  every Nth CommutationPeriod frame carries 0, which the panel
                         reports as an error
  --seed N               seed of the random faults, for repeatable runs (default 1)
  --fault overcurrent@T  from T seconds on, the battery current reported climbs within
                         0.5 s to 150 A, far beyond anything the 24 V motor draws, and
                         stays there; the motor and the other readings carry on as they
                         were
  --fault mute@T         from T seconds on, no more telemetry at all: the line stays up
                         and the panel's commands are still read and acted on

A --fault's T counts seconds from the start of the run, when the line is ready (the origin
of --verbose's times), not from the panel opening the port; fractions are allowed
(mute@2.5). Each of the two is given once at most; a line on standard output says when it
begins.

A textbook response, for checking step-response figures against the formula:
  --response tau=T,zeta=Z[,gain=G]
                         the shaft speed s (rev/s) answers the modulation m the drive
                         applies as s'' + 2*zeta*wn*s' + wn^2*s = wn^2*G*m, wn = 1/T,
                         instead of as the physical motor. T in seconds (0.001 to 100),
                         Z the damping ratio (0 to 10: below 1 underdamped, 1 critical,
                         above 1 overdamped, 0 swings for ever), G the settled speed at
                         full modulation (1 to 500 rev/s, default 50). The pairs go in
                         any order, separated by commas or spaces, in one argument or
                         as the words after the option (--response tau=0.3 zeta=0.5).
                         The speed never goes below 0, and with the bridge off it
                         goes back to 0 along the same response rather than coasting;
                         the battery current is the motor's at that speed. A line at
                         the start gives the figures of a step: rise (10-90 %),
                         overshoot and settling time (2 %)

Modes: voltage mode drives the modulation from the voltage setpoint (1023 = 100 %).
The panel sends no setpoint in speed or torque mode, so these hold the modulation they
took over from the previous mode (bumpless change) until another mode or the switch
changes it. No mode, or communication off, switches the bridge off and the motor coasts;
communication off also returns the controller to no mode with a zero setpoint, as the
panel does. The phase advance is echoed as the phase offset; it does not change the
motor's behaviour.
)";

// An option's value as given on the command line. Each reading of it returns the mistake,
// or nothing when the value is good.
struct Value {
    // The name has no dashes; number() puts them in front for its message.
    const char* option;
    // This is getopt's optarg, which is null for an option that takes no value, so the functions
    // of those rows must not read it.
    const char* text;

    // Reads a whole decimal number within min and max, both included. On a mistake `out` keeps its
    // old value.
    std::optional<std::string> number(unsigned min, unsigned max, unsigned& out) const {
        char* end = nullptr;
        // strtoul sets errno on overflow but does not clear it on success, so a value left from an
        // earlier call would make a good number look bad.
        errno = 0;
        const unsigned long v = std::strtoul(text, &end, 10);
        // An empty text leaves end at text, and "10x" leaves end at the x. A leading minus needs
        // its own test because strtoul accepts it and wraps the result: "-18446744073709551615"
        // would come out as 1 with a 64-bit long.
        if (errno != 0 || end == text || *end != '\0' || text[0] == '-' || v < min || v > max)
            return std::string("--") + option + " wants a number from " + std::to_string(min) +
                   " to " + std::to_string(max);
        // The cast loses nothing, as v is at most max, itself an unsigned.
        out = static_cast<unsigned>(v);
        return std::nullopt;
    }
};

using Mistake = std::optional<std::string>;

// A number as --fault and --response take them: digits, and a fraction after a full stop
// whatever the locale ("2", "2.5"); nothing else.
std::optional<double> plainNumber(std::string_view text) {
    const std::size_t dot = text.find('.');
    // An empty part fails, so "", ".5" and "5." are all refused.
    const auto digits = [](std::string_view part) {
        return !part.empty() && part.find_first_not_of("0123456789") == std::string_view::npos;
    };
    // Without a dot the first substr takes the whole text. With one, everything after the first
    // dot must be digits, so "1.2.3" fails on its second dot. The npos test has to come first,
    // since npos + 1 wraps to 0.
    if (!digits(text.substr(0, dot)) ||
        (dot != std::string_view::npos && !digits(text.substr(dot + 1))))
        return std::nullopt;
    double value = 0;
    // from_chars ignores the locale, where strtod would follow it. Signs, exponents, "inf" and
    // "nan" never get this far, as the digit check has refused them.
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // Digits alone can still be too many: a number beyond the range of double ends here with
    // result_out_of_range.
    if (error != std::errc() || end != text.data() + text.size() || !std::isfinite(value))
        return std::nullopt;
    return value;
}

// --fault KIND@T, once for each kind.
Mistake fault(Options& o, const Value& v) {
    const std::string_view text = v.text;
    const std::size_t at = text.find('@');
    const std::string_view kind = text.substr(0, at);
    // Points at the field of Options that the kind sets, so that the checks below serve both
    // kinds; null marks an unknown kind.
    std::optional<double>* cue = kind == "overcurrent" ? &o.overcurrentAt
                                 : kind == "mute"      ? &o.muteAt
                                                       : nullptr;
    const std::optional<double> t =
        at == std::string_view::npos ? std::nullopt : plainNumber(text.substr(at + 1));
    if (!cue || !t) return "--fault wants overcurrent@T or mute@T, T in seconds (e.g. mute@2.5)";
    // The field itself records that its kind was given, so overcurrent and mute may appear
    // together but neither of them twice. Reading it relies on the null check just before.
    if (*cue) return "--fault " + std::string(kind) + " is given twice";
    *cue = *t;
    return std::nullopt;
}

// Used for the limits in messages: %g writes 100 and 0.5, where std::to_string would write
// 100.000000 and 0.500000.
std::string shortNumber(double v) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%g", v);
    return buf;
}

// --response's words: KEY=VALUE pairs separated by commas or white space, tau and zeta
// required.
Mistake response(std::string_view text, Response& out) {
    const std::string wants = "--response wants tau=T and zeta=Z, e.g. --response tau=0.3,zeta=0.5";
    struct Key {
        const char* name;
        // A pointer to member lets the one loop below store whichever value the word names.
        double Response::*field;
        double min, max;
        const char* what;
        const char* example;
        bool given = false;
    };
    // The limits are inclusive. tau and zeta must stay the first two rows, because the check for
    // required keys finds them by position.
    Key keys[] = {
        {"tau", &Response::tau, kMinTau, kMaxTau, "seconds", "tau=0.3"},
        {"zeta", &Response::zeta, 0.0, kMaxZeta, "a damping ratio", "zeta=0.5"},
        {"gain", &Response::gain, kMinGain, kMaxGain, "rev/s", "gain=50"},
    };
    // The pairs go into a copy, so `out` changes only once the whole text is good. A gain that is
    // not given keeps the default of Response.
    Response r;
    constexpr std::string_view kApart = ", \t";
    // Skipping separators before each word makes a run such as ", " count as one, and leaves text
    // made of separators alone with no words at all, which the check for required keys then
    // refuses. In "tau=0.3, zeta=0.5" the first word runs from 0 to 7 and the next starts at 9.
    for (std::size_t from = text.find_first_not_of(kApart); from != std::string_view::npos;
         from = text.find_first_not_of(kApart, from)) {
        // The last word has no separator after it; min turns the npos found there into the end of
        // the text.
        const std::size_t end = std::min(text.find_first_of(kApart, from), text.size());
        const std::string_view word = text.substr(from, end - from);
        from = end;
        const std::size_t eq = word.find('=');
        const std::string_view name = word.substr(0, eq);
        Key* key = nullptr;
        for (Key& k : keys)
            if (name == k.name) key = &k;
        if (eq == std::string_view::npos || !key)
            return "--response takes tau=T, zeta=Z and gain=G, not '" + std::string(word) + "'";
        if (key->given) return "--response gives " + std::string(name) + " twice";
        const auto v = plainNumber(word.substr(eq + 1));
        // A minus sign is already refused by plainNumber, and so is a second '=', as in
        // "tau=0.3=1", since the value is everything after the first one.
        if (!v || *v < key->min || *v > key->max)
            return "--response: " + std::string(name) + " wants " + key->what + " from " +
                   shortNumber(key->min) + " to " + shortNumber(key->max) + ", e.g. " +
                   key->example;
        key->given = true;
        r.*key->field = *v;
    }
    if (!keys[0].given || !keys[1].given) return wants;
    out = r;
    return std::nullopt;
}

// Each option once: its name, whether it takes a value, and what it sets. --help and
// --version end the parse where they stand and set nothing.
struct Flag {
    const char* name;
    bool takesValue;
    // Null for the rows that parseCommandLine handles itself: help, version and response.
    Mistake (*apply)(Options& o, const Value& v);
};

// Rows may be reordered freely, as their codes are worked out from their positions on each parse.
// The lambdas that return std::nullopt spell out Mistake as their return type; otherwise the
// deduced type would be nullopt_t and they would not convert to the function pointer.
const Flag kFlags[] = {
    {"link", true,
     [](Options& o, const Value& v) -> Mistake {
         o.link = v.text;
         return std::nullopt;
     }},
    {"device", true,
     [](Options& o, const Value& v) -> Mistake {
         o.device = v.text;
         return std::nullopt;
     }},
    {"rate", true, [](Options& o, const Value& v) { return v.number(1, 128, o.rate); }},
    {"verbose", false,
     [](Options& o, const Value&) -> Mistake {
         o.verbose = true;
         return std::nullopt;
     }},
    {"help", false, nullptr},
    {"version", false, nullptr},
    {"drop-every", true,
     [](Options& o, const Value& v) { return v.number(1, UINT_MAX, o.faults.dropEvery); }},
    {"extra-every", true,
     [](Options& o, const Value& v) { return v.number(1, UINT_MAX, o.faults.extraEvery); }},
    {"garbage", false,
     [](Options& o, const Value&) -> Mistake {
         o.faults.garbage = true;
         return std::nullopt;
     }},
    {"burst", true, [](Options& o, const Value& v) { return v.number(1, 1000, o.faults.burst); }},
    {"zero-period-every", true,
     [](Options& o, const Value& v) { return v.number(1, UINT_MAX, o.faults.zeroPeriodEvery); }},
    {"fault", true, fault},
    {"seed", true,
     [](Options& o, const Value& v) {
         // number() writes to an unsigned, so the seed passes through a local. A refused value
         // stores 0 in the options, but these are dropped with the mistake.
         unsigned seed = 0;
         Mistake m = v.number(0, UINT32_MAX, seed);
         o.faults.seed = seed;
         return m;
     }},
    {"replay", true,
     [](Options& o, const Value& v) -> Mistake {
         o.replay = v.text;
         return std::nullopt;
     }},
    // Read once the whole command line is, as its pairs may follow it as words of their own.
    {"response", true, nullptr},
    {"speed", true,
     [](Options& o, const Value& v) -> Mistake {
         char* end = nullptr;
         o.speed = std::strtod(v.text, &end);
         // The range is tested as a negated "inside" so that NaN, which strtod accepts and which
         // fails every comparison, is refused too.
         if (end == v.text || *end != '\0' || !(o.speed >= 0.01 && o.speed <= 1000))
             return "--speed wants a number from 0.01 to 1000";
         return std::nullopt;
     }},
};

// The options in the result are the defaults, whatever had been parsed by then; a set exitCode
// tells the caller not to use them.
CommandLine ended(int status, std::string out, std::string err) {
    CommandLine c;
    c.exitCode = status;
    c.out = std::move(out);
    c.err = std::move(err);
    return c;
}

CommandLine mistake(const std::string& why) {
    return ended(cli::kUsageStatus, "", kSim.usageText(why));
}

// The option as the panel names it in a mistake: without its dashes or its value.
std::string optionName(const std::string& word) {
    // "--foo=3" gives "foo". Without an '=' the length is far past the end and substr stops at the
    // end of the word; a word of dashes alone is returned as it is.
    const std::size_t start = word.find_first_not_of('-');
    return start == std::string::npos ? word : word.substr(start, word.find('=') - start);
}

}  // namespace

CommandLine parseCommandLine(int argc, char** argv) {
    // getopt_long answers an option with 256 + its row, clear of '?' and ':'.
    constexpr int kFirst = 256;
    std::vector<option> longOptions;
    for (const Flag& f : kFlags) {
        const int has = f.takesValue ? required_argument : no_argument;
        // With a null flag pointer getopt_long returns the last member, here 256 plus the row. The
        // loop must go by reference, as the row is the distance of f from the start of the table.
        longOptions.push_back({f.name, has, nullptr, kFirst + int(&f - kFlags)});
    }
    // getopt_long finds the end of the array by this row of zeros.
    longOptions.push_back({nullptr, 0, nullptr, 0});
    CommandLine c;
    Options& o = c.options;
    std::optional<std::string> responseText;
    // Keeps getopt from printing its own messages, so that a mistake is worded once, by mistake().
    opterr = 0;
    optind = 0;  // a fresh scan, for a caller that parses more than once
    // The leading ':' tells a missing value (':') from an unknown option ('?').
    for (int ch; (ch = getopt_long(argc, argv, ":hv", longOptions.data(), nullptr)) != -1;) {
        // Help ends the scan where it stands: a mistake before it is reported instead, and one
        // after it is not looked at.
        if (ch == 'h') return ended(0, kHelp, "");
        if (ch == 'v') return ended(0, "ondalis-sim " ONDALIS_VERSION "\n", "");
        // A short option names itself in optopt; a long one is the word it was given as.
        const std::string given = ch == '?' && optopt > 0 && optopt < kFirst
                                      ? std::string("-") + char(optopt)
                                      : std::string(argv[optind - 1]);
        // The short options take no value, so this is a long one and `given` is the word it was
        // written as.
        if (ch == ':') return mistake("missing value after '" + given + "'.");
        // A long option without a value given one: getopt names it in optopt.
        if (ch == '?' && optopt >= kFirst && optopt - kFirst < int(std::size(kFlags)))
            return mistake("unexpected value after '--" +
                           std::string(kFlags[optopt - kFirst].name) + "'.");
        const int row = ch - kFirst;
        // An option getopt does not know comes back as '?', 63, which makes the row −193.
        if (row < 0 || row >= int(std::size(kFlags)))
            return mistake("unknown option '" + optionName(given) + "'.");
        const Flag& flag = kFlags[row];
        const std::string name = flag.name;
        // This has to come before the test for a null apply, which would otherwise take the
        // response row for --version.
        if (name == "response") {
            if (responseText) return mistake("--response is given twice");
            responseText = optarg;
            continue;
        }
        // Help and version are the rows left without a function. Any further row with a null apply
        // would print the version unless it is handled above.
        if (!flag.apply) {
            if (name == "help") return ended(0, kHelp, "");
            return ended(0, "ondalis-sim " ONDALIS_VERSION "\n", "");
        }
        // The name comes from the table, so a message gives the full name even when the user typed
        // an abbreviation that getopt accepts.
        if (const Mistake m = flag.apply(o, {flag.name, optarg})) return mistake(*m);
    }
    // --response tau=0.3 zeta=0.5: the pairs after the first are arguments of their own
    // (getopt has moved them to the end). Nothing else takes a bare argument.
    for (;
         responseText && optind < argc && std::strchr(argv[optind], '=') && argv[optind][0] != '-';
         ++optind)
        *responseText += std::string(" ") + argv[optind];
    // Reached by a bare word without --response, or by one after it that has no '=' or starts with
    // a dash.
    if (optind < argc) return mistake("unexpected argument '" + std::string(argv[optind]) + "'.");
    if (responseText) {
        o.response.emplace();
        if (const Mistake m = response(*responseText, *o.response)) return mistake(*m);
    }
    // The checks between options wait until the scan is over, so the order on the command line
    // does not matter.
    if (!o.link.empty() && !o.device.empty())
        return mistake(cli::contradiction("--link", "--device"));
    // Options are compared with their defaults, not noted as given, so "--rate 10" passes along
    // with --replay. The 10 below has to match the default of Options::rate.
    const Faults none;
    if (!o.replay.empty() &&
        (o.rate != 10 || o.faults.dropEvery != none.dropEvery ||
         o.faults.extraEvery != none.extraEvery || o.faults.garbage != none.garbage ||
         o.faults.burst != none.burst || o.faults.zeroPeriodEvery != none.zeroPeriodEvery ||
         o.overcurrentAt || o.muteAt))
        return mistake("--replay plays the record as it was: no --rate or fault options with it");
    if (!o.replay.empty() && o.response)
        return mistake("--replay plays the record as it was: no --response with it");
    // For the same reason "--speed 1" is accepted without --replay.
    if (o.replay.empty() && o.speed != 1.0) return mistake("--speed goes with --replay");
    // The default link is filled in after the check of --link against --device; set earlier, it
    // would make every use of --device a contradiction.
    if (o.device.empty() && o.link.empty()) o.link = cli::userRuntimePath("ondalis-sim");
    return c;
}

}  // namespace ondalis::sim
