#include "timing/display_clock.h"

#include <gtest/gtest.h>

namespace ondalis {
namespace {

TEST(DisplayClock, BlinkPhaseFlipsEverySevenTicks) {
    DisplayClock clock;
    bool phase = clock.blinkPhase();
    for (int i = 0; i < 7 && clock.blinkPhase() == phase; ++i) clock.tick();
    ASSERT_NE(clock.blinkPhase(), phase) << "no flip in 7 ticks";
    for (int flip = 0; flip < 3; ++flip) {
        phase = clock.blinkPhase();
        for (int i = 1; i < 7; ++i) {
            clock.tick();
            EXPECT_EQ(clock.blinkPhase(), phase) << "tick " << i << " of flip " << flip;
        }
        clock.tick();
        EXPECT_NE(clock.blinkPhase(), phase);
    }
}

// Marks 55 ms apart; rings on the first beat at or after the mark; a mark the thread has
// passed is dropped, and the next one counts from now.
TEST(DisplayClock, RingsOnTheBeatAfterEachMarkAndDropsMarksItFellBehind) {
    const struct {
        qint64 mark, now;
        int beat;
        qint64 nextMark, ring;
    } rows[] = {
        {1000, 1000, 1, 1055, 1055},   // no beat: at the mark
        {1000, 1000, 16, 1055, 1056},  // the beat after it
        {1009, 1055, 16, 1064, 1072},  // late by one beat: the mark stays, no drift
        {1049, 1060, 16, 1104, 1104},  // the mark lands on the beat
        {1000, 1055, 16, 1110, 1120},  // now is the mark: it has gone, count from now
        {1000, 1400, 16, 1455, 1456},  // a long stall: no catching up
        {1000, 1000, 0, 1055, 1055},   // a beat below 1 is no beat
    };
    for (const auto& r : rows) {
        const DisplayClock::Next n = DisplayClock::next(r.mark, r.now, r.beat);
        EXPECT_EQ(n.markMs, r.nextMark) << r.mark << " at " << r.now << " beat " << r.beat;
        EXPECT_EQ(n.ringMs, r.ring) << r.mark << " at " << r.now << " beat " << r.beat;
    }
    // Over many ticks on the beat the marks keep the 55 ms pace.
    qint64 mark = 0;
    for (int i = 0; i < 1000; ++i) {
        const DisplayClock::Next n = DisplayClock::next(mark, mark, 16);
        EXPECT_GE(n.ringMs, n.markMs);
        EXPECT_LT(n.ringMs, n.markMs + 16);
        EXPECT_EQ(n.ringMs % 16, 0);
        mark = n.markMs;
    }
    EXPECT_EQ(mark, 55000);
}

}  // namespace
}  // namespace ondalis
