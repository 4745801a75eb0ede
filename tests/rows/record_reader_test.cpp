#include "rows/record_reader.h"

#include <gtest/gtest.h>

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
