/*
 * Checks how a horizontal slider turns pointer positions into values and when it announces them.
 * The value follows the pointer from the press onwards, but moveFinished fires only at the
 * release, and only if the gesture changed the value. Tests that use the mouse first resize the
 * control to 217 by 25 pixels, because xOf() holds for that width alone.
 */
#include <gtest/gtest.h>

#include "control_gestures.h"
#include "widgets/t_slider.h"

namespace ondalis {
namespace {

// The phase-advance slider as the layout has it: -10..10 degrees on a 217-pixel control.
TSlider::Settings phaseAdvance() {
    return {-10, 10, "-10°", "10°", 9, QFont()};
}

// x of a whole degree on the layout's slider: 8 pixels per degree, 0 at x 111.
int xOf(int degrees) {
    // For example, -10 degrees lies at 111 - 80 = 31 and 10 degrees at 111 + 80 = 191.
    return 111 + 8 * degrees;
}

TEST(TSlider, TrackMapsEndsAndCentreOntoFixedPixels) {
    TSlider s(phaseAdvance());
    s.resize(217, 25);
    // Whole degrees fall on whole pixels, so the mapping must be exact in both directions.
    for (int deg = -10; deg <= 10; ++deg) {
        EXPECT_EQ(s.xForValue(deg), xOf(deg)) << deg;
        EXPECT_EQ(s.valueAtX(xOf(deg)), deg) << deg;
    }
    EXPECT_EQ(xOf(-10), 31);
    EXPECT_EQ(xOf(10), 191);
    EXPECT_DOUBLE_EQ(s.valueAtX(112), 0.125);  // one pixel per step
    EXPECT_LT(s.valueAtX(0), -10);             // not clamped
    EXPECT_GT(s.valueAtX(216), 10);
}

// A mouse event at a place along the track.
struct Step {
    test::Mouse what;
    int x;
    // Move steps leave this at its default; the right-button row sets it for its press and
    // release.
    Qt::MouseButton button = Qt::LeftButton;
};

void perform(TSlider& s, const Step& st) {
    // The height is fixed at 9, since only the place along the track matters to these gestures.
    test::perform(s, {st.what, QPoint(st.x, 9), st.button});
}

// Each moveFinished: the index of the step during which it fired, and the value the handler read.
using Fired = std::vector<std::pair<int, double>>;

TEST(TSlider, AnnouncesOnceAtTheReleaseOfAGestureThatMovedIt) {
    using A = test::Mouse;
    struct Row {
        const char* what;
        std::vector<Step> steps;
        double value;
        Fired fired;
    };
    // The index in each expected entry is that of the release: a press, two moves and a release
    // give 3, with nothing fired by the moves. Dragging away and back still announces, so what
    // counts is that the value changed during the gesture, not that it ended elsewhere. Pixel 150
    // gives (150 - 111) / 8 = 39 / 8, which a double holds exactly, so plain equality works.
    const Row rows[] = {
        {"click without drag", {{A::Press, xOf(5)}, {A::Release, xOf(5)}}, 5, {{1, 5}}},
        {"click on the current value", {{A::Press, xOf(0)}, {A::Release, xOf(0)}}, 0, {}},
        {"click between marks", {{A::Press, 150}, {A::Release, 150}}, 39.0 / 8, {{1, 39.0 / 8}}},
        {"drag to the right end",
         {{A::Press, xOf(5)}, {A::Move, xOf(8)}, {A::Move, xOf(10)}, {A::Release, xOf(10)}},
         10,
         {{3, 10}}},
        // The value moved at the press; a jitter that keeps it does not undo that.
        {"click with a jitter on the spot",
         {{A::Press, xOf(5)}, {A::Move, xOf(5)}, {A::Release, xOf(5)}},
         5,
         {{2, 5}}},
        {"drag away and back to the start",
         {{A::Press, xOf(0)}, {A::Move, xOf(3)}, {A::Move, xOf(0)}, {A::Release, xOf(0)}},
         0,
         {{3, 0}}},
        {"press on the value, drag, release",
         {{A::Press, xOf(0)}, {A::Move, xOf(-4)}, {A::Release, xOf(-4)}},
         -4,
         {{2, -4}}},
        {"press past the left end clamps", {{A::Press, 2}, {A::Release, 2}}, -10, {{1, -10}}},
        {"drag past the right end clamps",
         {{A::Press, xOf(0)}, {A::Move, 216}, {A::Release, 216}},
         10,
         {{2, 10}}},
        {"two clicks, two announcements",
         {{A::Press, xOf(1)}, {A::Release, xOf(1)}, {A::Press, xOf(2)}, {A::Release, xOf(2)}},
         2,
         {{1, 1}, {3, 2}}},
        {"second click on the same spot",
         {{A::Press, xOf(1)}, {A::Release, xOf(1)}, {A::Press, xOf(1)}, {A::Release, xOf(1)}},
         1,
         {{1, 1}}},
        {"right button ignored",
         {{A::Press, xOf(5), Qt::RightButton},
          {A::Move, xOf(7)},
          {A::Release, xOf(7), Qt::RightButton}},
         0,
         {}},
    };
    for (const Row& r : rows) {
        TSlider s(phaseAdvance());
        s.resize(217, 25);
        Fired fired;
        // Declared outside the loop because the handler captures it by reference and must see the
        // index of the step being performed.
        size_t step = 0;
        QObject::connect(&s, &TSlider::moveFinished,
                         [&] { fired.emplace_back(static_cast<int>(step), s.value()); });
        for (step = 0; step < r.steps.size(); ++step) perform(s, r.steps[step]);
        EXPECT_EQ(s.value(), r.value) << r.what;
        EXPECT_EQ(fired, r.fired) << r.what;
    }
}

TEST(TSlider, FollowsThePointerDuringTheDrag) {
    TSlider s(phaseAdvance());
    s.resize(217, 25);
    test::pressAt(s, QPoint(xOf(2), 9));
    EXPECT_EQ(s.value(), 2);
    // The pointer also changes height here, which must not affect the value.
    test::moveTo(s, QPoint(xOf(-3), 20));
    EXPECT_EQ(s.value(), -3);
    test::releaseAt(s, QPoint(xOf(-3), 20));
    // Released: the pointer no longer drives it.
    test::moveTo(s, QPoint(xOf(6), 9));
    EXPECT_EQ(s.value(), -3);
}

TEST(TSlider, SetValueClampsSilently) {
    struct Row {
        double set, value;
    };
    // 11 and -30 are pulled to the nearest end, 10 and -10; the ends themselves and 2.5 pass
    // unchanged.
    const Row rows[] = {{2.5, 2.5}, {-10, -10}, {11, 10}, {-30, -10}, {0, 0}};
    for (const Row& r : rows) {
        TSlider s(phaseAdvance());
        int fired = 0;
        QObject::connect(&s, &TSlider::moveFinished, [&fired] { ++fired; });
        s.setValue(r.set);
        EXPECT_EQ(s.value(), r.value) << r.set;
        EXPECT_EQ(fired, 0) << r.set;
    }
}

TEST(TSlider, ValueSetFromCodeIsTheReferenceForTheNextGesture) {
    TSlider s(phaseAdvance());
    s.resize(217, 25);
    int fired = 0;
    QObject::connect(&s, &TSlider::moveFinished, [&fired] { ++fired; });
    // Setting the value from code must also move the point of comparison: the click on 4 then
    // changes nothing and stays silent, while the click on 0 announces once.
    s.setValue(4);
    test::pressAt(s, QPoint(xOf(4), 9));
    test::releaseAt(s, QPoint(xOf(4), 9));
    EXPECT_EQ(fired, 0);
    test::pressAt(s, QPoint(xOf(0), 9));
    test::releaseAt(s, QPoint(xOf(0), 9));
    EXPECT_EQ(fired, 1);
}

TEST(TSlider, StartsAtTheCentre) {
    TSlider s(phaseAdvance());
    // The settings hold no starting value; 0 is the middle of -10 to 10.
    EXPECT_EQ(s.value(), 0);
}

}  // namespace
}  // namespace ondalis
