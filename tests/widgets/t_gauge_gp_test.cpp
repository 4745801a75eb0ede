#include "widgets/t_gauge_gp.h"

#include <gtest/gtest.h>

#include <QAccessible>
#include <QAccessibleValueInterface>
#include <QApplication>
#include <QImage>
#include <QPaintEvent>
#include <QTest>
#include <limits>

#include "widgets/gauge_model.h"
#include "widgets/kit_accessible.h"

namespace ondalis {
namespace {

TEST(TGaugeGp, ClampsAndLightsWholeSegmentsFromTheLeft) {
    // Buf_RXD_gauge: 273 wide, 2 + 2 px frame on each side, so 265 px inside: 29 segments
    // of 8 px with 1 px gaps.
    struct Row {
        double set;
        double stored;
        int lit;
    };
    const Row rows[] = {
        {0, 0, 0},  {1, 1, 0},   {2047, 2047, 15}, {4095, 4095, 29}, {5000, 4095, 29},
        {-3, 0, 0}, {69, 69, 0}, {70, 70, 1},  // half a segment pitch is the threshold
    };
    for (const auto& r : rows) {
        TGaugeGp gauge({});
        gauge.resize(273, 25);
        ASSERT_EQ(gauge.segmentCount(), 29);
        gauge.setValue(r.set);
        EXPECT_EQ(gauge.value(), r.stored) << r.set;
        EXPECT_EQ(gauge.litSegments(), r.lit) << r.set;
    }
}

TEST(GaugeModel, RoundingNeverLightsMoreSegmentsThanFit) {
    // 266 px hold 29 segments, yet 266 / 9 rounds to 30.
    struct Row {
        int innerLength;
        int count;
    };
    const Row rows[] = {{265, 29}, {266, 29}, {268, 29}, {269, 30}, {8, 1}, {7, 0}, {0, 0}};
    for (const auto& r : rows) {
        GaugeModel m(0, 4095, 8, 1);
        m.setValue(4095);
        EXPECT_EQ(m.segmentCount(r.innerLength), r.count) << r.innerLength;
        EXPECT_EQ(m.litSegments(r.innerLength), r.count) << r.innerLength;
    }
}

TEST(GaugeModel, SetValueReportsOnlyARealChange) {
    GaugeModel m(0, 4095, 8, 1);
    EXPECT_FALSE(m.setValue(0));  // starts empty
    EXPECT_TRUE(m.setValue(5000));
    EXPECT_FALSE(m.setValue(4095));
    EXPECT_FALSE(m.setValue(9999));
    EXPECT_TRUE(m.setValue(-1));
    EXPECT_FALSE(m.setValue(-5));
    EXPECT_EQ(m.value(), 0);
}

TEST(GaugeModel, NonFiniteValuesAreIgnored) {
    constexpr double kInf = std::numeric_limits<double>::infinity();
    for (const double bad : {std::numeric_limits<double>::quiet_NaN(), kInf, -kInf}) {
        GaugeModel m(0, 4095, 8, 1);
        ASSERT_TRUE(m.setValue(2047));
        EXPECT_FALSE(m.setValue(bad)) << bad;
        EXPECT_EQ(m.value(), 2047) << bad;
        EXPECT_EQ(m.litSegments(265), 15) << bad;
    }
}

TEST(GaugeModel, EndsGivenTheWrongWayRoundStillBoundTheValue) {
    struct Row {
        double in, stored;
        int lit;  // of 29 segments; the scale runs from ValueMin at the left to ValueMax
    };
    const Row rows[] = {{20, 10, 0}, {-3, 0, 29}, {5, 5, 15}, {10, 10, 0}};
    for (const Row& r : rows) {
        GaugeModel m(10, 0, 8, 1);
        m.setValue(r.in);
        EXPECT_EQ(m.value(), r.stored) << r.in;
        EXPECT_EQ(m.litSegments(265), r.lit) << r.in;
    }
}

// Counts the paints a widget receives.
struct PaintCounter : QObject {
    int paints = 0;
    bool eventFilter(QObject*, QEvent* e) override {
        if (e->type() == QEvent::Paint) ++paints;
        return false;
    }
};

// A gauge of the layout's size in a window on the screen.
struct ShownGauge {
    QWidget window;
    TGaugeGp* gauge = new TGaugeGp({}, &window);
    ShownGauge() {
        gauge->setGeometry(0, 0, 273, 25);
        window.show();
    }
};

TEST(TGaugeGp, RepaintsOnlyWhenTheClampedValueChanges) {
    ShownGauge shown;
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&shown.window));
    TGaugeGp* gauge = shown.gauge;
    PaintCounter counter;
    gauge->installEventFilter(&counter);
    QCoreApplication::processEvents();
    counter.paints = 0;

    gauge->setValue(5000);
    QCoreApplication::processEvents();
    EXPECT_EQ(counter.paints, 1);
    gauge->setValue(6000);
    gauge->setValue(4095);
    QCoreApplication::processEvents();
    EXPECT_EQ(counter.paints, 1);
}

// The receive queue's level changes with nearly every byte; only a change of lit segments
// is worth a paint, and then only of the segments that changed.
TEST(TGaugeGp, PaintsOnlyTheSegmentsWhoseLightChanged) {
    ShownGauge shown;
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&shown.window));
    TGaugeGp* gauge = shown.gauge;
    struct RegionRecorder : QObject {
        QRegion painted;
        bool eventFilter(QObject*, QEvent* e) override {
            if (e->type() == QEvent::Paint) painted += static_cast<QPaintEvent*>(e)->region();
            return false;
        }
    } recorder;
    gauge->installEventFilter(&recorder);
    QCoreApplication::processEvents();

    struct Step {
        double set;
        int firstChanged, lastChanged;  // segments that must be repainted; -1: none at all
    };
    const Step steps[] = {
        {1, -1, -1},   {69, -1, -1},   {70, 0, 0},     {200, -1, -1},
        {2047, 1, 14}, {2050, -1, -1}, {4095, 15, 28}, {0, 0, 28},
    };
    for (const Step& s : steps) {
        recorder.painted = {};
        gauge->setValue(s.set);
        QCoreApplication::processEvents();
        EXPECT_EQ(gauge->value(), s.set);
        if (s.firstChanged < 0) {
            EXPECT_TRUE(recorder.painted.isEmpty()) << s.set;
            continue;
        }
        for (int i = s.firstChanged; i <= s.lastChanged; ++i)
            EXPECT_TRUE(recorder.painted.contains(gauge->segmentRect(i))) << s.set << " " << i;
        if (s.firstChanged > 0) {
            EXPECT_FALSE(recorder.painted.intersects(gauge->segmentRect(s.firstChanged - 1)))
                << s.set;
        }
    }
}

// The gauge tells Qt it paints every pixel of its own, so that a segment lit on a busy line
// does not repaint the group box under it; that must hold, or what was under it shows through.
TEST(TGaugeGp, CoversItsWholeAreaSoItsRepaintsLeaveThePanelUnderIt) {
    struct Case {
        const char* what;
        TGaugeGp::Settings settings;
        bool opaque;
    };
    TGaugeGp::Settings translucent;
    translucent.frame.background = QColor(255, 0, 0, 128);
    TGaugeGp::Settings borderless;
    borderless.segmBorder = false;
    const Case cases[] = {{"as the panel has it", {}, true},
                          {"without segment borders", borderless, true},
                          {"a translucent face", translucent, false}};
    for (const Case& c : cases) {
        TGaugeGp gauge(c.settings);
        gauge.resize(273, 25);
        EXPECT_EQ(gauge.testAttribute(Qt::WA_OpaquePaintEvent), c.opaque) << c.what;
        if (!c.opaque) continue;
        for (double value : {0.0, 2047.0, 4095.0}) {
            gauge.setValue(value);
            QImage drawn(gauge.size(), QImage::Format_ARGB32_Premultiplied);
            drawn.fill(Qt::transparent);
            gauge.render(&drawn, {}, {}, {});  // no background: only what the gauge paints
            for (int y = 0; y < drawn.height(); ++y)
                for (int x = 0; x < drawn.width(); ++x)
                    ASSERT_EQ(qAlpha(drawn.pixel(x, y)), 255)
                        << c.what << " " << value << " at " << x << "," << y;
        }
    }

    ShownGauge shown;
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&shown.window));
    PaintCounter under;
    shown.window.installEventFilter(&under);
    QCoreApplication::processEvents();
    under.paints = 0;
    shown.gauge->setValue(2047);
    QCoreApplication::processEvents();
    EXPECT_EQ(under.paints, 0);
}

TEST(TGaugeGp, ExposesAProgressBarValue) {
    QAccessible::installFactory(kitAccessibleFactory);
    TGaugeGp gauge({});
    gauge.setValue(5000);
    QAccessibleInterface* a = QAccessible::queryAccessibleInterface(&gauge);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->role(), QAccessible::ProgressBar);
    ASSERT_NE(a->valueInterface(), nullptr);
    EXPECT_EQ(a->valueInterface()->currentValue().toDouble(), 4095);
    EXPECT_EQ(a->valueInterface()->minimumValue().toDouble(), 0);
    EXPECT_EQ(a->valueInterface()->maximumValue().toDouble(), 4095);
}

}  // namespace
}  // namespace ondalis
