/*
 * Checks the text rows a recorder makes of line traffic, and that the record reader takes them
 * back. Received bytes go through a real receive cycle, whose tap tells the recorder of them; sent
 * frames are handed to the recorder directly. Time is a plain number that the fixture advances, so
 * even the time column can be compared exactly. Most tests close the line and compare the rows
 * without their time.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "rows/record_reader.h"
#include "rows/recorder.h"
#include "support/recording_sink.h"
#include "support/scripted_port.h"
#include "telemetry/receive_cycle.h"

namespace ondalis {
namespace {

using Bytes = std::vector<std::uint8_t>;

// The panel's receive cycle on a scripted line, a recorder listening to its tap. The clock
// advances 2 ms per received byte, as the panel's ticks do.
struct Recording {
    // Seconds since the recorder's zero, LineTime{}, so this number is also what the time column
    // shows.
    double now = 0.0;
    std::vector<std::string> lines;
    LineTap tap;
    test::ScriptedPort line;
    test::RecordingSink displays;
    // Declared after the tap it points to, as the recorder is after the lines it fills: members
    // are destroyed in reverse order, so neither outlives what it uses.
    ReceiveCycle cycle{&tap};
    Recorder recorder{[this](const std::string& l) { lines.push_back(l); }, LineTime{}};

    Recording() {
        // The clock reads now at each call, so a step made in receive() counts from the next tick
        // on.
        tap.setClock([this] { return at(now); });
        tap.listen(recorder);
        line.OpenPort();
    }
    static LineTime at(double seconds) {
        using namespace std::chrono;
        return LineTime{} + duration_cast<steady_clock::duration>(duration<double>(seconds));
    }

    void receive(const Bytes& bytes) {
        line.receive(bytes);
        // One tick per byte, with the time moved on first: the first byte is stamped 0.002, not 0.
        for (std::size_t i = 0; i < bytes.size(); ++i) {
            now += 0.002;
            // A period of zero makes tick() throw. Catching it inside the loop lets the bytes
            // after it be handled too.
            try {
                cycle.tick(line, displays);
            } catch (const FloatDivideByZero&) {
                // told of before it was raised
            }
        }
    }
    // What the command side tells of a frame the line took `took` bytes of.
    void sent(const Frame& frame, std::size_t took = 5) {
        // The gesture is the same for every frame, so the kind in a row can only come from the
        // frame's own bytes. took must not exceed the frame's five bytes.
        recorder.frameSent({{frame.begin(), frame.begin() + took}, Gesture::VoltageSlide, at(now)});
    }
    // Closes the line; the rows without their time.
    std::vector<std::string> rows() {
        // Closing comes before the lines are read, so that anything it still adds is among the
        // rows.
        cycle.lineClosed();
        EXPECT_EQ(lines.at(0), "time_s,dir,frame,kind,value,shown\n");
        std::vector<std::string> out;
        // Keeps what lies between the first comma and the newline: "0.002,rx,11,stray,,\n" has 20
        // characters with the comma at 5, so 13 are kept, "rx,11,stray,,".
        for (std::size_t i = 1; i < lines.size(); ++i)
            out.push_back(lines[i].substr(lines[i].find(',') + 1,
                                          lines[i].size() - 1 - lines[i].find(',') - 1));
        return out;
    }
};

TEST(Recorder, ReceivedBytesBecomeFramesWithTheirReadingsAndStrayBytes) {
    struct Case {
        const char* name;
        Bytes in;
        std::vector<std::string> rows;
    };
    // In the lost byte case the end sync AA is taken for the low byte, so the voltage is read from
    // 0x01AA, 426, as 21.1335937 instead of being dropped.
    const Case cases[] = {
        {"each inbound kind, value in its unit and the text shown",
         {0xAA, 0x41, 0x40, 0x00, 0xAA, 0xAA, 0x42, 0xFF, 0x92, 0xAA, 0xAA, 0x49, 0x00, 0x04, 0xAA,
          0xAA, 0x4D, 0x00, 0xE1, 0xAA, 0xAA, 0x56, 0x01, 0xE0, 0xAA, 0xAA, 0x50, 0x00, 0x64, 0xAA},
         {"rx,AA 41 40 00 AA,PhaseIncrement,1.875,1.88\xC2\xB0",
          "rx,AA 42 FF 92 AA,PhaseOffset,-0.0503540039,-0.1\xC2\xB0",
          "rx,AA 49 00 04 AA,ModulationIndex,0.25,0.3%",
          "rx,AA 4D 00 E1 AA,BatteryCurrent,0.998757102,0.998757102",
          "rx,AA 56 01 E0 AA,BatteryVoltage,23.8125,23.8125",
          "rx,AA 50 00 64 AA,CommutationPeriod,130.208333,130.2 Hz"}},
        {"a zero period: no value, the error the panel shows",
         {0xAA, 0x50, 0x00, 0x00, 0xAA},
         {"rx,AA 50 00 00 AA,CommutationPeriod,,Division par z\xC3\xA9ro en virgule flottante."}},
        {"a stray byte between two frames, written before the second",
         {0xAA, 0x49, 0x00, 0x04, 0xAA, 0x37, 0xAA, 0x49, 0x06, 0x40, 0xAA},
         {"rx,AA 49 00 04 AA,ModulationIndex,0.25,0.3%", "rx,37,stray,,",
          "rx,AA 49 06 40 AA,ModulationIndex,100,100.0%"}},
        {"a lost low byte: the next sync byte ends the frame and starts the next one",
         {0xAA, 0x56, 0x01, 0xAA, 0xAA, 0x4D, 0x00, 0x10, 0xAA},
         {"rx,AA 56 01 AA AA,BatteryVoltage,21.1335937,21.1335937",
          "rx,AA 4D 00 10 AA,BatteryCurrent,0.0710227273,0.0710227273"}},
        {"a frame the panel does not decode is five stray bytes",
         {0xAA, 0x43, 0x54, 0x20, 0xAA, 0x01},
         {"rx,AA,stray,,", "rx,43,stray,,", "rx,54,stray,,", "rx,20,stray,,", "rx,AA,stray,,",
          "rx,01,stray,,"}},
    };
    for (const Case& c : cases) {
        Recording r;
        r.receive(c.in);
        EXPECT_EQ(r.rows(), c.rows) << c.name;
    }
}

// Each outbound kind, with its value.
TEST(Recorder, SentFramesBecomeRowsWithTheirValues) {
    Recording r;
    // Data bytes may equal the sync byte: 00 AA is simply 170. The phase is signed, so AA AB is
    // -21845 steps of 0.000457763672, or -9.99984741.
    for (const Frame& f : {Frame{0xAA, 0x50, 0x01, 0x01, 0xAA}, Frame{0xAA, 0x43, 0x54, 0x20, 0xAA},
                           Frame{0xAA, 0x54, 0x00, 0xAA, 0xAA}, Frame{0xAA, 0x42, 0xAA, 0xAB, 0xAA},
                           Frame{0xAA, 0x50, 0x00, 0x00, 0xAA}})
        r.sent(f);
    // Direction decides what 0x50 means: sent, it is CommSwitch and zero is an ordinary value;
    // received, it is CommutationPeriod and zero has no value.
    EXPECT_EQ(r.rows(), (std::vector<std::string>{"tx,AA 50 01 01 AA,CommSwitch,1,",
                                                  "tx,AA 43 54 20 AA,ModeSelect,T,",
                                                  "tx,AA 54 00 AA AA,VoltageSetpoint,170,",
                                                  "tx,AA 42 AA AB AA,PhaseAdvance,-9.99984741,",
                                                  "tx,AA 50 00 00 AA,CommSwitch,0,"}));
}

TEST(Recorder, AFrameCutShortKeepsTheBytesThatLeftAndItsKindButNoValue) {
    Recording r;
    // Three bytes include the second, which gives the kind, but not the whole value. The next
    // frame loses all but its sync byte, so even its kind stays empty.
    r.sent({0xAA, 0x54, 0x03, 0xFF, 0xAA}, 3);
    r.sent({0xAA, 0x43, 0x50, 0x20, 0xAA}, 1);
    r.sent({0xAA, 0x43, 0x50, 0x20, 0xAA});
    EXPECT_EQ(r.rows(), (std::vector<std::string>{"tx,AA 54 03,VoltageSetpoint,,", "tx,AA,,,",
                                                  "tx,AA 43 50 20 AA,ModeSelect,P,"}));
}

TEST(Recorder, AReopenedPortNeitherJoinsOldBytesToNewOnesNorLosesThem) {
    Recording r;
    // If these four bytes were kept, the AA that opens the next frame would complete them as a
    // voltage of 0x0102 that was never sent whole.
    r.receive({0xAA, 0x56, 0x01, 0x02});  // cut off before its end sync byte
    r.cycle.clear();                      // as the window does when it opens the port again
    r.receive({0xAA, 0x4D, 0x00, 0x10, 0xAA});
    EXPECT_EQ(r.rows(), (std::vector<std::string>{
                            "rx,AA,stray,,", "rx,56,stray,,", "rx,01,stray,,", "rx,02,stray,,",
                            "rx,AA 4D 00 10 AA,BatteryCurrent,0.0710227273,0.0710227273"}));
}

TEST(Recorder, AFrameIsTimedByItsFifthByteAndAStrayByteByItsOwn) {
    Recording r;
    // Six bytes at 2 ms each: the stray one comes at 0.002 and the frame's fifth byte is the sixth
    // overall, at 0.012.
    r.receive({0x11, 0xAA, 0x49, 0x00, 0x04, 0xAA});
    // The header and two rows are there without closing the line, so a finished frame is written
    // at once.
    ASSERT_EQ(r.lines.size(), 3u);
    EXPECT_EQ(r.lines[1], "0.002,rx,11,stray,,\n");
    EXPECT_EQ(r.lines[2], "0.012,rx,AA 49 00 04 AA,ModulationIndex,0.25,0.3%\n");
}

TEST(RecordReader, ReadsBackWhatWasWrittenAndSkipsALineCutShort) {
    const RecordRow rows[] = {
        {12.345, true, {0xAA, 0x42, 0xFF, 0xFF, 0xAA}, "PhaseOffset", "-0.000457763672", "-0.0°"},
        {3600.5, false, {0xAA, 0x43, 0x54, 0x20, 0xAA}, "ModeSelect", "T", ""},
        {0.0, true, {0x00}, "stray", "", ""},
    };
    for (const RecordRow& row : rows) {
        std::string line = formatRow(row);
        // formatRow ends its line with a newline, while parseRow is given the line without one.
        line.pop_back();
        RecordRow back;
        ASSERT_TRUE(parseRow(line, back)) << line;
        EXPECT_EQ(formatRow(back), formatRow(row));
        // Searching from position 10 finds a comma in or after the direction and frame columns,
        // depending on how long the time is. "3600.500,tx" and "0.000,rx,00" are two of the
        // results, and each lacks at least the kind and what follows.
        EXPECT_FALSE(parseRow(line.substr(0, line.find(',', 10)), back)) << "cut short";
    }
    RecordRow header;
    // The header has as many columns as a row, so counting commas is not enough to turn it away.
    EXPECT_FALSE(parseRow("time_s,dir,frame,kind,value,shown", header));
}

}  // namespace
}  // namespace ondalis
