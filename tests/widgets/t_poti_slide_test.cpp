#include <gtest/gtest.h>

#include "control_gestures.h"
#include "widgets/t_poti_slide.h"

namespace ondalis {
namespace {

// The voltage slide as the layout has it: 0..36 V on a 300-pixel control.
TPotiSlide::Settings tension() {
    return {0, 36, "Tension", 9, QFont()};
}

// The value the handler reads at each moved.
struct Recorder {
    explicit Recorder(TPotiSlide& s) {
        QObject::connect(&s, &TPotiSlide::moved, [this, &s] { seen.push_back(s.value()); });
    }
    std::vector<double> seen;
};

QPoint atY(int y) {
    return QPoint(14, y);
}

TEST(TPotiSlide, TrackMapsEndsAndMiddleOntoFixedPixels) {
    struct Row {
        double start, end;
        int scalaPart;
    };
    // The three slides of the layout.
    const Row rows[] = {{0, 36, 9}, {0, 40, 8}, {0, 12, 12}};
    for (const Row& r : rows) {
        TPotiSlide s({r.start, r.end, "", r.scalaPart, QFont()});
        s.resize(60, 300);
        EXPECT_EQ(s.yForValue(r.start), 282) << r.end;
        EXPECT_EQ(s.yForValue(r.end), 30) << r.end;
        EXPECT_EQ(s.yForValue((r.start + r.end) / 2), 156) << r.end;
        EXPECT_EQ(s.valueAtY(282), r.start) << r.end;
        EXPECT_EQ(s.valueAtY(30), r.end) << r.end;
        EXPECT_EQ(s.valueAtY(156), (r.start + r.end) / 2) << r.end;
        // Past the ends the map goes on, so a press there is seen as past the end.
        EXPECT_LT(s.valueAtY(290), r.start) << r.end;
        EXPECT_GT(s.valueAtY(10), r.end) << r.end;
    }
}

TEST(TPotiSlide, EveryWholeVoltHasItsPixel) {
    TPotiSlide s(tension());
    s.resize(60, 300);
    for (int v = 0; v <= 36; ++v) {
        EXPECT_EQ(s.yForValue(v), 282 - 7 * v) << v;
        EXPECT_EQ(s.valueAtY(282 - 7 * v), v) << v;
    }
    // Between the whole volts too: one pixel per step.
    EXPECT_DOUBLE_EQ(s.valueAtY(281), 1.0 / 7);
}

TEST(TPotiSlide, LeftPressPutsTheValueUnderThePointer) {
    struct Row {
        const char* what;
        double start;
        int y;
        double value;
        std::vector<double> seen;  // values read by each moved
    };
    const Row rows[] = {
        {"top", 0, 30, 36, {36}},
        {"middle", 0, 156, 18, {18}},
        {"one volt", 0, 275, 1, {1}},
        {"between marks", 0, 281, 1.0 / 7, {1.0 / 7}},
        {"bottom while at 0: same position", 0, 282, 0, {}},
        {"on the current value", 18, 156, 18, {}},
        {"below the bottom while at 0 fires again", 0, 295, 0, {0}},
        {"above the top while at 36 fires again", 36, 5, 36, {36}},
        {"above the top clamps", 10, 0, 36, {36}},
        {"down to the bottom", 18, 282, 0, {0}},
    };
    for (const Row& r : rows) {
        TPotiSlide s(tension());
        s.resize(60, 300);
        s.setValue(r.start);
        Recorder rec(s);
        test::pressAt(s, atY(r.y));
        test::releaseAt(s, atY(r.y));
        EXPECT_EQ(s.value(), r.value) << r.what;
        EXPECT_EQ(rec.seen, r.seen) << r.what;
    }
}

TEST(TPotiSlide, DragAnnouncesEveryMoveToANewPosition) {
    TPotiSlide s(tension());
    s.resize(60, 300);
    Recorder rec(s);
    test::pressAt(s, atY(282));        // on 0 already: nothing
    test::moveTo(s, atY(275));         // 1
    test::moveTo(s, QPoint(30, 275));  // sideways only: same value
    test::moveTo(s, atY(268));         // 2
    test::moveTo(s, atY(156));         // 18
    test::moveTo(s, atY(290));         // below the bottom: 0
    test::moveTo(s, atY(299));         // still below, another position past the end: 0 again
    test::moveTo(s, atY(30));          // 36
    EXPECT_EQ(rec.seen, (std::vector<double>{1, 2, 18, 0, 0, 36}));
    test::releaseAt(s, atY(30));

    // Once released, the pointer no longer drives it.
    test::moveTo(s, atY(156));
    EXPECT_EQ(s.value(), 36);
    EXPECT_EQ(rec.seen.size(), 6u);
}

TEST(TPotiSlide, OnlyAPlainLeftPressMovesIt) {
    struct Row {
        const char* what;
        void (*press)(TPotiSlide&, QPoint);
        Qt::MouseButton released;
    };
    const Row rows[] = {
        {"right", [](TPotiSlide& s, QPoint p) { test::pressAt(s, p, Qt::RightButton); },
         Qt::RightButton},
        {"middle", [](TPotiSlide& s, QPoint p) { test::pressAt(s, p, Qt::MiddleButton); },
         Qt::MiddleButton},
        {"shift+left",
         [](TPotiSlide& s, QPoint p) { test::pressAt(s, p, Qt::LeftButton, Qt::ShiftModifier); },
         Qt::LeftButton},
        {"ctrl+left",
         [](TPotiSlide& s, QPoint p) { test::pressAt(s, p, Qt::LeftButton, Qt::ControlModifier); },
         Qt::LeftButton},
        {"alt+left",
         [](TPotiSlide& s, QPoint p) { test::pressAt(s, p, Qt::LeftButton, Qt::AltModifier); },
         Qt::LeftButton},
        {"second press of a double-click",
         [](TPotiSlide& s, QPoint p) { test::doubleClickPressAt(s, p); }, Qt::LeftButton},
    };
    for (const Row& r : rows) {
        TPotiSlide s(tension());
        s.resize(60, 300);
        // A plain click first, so that nothing of its gesture may linger into the next one.
        test::pressAt(s, atY(s.yForValue(9)));
        test::releaseAt(s, atY(s.yForValue(9)));
        ASSERT_EQ(s.value(), 9);
        Recorder rec(s);
        r.press(s, atY(30));
        // Neither does the drag that follows such a press.
        test::moveTo(s, atY(156));
        test::releaseAt(s, atY(156), r.released);
        EXPECT_EQ(s.value(), 9) << r.what;
        EXPECT_TRUE(rec.seen.empty()) << r.what;
    }
}

TEST(TPotiSlide, FirstPressOfADoubleClickStillCounts) {
    TPotiSlide s(tension());
    s.resize(60, 300);
    Recorder rec(s);
    test::pressAt(s, atY(156));
    test::releaseAt(s, atY(156));
    test::doubleClickPressAt(s, atY(30));
    test::releaseAt(s, atY(30));
    EXPECT_EQ(s.value(), 18);
    EXPECT_EQ(rec.seen, (std::vector<double>{18}));
}

TEST(TPotiSlide, SetValueClampsSilently) {
    struct Row {
        double set, value;
    };
    const Row rows[] = {{12.5, 12.5}, {36, 36}, {40, 36}, {-5, 0}, {0, 0}};
    for (const Row& r : rows) {
        TPotiSlide s(tension());
        s.setValue(20);
        Recorder rec(s);
        s.setValue(r.set);
        EXPECT_EQ(s.value(), r.value) << r.set;
        EXPECT_TRUE(rec.seen.empty()) << r.set;
    }
}

TEST(TPotiSlide, StartsAtZero) {
    TPotiSlide s(tension());
    EXPECT_EQ(s.value(), 0);
}

}  // namespace
}  // namespace ondalis
