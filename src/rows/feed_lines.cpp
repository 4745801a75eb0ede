#include "rows/feed_lines.h"

#include <unistd.h>

#include <charconv>
#include <cstdlib>

#include "rows/record_reader.h"

namespace ondalis {

namespace {

constexpr std::string_view kGreetingStart = "ondalis ";
constexpr std::string_view kGreetingMiddle = " feed, time zero ";
constexpr std::string_view kPortOpen = "port open ";
constexpr std::string_view kPortClosed = "port closed ";
constexpr std::string_view kDropped = "dropped ";
constexpr std::string_view kTooMany = "too many readers (";
constexpr std::string_view kTooManyEnd = "); closing";

std::string event(std::initializer_list<std::string_view> parts) {
    std::string line = "# ";
    for (std::string_view p : parts) line += p;
    line += '\n';
    return line;
}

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

bool parseEvent(std::string_view text, FeedEvent& e) {
    if (text.starts_with(kGreetingStart)) {
        text.remove_prefix(kGreetingStart.size());
        const std::size_t middle = text.find(kGreetingMiddle);
        if (middle == 0 || middle == std::string_view::npos) return false;
        e.version = text.substr(0, middle);
        e.timeZero = text.substr(middle + kGreetingMiddle.size());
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
    if (text.starts_with(kTooMany) && text.ends_with(kTooManyEnd)) {
        e.kind = FeedEvent::Kind::TooManyReaders;
        return wholeNumber(
            text.substr(kTooMany.size(), text.size() - kTooMany.size() - kTooManyEnd.size()),
            e.count);
    }
    return false;
}

}  // namespace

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

LineKind parseFeedLine(std::string_view line, RecordRow& row, FeedEvent& event) {
    if (line.ends_with('\r')) line.remove_suffix(1);
    if (line.starts_with('#')) {
        line.remove_prefix(1);
        if (line.starts_with(' ')) line.remove_prefix(1);
        FeedEvent e;
        // A line of ours that does not parse is one a later panel may write differently.
        if (!parseEvent(line, e)) e = FeedEvent{};
        e.text = line;
        event = std::move(e);
        return LineKind::Event;
    }
    if (line == std::string_view(kRecordHeader, sizeof kRecordHeader - 2)) return LineKind::Header;
    return parseRow(line, row) ? LineKind::Row : LineKind::Other;
}

std::string defaultFeedPath() {
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (runtime && *runtime) return std::string(runtime) + "/ondalis/feed";
    return "/tmp/ondalis-" + std::to_string(::getuid()) + "/feed";
}

}  // namespace ondalis
