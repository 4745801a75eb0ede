#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "rows/recorder.h"
#include "telemetry/line_tap.h"

namespace ondalis {

// The panel's live feed is a record with events between its rows: UTF-8 lines, each ending
// in '\n'.
//
//   # ondalis 0.1.0 feed, time zero 2026-12-16T17:54:04.123Z    greeting, first for every reader
//   time_s,dir,frame,kind,value,shown                           the record's header
//   # port open COM1 /dev/pts/3                                 a port open when it connects
//   12.345,rx,AA 50 00 64 AA,CommutationPeriod,130.208333,130.2 Hz   rows, as formatRow writes them
//   # port closed COM1 menu                                     or "device lost", "panel closing"
//   # dropped 42                                                rows this reader did not keep up
//   with # too many readers (32); closing
//   # trip battery_current_a 31.2 max 30 for 200ms              a protective limit acted
//   # trip silence 0.5 s
//   # sequence 0.000 - start step-test.seq                      a test sequence: its start,
//   # sequence 1.002 4 do voltage 50%                           each instruction carried out,
//   # sequence 3.004 6 pass expect shaft_speed_rev_s in 20..30 over 2s: mean 24.9 …  verdicts,
//   # sequence 9.010 - end 3 passed, 1 failed                   and its end (or "stopped WHY")
//
// A record file is the same without the `#` lines but for the trips and the sequence lines. Any
// other line starting with '#' is an event of a kind this reader does not know: not a row, and not
// garbage either.
//
// The functions below write these lines (the panel's side, each with its '\n') and read them
// back (the companions' side), so both sides keep to one format.

// Why a port closed, as the rest of a `# port closed` line says it.
inline constexpr char kClosedByMenu[] = "menu";
inline constexpr char kClosedDeviceLost[] = "device lost";
inline constexpr char kClosedPanelClosing[] = "panel closing";
const char* closeReasonText(CloseReason why);

// `t` as the greeting writes its time zero, and the bridge its messages' times: ISO 8601 in
// UTC with milliseconds, 2026-12-16T17:54:04.123Z.
std::string isoUtc(std::chrono::system_clock::time_point t);
// Such a time back: YYYY-MM-DDTHH:MM:SS, a fraction of a second or none, and Z, in the years
// kFirstYear to kLastYear. Nothing for any other text (an offset, no zone, a date that is not
// one, a year the clocks cannot hold with a record after it).
std::optional<std::chrono::system_clock::time_point> parseIsoUtc(std::string_view text);
inline constexpr int kFirstYear = 1900, kLastYear = 2199;

// `timeZero` as isoUtc writes it.
std::string feedGreetingLine(std::string_view version, std::string_view timeZero);
// `port` as the menu names it (COM1, COM2); `device` the path it was opened on.
std::string portOpenLine(std::string_view port, std::string_view device);
std::string portClosedLine(std::string_view port, std::string_view reason);
std::string droppedLine(std::uint64_t rows);
std::string tooManyReadersLine(int most);
// Just before the off frame it sends: the key, the reading and the bound crossed, or for
// silence its length as set.
std::string tripLine(const Trip& trip);
// A sequence's note at `time`, seconds as the rows around it count them.
std::string sequenceLine(const SequenceNote& note, double time);
// "start", "do", "pass", "fail", "end", "stopped".
const char* sequenceWhatText(SequenceNote::What what);

// One parsed `#` line. Only the fields of its kind are set.
struct FeedEvent {
    enum class Kind {
        Greeting,
        PortOpen,
        PortClosed,
        Dropped,
        TooManyReaders,
        Trip,
        Sequence,
        Unknown
    };
    Kind kind = Kind::Unknown;
    std::string version{};   // Greeting: the panel's version
    std::string timeZero{};  // Greeting: as written, ISO 8601 UTC
    // Greeting: timeZero read with parseIsoUtc; nothing when it does not read.
    std::optional<std::chrono::system_clock::time_point> zero{};
    std::string port{};       // PortOpen, PortClosed: COM1, COM2
    std::string device{};     // PortOpen: the device's path (may hold spaces)
    std::string reason{};     // PortClosed: kClosedByMenu, kClosedDeviceLost, kClosedPanelClosing
    std::uint64_t count = 0;  // Dropped: rows; TooManyReaders: the most readers served
    std::string key{};        // Trip: the reading's key, or "silence"
    std::string value{};      // Trip: the reading as the record writes it; silence's length
    std::string rule{};       // Trip: the bound crossed, "max 30 for 200ms"; empty for silence
    // Sequence: when (seconds, as the rows count them), the file's line (0 for the start and
    // the end), what it says and the rest (`note.text`).
    double time = 0.0;
    int line = 0;
    SequenceNote::What what = SequenceNote::What::Do;
    std::string detail{};
    std::string text{};  // the whole line after "# ", for an Unknown one
};

// What one line of a feed or a record is.
enum class LineKind {
    Row,     // `row` is set
    Header,  // time_s,dir,frame,kind,value,shown
    Event,   // a line starting with '#': `event` is set (Unknown kind when not one of ours)
    Other,   // none of these: a line cut short, garbage
};

// `line` without its '\n' (a trailing '\r' is allowed). `row` and `event` are written only
// when the answer says so.
LineKind parseFeedLine(std::string_view line, RecordRow& row, FeedEvent& event);

// Where the panel serves its feed unless told otherwise, and where companions look for it:
// $XDG_RUNTIME_DIR/ondalis/feed, or /tmp/ondalis-UID/feed when XDG_RUNTIME_DIR is unset or
// empty (cli::userRuntimePath).
std::string defaultFeedPath();

}  // namespace ondalis
