/*
 * Drives ReceiveCycle one tick at a time from a scripted port and checks what lands on the
 * recording sink. A tick takes one byte into a five-byte window, reports the bytes still queued,
 * and shows the frame if the window now holds one; it returns false when there was no byte. The
 * window lives in the cycle and not in the port, so it outlasts a failed display, a silent port
 * and a reopen.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/recording_sink.h"
#include "support/scripted_port.h"
#include "telemetry/receive_cycle.h"

namespace ondalis {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Ticks once per byte and tags each display write with the tick (1-based) that made it.
std::vector<std::string> ticksOf(const Bytes& stream) {
    test::ScriptedPort port;
    port.OpenPort();
    port.receive(stream);
    test::RecordingSink sink;
    ReceiveCycle cycle;
    std::vector<std::string> out;
    for (std::size_t tick = 1; tick <= stream.size(); ++tick) {
        // Log entries past this mark were made by the coming tick. A frame that writes several
        // displays would give several entries under the same tick number.
        const std::size_t before = sink.log.size();
        EXPECT_TRUE(cycle.tick(port, sink));
        for (std::size_t i = before; i < sink.log.size(); ++i)
            out.push_back(std::to_string(tick) + ":" + sink.log[i]);
    }
    return out;
}

struct StreamRow {
    const char* what;
    Bytes stream;
    std::vector<std::string> dispatched;
};

// A frame is any window with 0xAA at both ends, whatever lies between. The closing 0xAA stays in
// the window and can open the next frame four ticks later, hence 5 then 9 in the shared-sync rows.
// With the low byte lost, the window AA 56 01 AA AA reads the sync as data: 0x01AA = 426 counts.
// An extra byte keeps the two syncs from standing five apart, so that frame gives nothing.
TEST(ReceiveCycle, FindsFramesOnTheTickOfTheirFifthByte) {
    const StreamRow rows[] = {
        {"one frame", {0xAA, 0x49, 0x03, 0x20, 0xAA}, {"5:Indice_mod=50.0%"}},
        {"two frames back to back",
         {0xAA, 0x49, 0x03, 0x20, 0xAA, 0xAA, 0x56, 0x01, 0xE0, 0xAA},
         {"5:Indice_mod=50.0%", "10:Batt_V=23.8125"}},
        {"sync byte shared after a lost one",
         {0xAA, 0x56, 0x01, 0x02, 0xAA, 0x4D, 0x00, 0x10, 0xAA},
         {"5:Batt_V=" + test::RecordingSink::num(static_cast<double>(258 * 5 * 10.16L / 1024)),
          "9:Batt_I=" + test::RecordingSink::num(static_cast<double>(80 / 1126.4L))}},
        {"lost low byte joins the next sync",
         {0xAA, 0x56, 0x01, 0xAA, 0xAA, 0x4D, 0x00, 0x10, 0xAA},
         {"5:Batt_V=" + test::RecordingSink::num(static_cast<double>(426 * 5 * 10.16L / 1024)),
          "9:Batt_I=" + test::RecordingSink::num(static_cast<double>(80 / 1126.4L))}},
        {"lost letter: named by the former high byte, here ignored",
         {0xAA, 0x01, 0x02, 0xAA, 0xAA, 0x4D, 0x00, 0x10, 0xAA},
         {"9:Batt_I=" + test::RecordingSink::num(static_cast<double>(80 / 1126.4L))}},
        {"extra byte inside a frame hides it",
         {0xAA, 0x49, 0x03, 0x77, 0x20, 0xAA, 0xAA, 0x49, 0x00, 0x04, 0xAA},
         {"11:Indice_mod=0.3%"}},
        {"letters not decoded pass through",
         {0xAA, 0x43, 0x54, 0x20, 0xAA, 0x54, 0x00, 0x10, 0xAA},
         {}},
        {"noise before a frame",
         {0x13, 0xAA, 0x00, 0xAA, 0xAA, 0x41, 0xFF, 0xFF, 0xAA},
         {"9:Inc_Phase=7.50\u00B0"}},
    };
    for (const StreamRow& r : rows) EXPECT_EQ(ticksOf(r.stream), r.dispatched) << r.what;
}

// The level is taken after the byte is read: 20 queued bytes give 19 down to 0. The last tick,
// which finds no byte and ends the loop, must add no further level.
TEST(ReceiveCycle, GaugeShowsWhatIsStillWaitingAfterEachByte) {
    test::ScriptedPort port;
    port.OpenPort();
    port.receive(Bytes(20, 0x00));
    test::RecordingSink sink;
    ReceiveCycle cycle;
    while (cycle.tick(port, sink)) {
    }
    std::vector<double> expected;
    for (int left = 19; left >= 0; --left) expected.push_back(left);
    EXPECT_EQ(sink.queueLevels, expected);
}

TEST(ReceiveCycle, NothingHappensWithoutAByte) {
    test::ScriptedPort port;
    test::RecordingSink sink;
    ReceiveCycle cycle;
    port.OpenPort();
    port.receive({1, 2, 3, 4, 5});
    while (cycle.tick(port, sink)) {
    }
    // The five bytes that filled the window left their own levels; clearing them makes the final
    // check cover just the ticks without a byte.
    sink.queueLevels.clear();
    port.ClosePort();
    for (int i = 0; i < 100; ++i) EXPECT_FALSE(cycle.tick(port, sink));
    port.OpenPort();  // open but silent
    EXPECT_FALSE(cycle.tick(port, sink));
    EXPECT_EQ(cycle.RxWindow(), (Frame{1, 2, 3, 4, 5}));
    EXPECT_TRUE(sink.queueLevels.empty());
    EXPECT_TRUE(sink.log.empty());
}

// The fifth byte enters the window before the frame is shown, so the throw does not lose it. That
// same 0xAA then opens the frame 49 00 04, whose payload 4 / 16 = 0.25 shows as 0.3%. Were the
// byte dropped on the error, the second frame would have no opening sync.
TEST(ReceiveCycle, ZeroPeriodErrorLeavesTheByteInTheWindowAndTheCycleGoesOn) {
    test::ScriptedPort port;
    port.OpenPort();
    port.receive({0xAA, 0x50, 0x00, 0x00, 0xAA, 0x49, 0x00, 0x04, 0xAA});
    test::RecordingSink sink;
    ReceiveCycle cycle;
    for (int i = 0; i < 4; ++i) cycle.tick(port, sink);
    EXPECT_THROW(cycle.tick(port, sink), FloatDivideByZero);
    EXPECT_EQ(cycle.RxWindow(), (Frame{0xAA, 0x50, 0x00, 0x00, 0xAA}));
    while (cycle.tick(port, sink)) {
    }
    EXPECT_EQ(sink.log, std::vector<std::string>{"Indice_mod=0.3%"});
}

// Four bytes arrive before the close and the closing 0xAA after the reopen. A cycle that emptied
// its window on reopening would log nothing here.
TEST(ReceiveCycle, WindowFromBeforeAReopenCompletesACutFrame) {
    test::ScriptedPort port;
    port.OpenPort();
    port.receive({0xAA, 0x49, 0x00, 0x04});
    test::RecordingSink sink;
    ReceiveCycle cycle;
    while (cycle.tick(port, sink)) {
    }
    port.ClosePort();
    port.OpenPort();
    port.receive({0xAA});
    cycle.tick(port, sink);
    EXPECT_EQ(sink.log, std::vector<std::string>{"Indice_mod=0.3%"});
}

}  // namespace
}  // namespace ondalis
