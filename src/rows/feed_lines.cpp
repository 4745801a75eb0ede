/*
 * Writes the event lines of the live feed and reads them back, using one set of constants for both
 * directions. Each writer joins its parts into a line that starts with "# " and ends in a newline.
 * Reading goes the other way: a line is first sorted into event, header, row or other, and an
 * event's text is then matched by its opening words and split at spaces into fields. The
 * greeting's time has its own pair of functions, of which the reader is the stricter: it accepts
 * UTC only, within a fixed range of years.
 */
#include "rows/feed_lines.h"

#include <charconv>
#include <cstdio>
#include <ctime>

#include "cli/runtime_dir.h"
#include "rows/record_reader.h"

namespace ondalis {

namespace {

// Writers and parsers share these, and the parsers cut by their sizes, so the spaces in them are
// part of the format. None begins another, so the order of the tests in parseEvent does not
// matter.
constexpr std::string_view kGreetingStart = "ondalis ";
constexpr std::string_view kGreetingMiddle = " feed, time zero ";
constexpr std::string_view kPortOpen = "port open ";
constexpr std::string_view kPortClosed = "port closed ";
constexpr std::string_view kDropped = "dropped ";
constexpr std::string_view kTooMany = "too many readers (";
constexpr std::string_view kTooManyEnd = "); closing";
constexpr std::string_view kTrip = "trip ";
constexpr std::string_view kSequence = "sequence ";

// Read both ways: word to value in parseSequence, value to word in sequenceWhatText. The latter
// returns name.data() as a C string, so each word must stay a whole literal.
constexpr std::pair<SequenceNote::What, std::string_view> kSequenceWhats[] = {
    {SequenceNote::What::Start, "start"}, {SequenceNote::What::Do, "do"},
    {SequenceNote::What::Pass, "pass"},   {SequenceNote::What::Fail, "fail"},
    {SequenceNote::What::End, "end"},     {SequenceNote::What::Stopped, "stopped"},
};

std::string event(std::initializer_list<std::string_view> parts) {
    std::string line = "# ";
    for (std::string_view p : parts) line += p;
    line += '\n';
    return line;
}

// from_chars stops at the first non-digit without an error, so the end is compared too: 42 passes,
// 42x does not. A leading sign or space and a number over 64 bits fail as well.
bool wholeNumber(std::string_view text, std::uint64_t& out) {
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), out);
    return !text.empty() && ec == std::errc() && end == text.data() + text.size();
}

// "NAME REST": both non-empty.
bool nameAndRest(std::string_view text, std::string& name, std::string& rest) {
    const std::size_t space = text.find(' ');
    if (space == 0 || space == std::string_view::npos || space + 1 == text.size()) return false;
    name = text.substr(0, space);
    rest = text.substr(space + 1);
    return true;
}

// "TIME LINE WHAT DETAIL": LINE a number from 1 or '-', DETAIL possibly empty.
bool parseSequence(std::string_view text, FeedEvent& e) {
    std::string time, rest, line, what;
    if (!nameAndRest(text, time, rest) || !nameAndRest(rest, line, rest)) return false;
    const std::size_t space = rest.find(' ');
    what = rest.substr(0, space);
    e.detail = space == std::string::npos ? "" : rest.substr(space + 1);
    const auto [end, ec] = std::from_chars(time.data(), time.data() + time.size(), e.time);
    // The negated comparison also refuses NaN, which from_chars accepts and which e.time < 0 would
    // let through.
    if (ec != std::errc() || end != time.data() + time.size() || !(e.time >= 0) ||
        e.time > kMaxRowTime)
        return false;
    std::uint64_t number = 0;
    if (line == "-")
        e.line = 0;
    else if (wholeNumber(line, number) && number >= 1 && number <= 1'000'000'000)
        e.line = int(number);
    else
        return false;
    for (const auto& [w, name] : kSequenceWhats)
        if (what == name) {
            e.what = w;
            return true;
        }
    return false;
}

// Fills e while still checking, so after false it can hold a kind and some fields; parseFeedLine
// then replaces it with a blank one.
bool parseEvent(std::string_view text, FeedEvent& e) {
    if (text.starts_with(kGreetingStart)) {
        text.remove_prefix(kGreetingStart.size());
        const std::size_t middle = text.find(kGreetingMiddle);
        if (middle == 0 || middle == std::string_view::npos) return false;
        e.version = text.substr(0, middle);
        e.timeZero = text.substr(middle + kGreetingMiddle.size());
        // A time that does not read leaves zero empty, but the line still counts as a greeting.
        e.zero = parseIsoUtc(e.timeZero);
        e.kind = FeedEvent::Kind::Greeting;
        return !e.timeZero.empty();
    }
    if (text.starts_with(kPortOpen)) {
        e.kind = FeedEvent::Kind::PortOpen;
        return nameAndRest(text.substr(kPortOpen.size()), e.port, e.device);
    }
    if (text.starts_with(kPortClosed)) {
        e.kind = FeedEvent::Kind::PortClosed;
        return nameAndRest(text.substr(kPortClosed.size()), e.port, e.reason);
    }
    if (text.starts_with(kDropped)) {
        e.kind = FeedEvent::Kind::Dropped;
        return wholeNumber(text.substr(kDropped.size()), e.count);
    }
    if (text.starts_with(kTrip)) {
        e.kind = FeedEvent::Kind::Trip;
        if (!nameAndRest(text.substr(kTrip.size()), e.key, e.value)) return false;
        // A reading's trip goes on with the bound it crossed; silence's is its length alone.
        if (e.key == "silence") return true;
        // A copy, because nameAndRest writes e.value before it takes the rest from its text. "31.2
        // max 30 for 200ms" becomes the value 31.2 and the rule "max 30 for 200ms".
        std::string value = e.value;
        return nameAndRest(value, e.value, e.rule);
    }
    if (text.starts_with(kSequence)) {
        e.kind = FeedEvent::Kind::Sequence;
        return parseSequence(text.substr(kSequence.size()), e);
    }
    if (text.starts_with(kTooMany) && text.ends_with(kTooManyEnd)) {
        e.kind = FeedEvent::Kind::TooManyReaders;
        // The subtraction cannot wrap: the opening has no ')', so it cannot overlap the ending.
        // With 32 readers the text has 30 characters, and 30 - 18 - 10 leaves the two digits.
        return wholeNumber(
            text.substr(kTooMany.size(), text.size() - kTooMany.size() - kTooManyEnd.size()),
            e.count);
    }
    return false;
}

// `digits` decimal digits at `at`, as a number.
bool digitsAt(std::string_view text, std::size_t at, std::size_t digits, int& out) {
    if (at + digits > text.size()) return false;
    // Checked by hand because from_chars would take a minus sign, and would stop early at a
    // non-digit without an error.
    for (std::size_t i = at; i < at + digits; ++i)
        if (text[i] < '0' || text[i] > '9') return false;
    std::from_chars(text.data() + at, text.data() + at + digits, out);
    return true;
}

}  // namespace

std::string isoUtc(std::chrono::system_clock::time_point t) {
    using namespace std::chrono;
    const auto ms = duration_cast<milliseconds>(t.time_since_epoch()).count();
    // Floored, so a time before 1970 keeps its milliseconds positive.
    const std::time_t secs = static_cast<std::time_t>(ms >= 0 ? ms / 1000 : (ms - 999) / 1000);
    std::tm tm{};
    ::gmtime_r(&secs, &tm);
    char buf[64];
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02dT%02d:%02d:%02d.%03dZ", tm.tm_year + 1900,
                  tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec,
                  static_cast<int>(ms - static_cast<long long>(secs) * 1000));
    return buf;
}

std::optional<std::chrono::system_clock::time_point> parseIsoUtc(std::string_view text) {
    using namespace std::chrono;
    int y = 0, mo = 0, d = 0, h = 0, mi = 0, s = 0;
    // The length test comes first so that the fixed indexes, up to text[19] below, are in range:
    // 19 characters of date and time and at least one more.
    if (text.size() < 20 || !digitsAt(text, 0, 4, y) || text[4] != '-' ||
        !digitsAt(text, 5, 2, mo) || text[7] != '-' || !digitsAt(text, 8, 2, d) ||
        text[10] != 'T' || !digitsAt(text, 11, 2, h) || text[13] != ':' ||
        !digitsAt(text, 14, 2, mi) || text[16] != ':' || !digitsAt(text, 17, 2, s))
        return std::nullopt;
    const year_month_day date{year(y), month(unsigned(mo)), day(unsigned(d))};
    // The clock counts nanoseconds in 64 bits, from 1678 to 2261: a time zero outside these
    // years, with a record's ten years after it, would overflow it.
    if (!date.ok() || y < kFirstYear || y > kLastYear || h > 23 || mi > 59 || s > 59)
        return std::nullopt;
    std::size_t at = 19;
    // Built from exactly three digits, with zeros for absent ones: .5 gives 500, .12 gives 120,
    // and .1239 gives 123, cut and not rounded.
    int ms = 0;
    if (text[at] == '.') {
        const std::size_t first = ++at;
        while (at < text.size() && text[at] >= '0' && text[at] <= '9') ++at;
        if (at == first) return std::nullopt;
        // Milliseconds are what the panel writes; finer digits are dropped.
        for (std::size_t i = first; i < first + 3; ++i) ms = ms * 10 + (i < at ? text[i] - '0' : 0);
    }
    // Just the Z may be left, so an offset such as +00:00 or text after the Z is refused.
    if (text.substr(at) != "Z") return std::nullopt;
    return time_point_cast<system_clock::duration>(sys_days(date) + hours(h) + minutes(mi) +
                                                   seconds(s) + milliseconds(ms));
}

std::string feedGreetingLine(std::string_view version, std::string_view timeZero) {
    return event({kGreetingStart, version, kGreetingMiddle, timeZero});
}

std::string portOpenLine(std::string_view port, std::string_view device) {
    return event({kPortOpen, port, " ", device});
}

const char* closeReasonText(CloseReason why) {
    switch (why) {
        case CloseReason::Menu:
            return kClosedByMenu;
        case CloseReason::DeviceLost:
            return kClosedDeviceLost;
        case CloseReason::PanelClosing:
            break;
    }
    return kClosedPanelClosing;
}

std::string portClosedLine(std::string_view port, std::string_view reason) {
    return event({kPortClosed, port, " ", reason});
}

std::string droppedLine(std::uint64_t rows) {
    return event({kDropped, std::to_string(rows)});
}

std::string tooManyReadersLine(int most) {
    return event({kTooMany, std::to_string(most), kTooManyEnd});
}

std::string tripLine(const Trip& trip) {
    // No rule means no trailing space. Only "silence" reads back without a rule; with any other
    // key, parseEvent needs one after the value.
    if (trip.rule.empty()) return event({kTrip, trip.key, " ", trip.value});
    return event({kTrip, trip.key, " ", trip.value, " ", trip.rule});
}

const char* sequenceWhatText(SequenceNote::What what) {
    for (const auto& [w, name] : kSequenceWhats)
        if (w == what) return name.data();
    return "do";
}

std::string sequenceLine(const SequenceNote& note, double time) {
    const std::string line = note.line > 0 ? std::to_string(note.line) : "-";
    if (note.text.empty())
        return event({kSequence, formatSeconds(time), " ", line, " ", sequenceWhatText(note.what)});
    return event({kSequence, formatSeconds(time), " ", line, " ", sequenceWhatText(note.what), " ",
                  note.text});
}

LineKind parseFeedLine(std::string_view line, RecordRow& row, FeedEvent& event) {
    if (line.ends_with('\r')) line.remove_suffix(1);
    if (line.starts_with('#')) {
        line.remove_prefix(1);
        if (line.starts_with(' ')) line.remove_prefix(1);
        FeedEvent e;
        // A line of ours that does not parse is one a later panel may write differently.
        if (!parseEvent(line, e)) e = FeedEvent{};
        // Set after the reset above, which would wipe it, and for known kinds as well as Unknown.
        e.text = line;
        event = std::move(e);
        return LineKind::Event;
    }
    // sizeof counts the header's newline and its closing NUL; the line has neither, hence the 2.
    if (line == std::string_view(kRecordHeader, sizeof kRecordHeader - 2)) return LineKind::Header;
    return parseRow(line, row) ? LineKind::Row : LineKind::Other;
}

std::string defaultFeedPath() {
    return cli::userRuntimePath("ondalis") + "/feed";
}

}  // namespace ondalis
