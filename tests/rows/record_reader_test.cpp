#include "rows/record_reader.h"

#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "support/temp_dir.h"

namespace ondalis {
namespace {

const std::string kRow = "12.345,rx,AA 50 00 64 AA,CommutationPeriod,130.208333,130.2 Hz";
const std::string kOther = "12.402,tx,AA 54 00 10 AA,VoltageSetpoint,16,";

// What a reader made of some bytes.
struct Read {
    std::vector<std::string> rows;  // their kinds
    int events = 0;
    std::uint64_t skipped = 0;

    bool operator==(const Read&) const = default;
};

// `text` through one reader, in one piece or a byte at a time; `whole` says it all came (a
// file read to its end) rather than more may follow (a feed, a growing file).
Read readOf(const std::string& text, bool whole, bool byteByByte) {
    Read out;
    LineReader reader([&](const LineReader::Line& line) {
        if (line.kind == LineKind::Row) out.rows.push_back(line.row.kind);
        if (line.kind == LineKind::Event) ++out.events;
    });
    if (byteByByte)
        for (char c : text) reader.take(std::string_view(&c, 1));
    else
        reader.take(text);
    if (whole) reader.finish();
    out.skipped = reader.skipped();
    return out;
}

// The record's readers were three (the static plot, the row source of the live plot and the
// bridge, the simulator's replay), and did not all agree at the edges; these are the rules
// they now share.
TEST(LineReader, EveryReaderOfRowsReadsTheSameLinesTheSameWay) {
    const std::string longShown(LineReader::kMaxLine, 'z');
    const std::string atTheLimit = kOther + std::string(LineReader::kMaxLine - kOther.size(), 'z');
    struct Case {
        const char* what;
        std::string text;
        Read whole;    // read to its end
        Read growing;  // more may follow
    };
    const Case cases[] = {
        {"header, rows and an event",
         std::string(kRecordHeader) + kRow + "\n# port open COM1 /dev/pts/3\n" + kOther + "\n",
         {{"CommutationPeriod", "VoltageSetpoint"}, 1, 0},
         {{"CommutationPeriod", "VoltageSetpoint"}, 1, 0}},
        {"lines ending in CR LF",
         kRow + "\r\n" + kOther + "\r\n",
         {{"CommutationPeriod", "VoltageSetpoint"}, 0, 0},
         {{"CommutationPeriod", "VoltageSetpoint"}, 0, 0}},
        // The row source counted a blank line as skipped, the plot a CR LF one.
        {"blank lines are passed over",
         "\n" + kRow + "\n\r\n\n",
         {{"CommutationPeriod"}, 0, 0},
         {{"CommutationPeriod"}, 0, 0}},
        {"garbage is skipped and counted",
         "garbage\n" + kRow + "\n12.5,xx,AA,Foo,1,\n",
         {{"CommutationPeriod"}, 0, 2},
         {{"CommutationPeriod"}, 0, 2}},
        // The replay dropped a last line without its newline; the plot read it.
        {"a last row without its newline",
         kRow + "\n" + kOther,
         {{"CommutationPeriod", "VoltageSetpoint"}, 0, 0},
         {{"CommutationPeriod"}, 0, 0}},
        {"a last row cut short",
         kRow + "\n20.5,rx,AA 5",
         {{"CommutationPeriod"}, 0, 1},
         {{"CommutationPeriod"}, 0, 0}},
        {"a line at the limit is read",
         atTheLimit + "\n",
         {{"VoltageSetpoint"}, 0, 0},
         {{"VoltageSetpoint"}, 0, 0}},
        // The plot and the replay had no limit, and took such a row.
        {"a longer line is skipped once, even a row",
         kOther + longShown + "\n" + kRow + "\n",
         {{"CommutationPeriod"}, 0, 1},
         {{"CommutationPeriod"}, 0, 1}},
        {"a longer last line without its newline",
         kRow + "\n" + longShown + "z",
         {{"CommutationPeriod"}, 0, 1},
         {{"CommutationPeriod"}, 0, 1}},
    };
    for (const Case& c : cases) {
        for (const bool byteByByte : {false, true}) {
            EXPECT_EQ(readOf(c.text, true, byteByByte), c.whole) << c.what << byteByByte;
            EXPECT_EQ(readOf(c.text, false, byteByByte), c.growing) << c.what << byteByByte;
        }
    }
}

// Rows a panel never writes, each alone in a file: every program reads rows through this
// reader, so what it refuses here no plot, picture, axis or payload ever meets. A refused row
// is skipped and counted as garbage is.
TEST(LineReader, ARowWithATimeOrValueNoReaderCanUseIsSkippedAndCounted) {
    const std::string frame = ",rx,AA 56 01 E0 AA,BatteryVoltage,";
    const auto row = [&](const std::string& time, const std::string& value) {
        return time + frame + value + ",23.8\n";
    };
    char beyond[64], atTheEnd[64];
    std::snprintf(atTheEnd, sizeof atTheEnd, "%.3f", kMaxRowTime);
    std::snprintf(beyond, sizeof beyond, "%.3f", kMaxRowTime + 0.001);
    struct Case {
        std::string line;
        bool taken;
    };
    const Case cases[] = {
        // Times.
        {row("0", "23.8"), true},
        {row("0.000", "23.8"), true},
        {row("-0", "23.8"), true},
        {row(atTheEnd, "23.8"), true},
        {row(beyond, "23.8"), false},
        {row("1e17", "23.8"), false},  // ends no plot: a second later is the same double
        {row("1e308", "23.8"), false},
        {row("1e999", "23.8"), false},  // beyond a double
        {row("-0.001", "23.8"), false},
        {row("-12.5", "23.8"), false},
        {row("nan", "23.8"), false},
        {row("-nan", "23.8"), false},
        {row("NaN", "23.8"), false},
        {row("nan(1)", "23.8"), false},
        {row("inf", "23.8"), false},
        {row("-inf", "23.8"), false},
        {row("Infinity", "23.8"), false},
        {row("+1.5", "23.8"), false},
        {row(" 1.5", "23.8"), false},
        {row("1.5s", "23.8"), false},
        {row("", "23.8"), false},
        // Values.
        {row("1.5", "-1.5"), true},
        {row("1.5", "1e-310"), true},     // tiny, but a double holds it
        {row("1.5", "1.7e308"), true},    // huge, but finite
        {row("1.5", ".5"), true},         // a number still, if not as the panel writes one
        {row("1.5", ""), true},           // a zero period
        {row("1.5", "T"), true},          // the mode letter
        {row("1.5", "nanometre"), true},  // text that only starts like nan
        {row("1.5", "nan"), false},
        {row("1.5", "-nan"), false},
        {row("1.5", "NAN"), false},
        {row("1.5", "nan(0x7ff)"), false},
        {row("1.5", "inf"), false},
        {row("1.5", "-INF"), false},
        {row("1.5", "infinity"), false},
        {row("1.5", "-Infinity"), false},
        {row("1.5", "1e999"), false},  // beyond a double: from_chars says so
        {row("1.5", "-1e999"), false},
        {row("1.5", "1e-400"), false},  // below one: no more a number it can hold
        // Length: the limit counts the line without its '\n'.
        {"1.5" + frame + "1," + std::string(LineReader::kMaxLine - 3 - frame.size() - 2, 'z') +
             "\n",
         true},
        {"1.5" + frame + "1," + std::string(LineReader::kMaxLine - 2 - frame.size() - 2, 'z') +
             "\n",
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line.substr(0, 60));
        std::vector<RecordRow> rows;
        LineReader reader([&](const LineReader::Line& line) {
            if (line.kind == LineKind::Row) rows.push_back(line.row);
        });
        reader.take(std::string(kRecordHeader) + c.line + "# port closed COM1 menu\n");
        reader.finish();
        EXPECT_EQ(rows.size(), c.taken ? 1u : 0u);
        EXPECT_EQ(reader.skipped(), c.taken ? 0u : 1u);
        for (const RecordRow& r : rows) {
            EXPECT_TRUE(std::isfinite(r.time) && r.time >= 0 && r.time <= kMaxRowTime);
            double v = 0;
            const auto [end, ec] =
                std::from_chars(r.value.data(), r.value.data() + r.value.size(), v);
            if (ec == std::errc() && end == r.value.data() + r.value.size()) {
                EXPECT_TRUE(std::isfinite(v)) << r.value;
            }
        }
    }
}

// However long a line grows, in one piece or many, the reader holds no more of it than the
// limit and a byte, and hands on just that when it gives up on the line.
TEST(LineReader, ALineTooLongIsNeverHeldWhole) {
    const std::string huge(16 * 1024 * 1024, 'x');
    for (const std::size_t piece :
         {huge.size(), std::size_t(LineReader::kMaxLine - 1), std::size_t(7)}) {
        std::vector<std::size_t> skipped;
        std::vector<std::string> rows;
        LineReader reader([&](const LineReader::Line& line) {
            if (line.kind == LineKind::Other) skipped.push_back(line.text.size());
            if (line.kind == LineKind::Row) rows.push_back(line.row.kind);
        });
        for (std::size_t at = 0; at < huge.size(); at += piece)
            reader.take(std::string_view(huge).substr(at, piece));
        reader.take("\n" + kRow + "\n");
        EXPECT_EQ(skipped, std::vector<std::size_t>{LineReader::kMaxLine + 1}) << piece;
        EXPECT_EQ(rows, std::vector<std::string>{"CommutationPeriod"}) << piece;
        EXPECT_EQ(reader.skipped(), 1u);
    }
}

TEST(LineReader, ALineStartedBeforeAResetIsForgotten) {
    Read out;
    LineReader reader([&](const LineReader::Line& line) {
        if (line.kind == LineKind::Row) out.rows.push_back(line.row.kind);
    });
    reader.take(kRow.substr(0, 20));
    reader.reset();
    reader.take(kOther + "\n");
    EXPECT_EQ(out.rows, std::vector<std::string>{"VoltageSetpoint"});
    EXPECT_EQ(reader.skipped(), 0u);
}

TEST(LineReader, AFileThatCannotBeReadSaysWhy) {
    const test::TempDir dir("ondalis-reader");
    std::vector<RecordRow> rows;
    std::string error;
    EXPECT_FALSE(readRecord(dir.path + "/missing.csv", rows, error));
    EXPECT_EQ(error, "No such file or directory");
    EXPECT_FALSE(readRecord(dir.path, rows, error));
    EXPECT_EQ(error, "Is a directory");

    std::ofstream(dir.path + "/run.csv") << kRecordHeader << kRow << "\n" << kOther;
    ASSERT_TRUE(readRecord(dir.path + "/run.csv", rows, error)) << error;
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(formatRow(rows[0]), kRow + "\n");
}

}  // namespace
}  // namespace ondalis
