/*
 * Pins down the text of the feed from both sides: the functions that write event lines and rows,
 * and parseFeedLine, which sorts a line into header, row, event or other and fills a RecordRow or
 * a FeedEvent. Some tests send written lines back through the parser, others compare exact text or
 * feed it malformed lines. The distinction they hold to is that a bad line starting with # is
 * still an event, of kind Unknown, while a bad row is Other. The time zero of the greeting and the
 * default feed path are checked at the end.
 */
#include "rows/feed_lines.h"

#include <unistd.h>

#include <gtest/gtest.h>

#include <string>

#include "support/env_var.h"

namespace ondalis {
namespace {

using Kind = FeedEvent::Kind;

// Parses a line, given without its newline, that must be an event. The check is an EXPECT because
// an ASSERT cannot be used in a function that returns a value; after a failure the caller gets
// whatever the parser left in e. The row is needed for the call and then dropped.
FeedEvent eventOf(const std::string& line) {
    RecordRow row;
    FeedEvent e;
    EXPECT_EQ(parseFeedLine(line, row, e), LineKind::Event) << line;
    return e;
}

// Each expected event names just the fields its line carries. The others keep their defaults and
// are compared too, so a value that strays into the wrong field fails the test.
TEST(FeedLines, EachEventIsWrittenAsOneLineAndReadBackWhole) {
    struct Case {
        std::string line;
        FeedEvent expected;
    };
    // Some cases lose detail on purpose: the unit "A" of a trip is not in the expected event, and
    // the sequence time 1.0024 comes back as 1.002, since three decimals are written. Devices,
    // reasons, rules and details contain spaces, so the last field of a line has to run to its
    // end.
    const Case cases[] = {
        {feedGreetingLine("0.1.0", "2026-12-16T17:54:04.123Z"),
         {.kind = Kind::Greeting, .version = "0.1.0", .timeZero = "2026-12-16T17:54:04.123Z"}},
        {portOpenLine("COM1", "/dev/pts/3"),
         {.kind = Kind::PortOpen, .port = "COM1", .device = "/dev/pts/3"}},
        {portOpenLine("COM2", "/dev/serial/by-id/usb-FTDI Cable-if00"),
         {.kind = Kind::PortOpen,
          .port = "COM2",
          .device = "/dev/serial/by-id/usb-FTDI Cable-if00"}},
        {portClosedLine("COM1", kClosedByMenu),
         {.kind = Kind::PortClosed, .port = "COM1", .reason = "menu"}},
        {portClosedLine("COM2", kClosedDeviceLost),
         {.kind = Kind::PortClosed, .port = "COM2", .reason = "device lost"}},
        {portClosedLine("COM1", kClosedPanelClosing),
         {.kind = Kind::PortClosed, .port = "COM1", .reason = "panel closing"}},
        {droppedLine(42), {.kind = Kind::Dropped, .count = 42}},
        {tooManyReadersLine(32), {.kind = Kind::TooManyReaders, .count = 32}},
        {tripLine({"battery_current_a", "31.2011719", "A", "max 30 for 200ms"}),
         {.kind = Kind::Trip,
          .key = "battery_current_a",
          .value = "31.2011719",
          .rule = "max 30 for 200ms"}},
        {tripLine({"silence", "0.5 s", "", ""}),
         {.kind = Kind::Trip, .key = "silence", .value = "0.5 s"}},
        {sequenceLine({SequenceNote::What::Start, 0, "runs/step test.seq"}, 0.0),
         {.kind = Kind::Sequence,
          .what = SequenceNote::What::Start,
          .detail = "runs/step test.seq"}},
        {sequenceLine({SequenceNote::What::Do, 4, "voltage 50%"}, 1.0024),
         {.kind = Kind::Sequence, .time = 1.002, .line = 4, .detail = "voltage 50%"}},
        {sequenceLine({SequenceNote::What::Fail, 12,
                       "expect battery_current_a in 0..2 over 1s: mean 2.5, min 2.1, max 2.9, "
                       "10 readings"},
                      61.5),
         {.kind = Kind::Sequence,
          .time = 61.5,
          .line = 12,
          .what = SequenceNote::What::Fail,
          .detail = "expect battery_current_a in 0..2 over 1s: mean 2.5, min 2.1, max 2.9, "
                    "10 readings"}},
        {sequenceLine({SequenceNote::What::Stopped, 0, ""}, 3.0),
         {.kind = Kind::Sequence, .time = 3.0, .what = SequenceNote::What::Stopped}},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(c.line.ends_with('\n')) << c.line;
        // The first newline is also the last character, so no event spreads over two lines.
        ASSERT_EQ(c.line.find('\n'), c.line.size() - 1) << c.line;
        const FeedEvent e = eventOf(c.line.substr(0, c.line.size() - 1));
        EXPECT_EQ(e.kind, c.expected.kind) << c.line;
        EXPECT_EQ(e.version, c.expected.version) << c.line;
        EXPECT_EQ(e.timeZero, c.expected.timeZero) << c.line;
        EXPECT_EQ(e.port, c.expected.port) << c.line;
        EXPECT_EQ(e.device, c.expected.device) << c.line;
        EXPECT_EQ(e.reason, c.expected.reason) << c.line;
        EXPECT_EQ(e.count, c.expected.count) << c.line;
        EXPECT_EQ(e.key, c.expected.key) << c.line;
        EXPECT_EQ(e.value, c.expected.value) << c.line;
        EXPECT_EQ(e.rule, c.expected.rule) << c.line;
        // Exact comparison works because the decimals in the line parse to the same double as the
        // literal in the table.
        EXPECT_EQ(e.time, c.expected.time) << c.line;
        EXPECT_EQ(e.line, c.expected.line) << c.line;
        EXPECT_EQ(e.what, c.expected.what) << c.line;
        EXPECT_EQ(e.detail, c.expected.detail) << c.line;
    }
}

// The round trip above would still pass if writer and parser changed together; these literals
// would not, and readers of other versions depend on them.
TEST(FeedLines, TheLinesAreTheAgreedText) {
    EXPECT_EQ(feedGreetingLine("0.1.0", "2026-12-16T17:54:04.123Z"),
              "# ondalis 0.1.0 feed, time zero 2026-12-16T17:54:04.123Z\n");
    EXPECT_EQ(portOpenLine("COM1", "/dev/pts/3"), "# port open COM1 /dev/pts/3\n");
    EXPECT_EQ(portClosedLine("COM2", kClosedDeviceLost), "# port closed COM2 device lost\n");
    EXPECT_EQ(droppedLine(7), "# dropped 7\n");
    EXPECT_EQ(tooManyReadersLine(32), "# too many readers (32); closing\n");
    // Neither the unit "V" nor the trailing true leaves a trace in the line.
    EXPECT_EQ(tripLine({"battery_voltage_v", "14.8828125", "V", "min 18", true}),
              "# trip battery_voltage_v 14.8828125 min 18\n");
    EXPECT_EQ(tripLine({"silence", "500ms", "", ""}), "# trip silence 500ms\n");
    // The time is rounded to three decimals, 12.3456 to 12.346, and the script line number follows
    // it.
    EXPECT_EQ(sequenceLine({SequenceNote::What::Do, 7, "ramp voltage 10% to 60% in 5s"}, 12.3456),
              "# sequence 12.346 7 do ramp voltage 10% to 60% in 5s\n");
    EXPECT_EQ(sequenceLine({SequenceNote::What::End, 0, "3 passed, 1 failed"}, 90),
              "# sequence 90.000 - end 3 passed, 1 failed\n");
}

// A reader of an older panel meets lines of a newer one: still events, kept as text.
TEST(FeedLines, AHashLineOfAnUnknownOrMalformedKindIsAnUnknownEvent) {
    for (const std::string line :
         {"# calibration started", "#", "# dropped many", "# port open COM1", "# port closed",
          "# ondalis 0.1.0 feed", "# too many readers (x); closing", "#dropped", "# trip",
          "# trip battery_current_a 31.2", "# sequence", "# sequence 1.000 4",
          "# sequence 1.000 4 jump voltage", "# sequence x 4 do wait 1s",
          "# sequence 1.000 0 do wait 1s", "# sequence -1 4 do wait 1s",
          "# sequence nan 4 do wait 1s", "# sequence 1e17 - end"}) {
        const FeedEvent e = eventOf(line);
        EXPECT_EQ(e.kind, Kind::Unknown) << line;
        // The kept text drops the # and one space after it, if there is one: "# dropped many"
        // gives "dropped many" and "#dropped" gives "dropped". For a lone "#", substr(1) starts at
        // the end of the string and gives an empty text.
        EXPECT_EQ(e.text, line.substr(line.size() > 1 && line[1] == ' ' ? 2 : 1)) << line;
    }
}

TEST(FeedLines, RowsHeaderAndGarbageAreToldApart) {
    RecordRow row;
    FeedEvent e;
    EXPECT_EQ(parseFeedLine("time_s,dir,frame,kind,value,shown", row, e), LineKind::Header);
    // A carriage return at the end is accepted, here and on the row below, where it must not end
    // up in shown.
    EXPECT_EQ(parseFeedLine("time_s,dir,frame,kind,value,shown\r", row, e), LineKind::Header);
    ASSERT_EQ(
        parseFeedLine("12.345,rx,AA 50 00 64 AA,CommutationPeriod,130.208333,130.2 Hz\r", row, e),
        LineKind::Row);
    EXPECT_DOUBLE_EQ(row.time, 12.345);
    EXPECT_EQ(row.kind, "CommutationPeriod");
    EXPECT_EQ(row.shown, "130.2 Hz");
    // An empty line, too few fields, and six fields whose time is not a number.
    for (const std::string line : {"", "12.3", "12.345,rx,AA 5", "hello, world", "x,rx,AA,a,b,c"})
        EXPECT_EQ(parseFeedLine(line, row, e), LineKind::Other) << line;
}

// Lines no panel writes, in a feed: a row no reader can use is garbage there too, and an
// event whose numbers are out of reach is one of a kind this reader does not know.
TEST(FeedLines, HostileLinesAreGarbageOrUnknownEventsNeverNumbersOutOfReach) {
    // The two dropped counts around the limit show where it lies: 18446744073709551615 is 2^64 - 1
    // and still fits in 64 unsigned bits, one more does not and makes the event Unknown rather
    // than wrapping to 0.
    const struct {
        std::string line;
        LineKind kind;
        Kind event;  // for an Event
    } cases[] = {
        {"nan,rx,AA 56 01 E0 AA,BatteryVoltage,23.8,23.8", LineKind::Other, Kind::Unknown},
        {"1e17,rx,AA 56 01 E0 AA,BatteryVoltage,23.8,23.8", LineKind::Other, Kind::Unknown},
        {"1.5,rx,AA 56 01 E0 AA,BatteryVoltage,inf,inf", LineKind::Other, Kind::Unknown},
        {"1.5,rx,AA 56 01 E0 AA,BatteryVoltage,-nan,", LineKind::Other, Kind::Unknown},
        {"# dropped 18446744073709551616", LineKind::Event, Kind::Unknown},
        {"# dropped -1", LineKind::Event, Kind::Unknown},
        {"# dropped 1e3", LineKind::Event, Kind::Unknown},
        {"# too many readers (99999999999999999999); closing", LineKind::Event, Kind::Unknown},
        {"# dropped 18446744073709551615", LineKind::Event, Kind::Dropped},
    };
    for (const auto& c : cases) {
        RecordRow row;
        FeedEvent e;
        EXPECT_EQ(parseFeedLine(c.line, row, e), c.kind) << c.line;
        // The event column means nothing for a row, which leaves e without a kind to check.
        if (c.kind == LineKind::Event) {
            EXPECT_EQ(e.kind, c.event) << c.line;
        }
    }
    // A greeting is still one with a time zero no clock holds, as with one that does not read:
    // the readers go on without it.
    const FeedEvent far = eventOf("# ondalis 0.1.0 feed, time zero 9999-12-31T23:59:59.999Z");
    EXPECT_EQ(far.kind, Kind::Greeting);
    // An empty zero is how a reader learns that the time could not be used, while the line still
    // counts as a greeting.
    EXPECT_FALSE(far.zero.has_value());
}

// What the recorder writes is what the feed's reader reads back.
TEST(FeedLines, ARowAsTheRecordWritesItParsesBackToTheSameRow) {
    // A sent row with nothing in shown: the line then ends in a comma, and the empty last field
    // has to survive the parser's count of fields.
    const RecordRow written{12.402, false, {0xAA, 0x54, 0x00, 0x10, 0xAA}, "VoltageSetpoint",
                            "16",   ""};
    std::string line = formatRow(written);
    // formatRow ends the line with a newline, which the parser is not given.
    line.pop_back();
    RecordRow row;
    FeedEvent e;
    ASSERT_EQ(parseFeedLine(line, row, e), LineKind::Row);
    EXPECT_EQ(row.time, written.time);
    EXPECT_EQ(row.received, written.received);
    EXPECT_EQ(row.bytes, written.bytes);
    EXPECT_EQ(row.kind, written.kind);
    EXPECT_EQ(row.value, written.value);
    EXPECT_EQ(row.shown, written.shown);
}

// The greeting's time zero, read once for the live plot and the bridge. Qt's ISO reader,
// which each used before, also took an offset and a time without a zone (as local time);
// the panel writes neither.
TEST(FeedLines, TheTimeZeroReadsAsThePanelWritesIt) {
    using namespace std::chrono;
    // The fraction counts as a decimal, so .1 is 100 ms, and it may be left out, but a point
    // without digits is refused. The date must exist: 29 February passes in 2028 and fails in
    // 2026. Hour 24, a missing Z, an offset, a space for the T and text after the Z are refused as
    // well.
    const struct {
        const char* text;
        std::optional<long long> ms;  // since the epoch; nothing when refused
    } cases[] = {
        {"2026-12-16T17:54:04.123Z", 1797443644123},
        {"2026-12-16T17:54:04Z", 1797443644000},
        {"2026-12-16T17:54:04.1Z", 1797443644100},
        {"2026-12-16T17:54:04.123456Z", 1797443644123},
        {"1970-01-01T00:00:00.000Z", 0},
        {"2028-02-29T23:59:59.999Z", 1835481599999},
        // The years a clock of nanoseconds holds with a record's ten years after them.
        {"1900-01-01T00:00:00Z", -2208988800000},
        {"2199-12-31T23:59:59.999Z", 7258118399999},
        {"1899-12-31T23:59:59.999Z", std::nullopt},
        {"2200-01-01T00:00:00Z", std::nullopt},
        {"9999-12-31T23:59:59.999Z", std::nullopt},
        {"0000-01-01T00:00:00Z", std::nullopt},
        {"2026-12-16T17:54:04.123", std::nullopt},
        {"2026-12-16T17:54:04.123+01:00", std::nullopt},
        {"2026-12-16 17:54:04.123Z", std::nullopt},
        {"2026-02-29T00:00:00.000Z", std::nullopt},
        {"2026-12-16T24:00:00.000Z", std::nullopt},
        {"2026-12-16T17:54:04.Z", std::nullopt},
        {"2026-12-16T17:54:04.123ZZ", std::nullopt},
        {"", std::nullopt},
        {"soon", std::nullopt},
    };
    for (const auto& c : cases) {
        const auto t = parseIsoUtc(c.text);
        ASSERT_EQ(t.has_value(), c.ms.has_value()) << c.text;
        if (t) {
            // The cast cuts to whole milliseconds, so .123456 is expected as 123.
            EXPECT_EQ(duration_cast<milliseconds>(t->time_since_epoch()).count(), *c.ms) << c.text;
        }
    }
    // Times before 1970 have to round down to the second and day, not towards zero: -86400001 ms
    // is 1969-12-30T23:59:59.999Z, one millisecond before the last day of 1969.
    for (const long long ms : {0LL, 1797443644123LL, -1LL, -86400001LL}) {
        const system_clock::time_point t{milliseconds(ms)};
        EXPECT_EQ(parseIsoUtc(isoUtc(t)), t) << isoUtc(t);
    }
    EXPECT_EQ(isoUtc(system_clock::time_point{milliseconds(-1)}), "1969-12-31T23:59:59.999Z");
    const std::string greeting = feedGreetingLine("0.1.0", "2026-12-16T17:54:04.123Z");
    // The parser fills zero from the greeting itself, next to the text kept in timeZero.
    EXPECT_EQ(eventOf(greeting.substr(0, greeting.size() - 1)).zero,
              system_clock::time_point{milliseconds(1797443644123)});
}

// An empty XDG_RUNTIME_DIR counts as unset. The fallback has the user id in its folder name, so
// that users sharing /tmp get different paths. Each EnvVar sits in a block of its own, so that one
// setting ends before the next begins.
TEST(FeedLines, TheDefaultPathIsInTheRuntimeFolderElseInTmpByUser) {
    {
        test::EnvVar runtime("XDG_RUNTIME_DIR", "/run/user/1234");
        EXPECT_EQ(defaultFeedPath(), "/run/user/1234/ondalis/feed");
    }
    const std::string inTmp = "/tmp/ondalis-" + std::to_string(getuid()) + "/feed";
    {
        test::EnvVar runtime("XDG_RUNTIME_DIR", "");
        EXPECT_EQ(defaultFeedPath(), inTmp);
    }
    {
        test::EnvVar runtime("XDG_RUNTIME_DIR", std::nullopt);
        EXPECT_EQ(defaultFeedPath(), inTmp);
    }
}

}  // namespace
}  // namespace ondalis
