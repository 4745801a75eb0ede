#include <gtest/gtest.h>

#include <QAccessible>
#include <QAccessibleValueInterface>
#include <QImage>
#include <QLabel>
#include <QPaintEvent>
#include <QPainter>
#include <QScreen>
#include <QTest>
#include <QWindow>
#include <limits>
#include <memory>
#include <vector>

#include "app/panel_layout.h"
#include "timing/display_clock.h"
#include "widgets/kit_accessible.h"
#include "widgets/seven_segment.h"

namespace ondalis {
namespace {

// Ticks the clock by hand until `done` holds; fails past `limit` ticks.
template <typename Done>
int tickUntil(DisplayClock& clock, Done done, int limit = 100000) {
    int n = 0;
    while (!done() && n < limit) {
        clock.tick();
        ++n;
    }
    EXPECT_TRUE(done()) << "not reached after " << limit << " ticks";
    return n;
}

TEST(TMeter270, AngleRunsClockwiseOver270DegreesAndRestsAtTheEnds) {
    DisplayClock clock;
    const struct {
        TMeter270::Settings settings;
        double shown, angle;
    } rows[] = {
        {panel::vitesse(), 0, 0},        {panel::vitesse(), 15, 67.5},
        {panel::vitesse(), 30, 135},     {panel::vitesse(), 60, 270},
        {panel::vitesse(), 2945, 270},   {panel::vitesse(), -5, 0},
        {panel::toursParS(), 25, 135},   {panel::toursParS(), 10, 54},
        {panel::toursParS(), 50.1, 270},
    };
    for (const auto& r : rows) {
        TMeter270 m(r.settings, clock);
        EXPECT_NEAR(m.angleFor(r.shown), r.angle, 1e-9) << r.shown;
    }
}

TEST(TMeterPanelV, ColumnRisesFromStartToEndAndClampsOutside) {
    DisplayClock clock;
    for (const auto& settings : {panel::battV(), panel::battI()}) {
        TMeterPanelV m(settings, clock);
        m.resize(80, 360);
        const double a = settings.meter.valueStart, b = settings.meter.valueEnd;
        const int bottom = m.yFor(a), top = m.yFor(b);
        EXPECT_GT(bottom, top + 200);  // a tall column at the layout's size
        EXPECT_GT(top, 0);
        EXPECT_LT(bottom, 360);
        EXPECT_NEAR(m.yFor((a + b) / 2), (top + bottom) / 2.0, 1.0);
        EXPECT_NEAR(m.yFor(a + (b - a) / 4), bottom - (bottom - top) / 4.0, 1.0);
        EXPECT_EQ(m.yFor(a - 1), bottom);
        EXPECT_EQ(m.yFor(b * 10), top);
        for (double f = 0; f < 1; f += 0.05) {
            EXPECT_GE(m.yFor(a + f * (b - a)), m.yFor(a + (f + 0.05) * (b - a)));
        }
    }
}

TEST(TMeterPanelV, ColumnFollowsTheSizeOfTheControl) {
    DisplayClock clock;
    TMeterPanelV m(panel::battV(), clock);
    m.resize(80, 360);
    const int small = m.yFor(0.001) - m.yFor(30);
    m.resize(160, 720);
    const int large = m.yFor(0.001) - m.yFor(30);
    // The frame stays a few pixels wide, so twice the size is not quite twice the column.
    EXPECT_NEAR(large, 2 * small, 0.03 * small);
}

TEST(MeterWidgets, ForwardValuesToTheirModel) {
    DisplayClock clock;
    TMeter270 vitesse(panel::vitesse(), clock);
    vitesse.setValue(30);
    EXPECT_EQ(vitesse.value(), 30);
    EXPECT_NEAR(vitesse.model().shown(), 5, 1e-12);
    vitesse.setValue(30);
    EXPECT_NEAR(vitesse.model().shown(), 5, 1e-12);

    TMeterPanelV battI(panel::battI(), clock);
    battI.setValue(2.2);
    EXPECT_EQ(battI.value(), 2.2);
    EXPECT_NEAR(battI.model().shown(), 0.2, 1e-12);
    battI.setValue(std::numeric_limits<double>::quiet_NaN());
    EXPECT_EQ(battI.value(), 2.2);
    EXPECT_NEAR(battI.model().shown(), 0.2, 1e-12);
}

// What the window shows of a control: its pixels in the window's backing store, as left by
// all the (partial) repaints so far. Only the paints already asked for are run, no timers: a
// tick of the clock's own timer (due at any moment on a busy machine) would move a meter
// between this picture and the next.
QImage onScreen(QWidget& window, QWidget& control) {
    QCoreApplication::sendPostedEvents();
    const QImage shot = window.screen()->grabWindow(window.winId()).toImage();
    return shot.copy(control.geometry()).convertToFormat(QImage::Format_RGB32);
}

QImage freshPaint(QWidget& control) {
    return control.grab().toImage().convertToFormat(QImage::Format_RGB32);
}

// A dial and a bar meter side by side in a shown window.
struct DialAndBar {
    DisplayClock clock;
    QWidget window;
    TMeter270* dial = new TMeter270(panel::vitesse(), clock, &window);
    TMeterPanelV* bar = new TMeterPanelV(panel::battV(), clock, &window);

    DialAndBar() {
        window.resize(300, 420);
        dial->setGeometry(0, 0, 200, 200);
        bar->setGeometry(210, 0, 80, 360);
        window.show();
    }
    bool exposed() { return QTest::qWaitForWindowExposed(&window); }
    void setValue(double v) {
        dial->setValue(v * 2);
        bar->setValue(v);
    }
};

// Meters repaint only what moved: a pointer's old and new place, the bar's column, the
// readout. The picture they leave must be the one a full repaint draws.
TEST(MeterWidgets, PartialRepaintsLeaveTheFullPicture) {
    DialAndBar meters;
    ASSERT_TRUE(meters.exposed());
    auto& [clock, window, dial, bar] = meters;
    const double values[] = {12.5, 13, 27.25, 3, 26.9};
    for (double v : values) {
        meters.setValue(v);
        for (int i = 0; i < 12; ++i) {
            clock.tick();
            QCoreApplication::processEvents();
        }
        for (QWidget* meter : std::initializer_list<QWidget*>{dial, bar}) {
            EXPECT_TRUE(onScreen(window, *meter) == freshPaint(*meter))
                << meter->metaObject()->className() << " after " << v;
        }
    }
}

// Qt paints a region of several rectangles one rectangle at a time, and each would draw the
// antialiased pointers again: whatever a step moved (pointer, peak, readout) is asked for as
// one rectangle.
TEST(MeterWidgets, AStepIsRepaintedAsOneRectangle) {
    struct RectCounter : QObject {
        std::vector<int> counts;
        bool eventFilter(QObject*, QEvent* e) override {
            if (e->type() == QEvent::Paint)
                counts.push_back(static_cast<QPaintEvent*>(e)->region().rectCount());
            return false;
        }
    };
    DialAndBar meters;
    ASSERT_TRUE(meters.exposed());
    QCoreApplication::sendPostedEvents();
    RectCounter counter;
    meters.dial->installEventFilter(&counter);
    meters.bar->installEventFilter(&counter);
    for (double v : {40.0, 3.0, 21.0}) {
        meters.setValue(v);
        for (int i = 0; i < 5; ++i) {
            meters.clock.tick();
            QCoreApplication::sendPostedEvents();
        }
    }
    ASSERT_FALSE(counter.counts.empty());
    for (int n : counter.counts) EXPECT_EQ(n, 1);
}

TEST(DisplayClock, AnimatesAMeterOnlyUntilItSettles) {
    DisplayClock clock;
    TMeter270 vitesse(panel::vitesse(), clock);
    EXPECT_FALSE(clock.isAttached(&vitesse));  // at rest at 0, in range

    vitesse.setValue(30);
    EXPECT_TRUE(clock.isAttached(&vitesse));
    EXPECT_TRUE(clock.isRunning());
    clock.tick();
    EXPECT_NEAR(vitesse.model().shown(), 9.1667, 1e-3);

    tickUntil(clock, [&] { return !clock.isAttached(&vitesse); });
    EXPECT_TRUE(vitesse.model().settled());
    EXPECT_NEAR(vitesse.model().shown(), 30, 1e-9);
    const double shown = vitesse.model().shown();
    clock.tick();
    EXPECT_EQ(vitesse.model().shown(), shown);
}

TEST(DisplayClock, KeepsOutOfRangeMetersForTheirBlinkingMarker) {
    DisplayClock clock;
    TMeterPanelV battV(panel::battV(), clock);
    TMeter270 vitesse(panel::vitesse(), clock);
    vitesse.setValue(2945);
    for (int i = 0; i < 20000; ++i) clock.tick();
    EXPECT_TRUE(battV.model().settled());
    EXPECT_TRUE(battV.model().underRange());
    EXPECT_TRUE(clock.isAttached(&battV));
    EXPECT_TRUE(vitesse.model().settled());
    EXPECT_EQ(vitesse.model().peak(), 60);
    EXPECT_EQ(vitesse.angleFor(vitesse.model().shown()), 270);
    EXPECT_TRUE(clock.isAttached(&vitesse));

    // Back in range, they are dropped once they come to rest.
    battV.setValue(24);
    vitesse.setValue(12);
    tickUntil(clock, [&] { return !clock.isAttached(&battV) && !clock.isAttached(&vitesse); });
    EXPECT_FALSE(battV.model().outOfRange());
    EXPECT_FALSE(vitesse.model().outOfRange());
}

TEST(DisplayClock, StopsWhenTheLastMeterGoes) {
    DisplayClock clock;
    {
        auto meter = std::make_unique<TMeterPanelV>(panel::battV(), clock);
        EXPECT_TRUE(clock.isAttached(meter.get()));
        EXPECT_TRUE(clock.isRunning());
    }
    EXPECT_EQ(clock.clientCount(), 0);
    EXPECT_FALSE(clock.isRunning());
    clock.tick();  // a destroyed meter is not ticked
}

// The real clock, on the beat, ticks a moving meter until it settles, then stops.
TEST(DisplayClock, OnABeatStillAnimatesAMeterToRest) {
    DisplayClock clock;
    TMeter270 vitesse(panel::vitesse(), clock);
    vitesse.setValue(30);
    ASSERT_TRUE(clock.isRunning());
    EXPECT_TRUE(QTest::qWaitFor([&] { return !clock.isRunning(); }, 30000));
    EXPECT_NEAR(vitesse.model().shown(), 30, 1e-9);
}

// A client that destroys another client while being ticked.
struct Dropper : DisplayClockClient {
    std::unique_ptr<TMeter270> victim;
    int ticks = 0;
    void displayTick(bool) override {
        ++ticks;
        victim.reset();
    }
};

TEST(DisplayClock, AClientDestroyedDuringATickIsSkipped) {
    DisplayClock clock;
    Dropper dropper;
    dropper.victim = std::make_unique<TMeter270>(panel::vitesse(), clock);
    dropper.victim->setValue(30);
    clock.attach(&dropper);
    clock.tick();  // the dropper runs first and destroys the meter behind it
    EXPECT_EQ(dropper.ticks, 1);
    EXPECT_EQ(clock.clientCount(), 1);
    clock.detach(&dropper);
    EXPECT_FALSE(clock.isRunning());
}

// A clock that goes before its meters (a window closed after the panel let go of its beat):
// the meters still alive let go of it safely.
TEST(DisplayClock, MetersLetGoOfAClockThatGoesFirst) {
    TMeterPanelV::Settings belowZero;
    belowZero.meter.valueStart = 0.001;  // so that 0 is out of range and blinks
    auto clock = std::make_unique<DisplayClock>();
    auto early = std::make_unique<TMeterPanelV>(belowZero, *clock);
    ASSERT_TRUE(clock->isAttached(early.get()));
    clock.reset();
    early->setValue(40);
    early->grab();  // paints its blinking marker without a clock
    early.reset();
}

// Each readout keeps the looks of its cells for itself, for its current size only.
struct DialWithReadout : TMeter270 {
    using TMeter270::TMeter270;
    std::size_t looks() const { return readoutCache_.size(); }
};

TEST(MeterWidgets, ReadoutKeepsTheLooksOfItsCellsForItsSizeOnly) {
    DisplayClock clock;
    // Both undamped.
    DialWithReadout dial(TMeter270::Settings{}, clock), other(TMeter270::Settings{}, clock);
    dial.resize(200, 200);
    dial.show();
    dial.setValue(12.34);
    dial.grab();
    const std::size_t looks = dial.looks();
    EXPECT_GT(looks, 0u);
    EXPECT_EQ(other.looks(), 0u);
    dial.grab();
    EXPECT_EQ(dial.looks(), looks);  // drawn once, copied from then on
    dial.resize(300, 300);
    EXPECT_EQ(dial.looks(), 0u);
    dial.grab();
    EXPECT_EQ(dial.looks(), looks);
}

// Over an opaque background a cell's look is blended once, when it is first drawn, and then
// copied whole: the readout must come out as when each copy is blended over the frame's
// background, at every size, on and off the pixel grid, at both pixel ratios.
TEST(MeterWidgets, ReadoutCellsCopiedWholeLookAsCellsBlendedOverTheirBackground) {
    const ReadoutColors colors{QColor(20, 30, 60), QColor(128, 128, 128), QColor(0, 255, 0)};
    ReadoutColors blended = colors;
    blended.back = Qt::transparent;  // the looks are then blended over what is drawn
    const struct {
        QRectF r;
        qreal dpr;
    } cases[] = {{{7, 100, 58, 26}, 1},
                 {{20.5, 130.25, 77.3, 21.7}, 1},
                 {{3, 5, 120, 40}, 1},
                 {{7.25, 100.5, 58, 26}, 2}};
    for (const auto& c : cases) {
        for (const char* text : {"0.000", "-12.34", "8.8.8.8.", "E", "59.97"}) {
            auto draw = [&](const ReadoutColors& cells) {
                QImage image(QSize(160, 200) * c.dpr, QImage::Format_RGB32);
                image.setDevicePixelRatio(c.dpr);
                image.fill(QColor(200, 190, 180));
                QPainter p(&image);
                paintReadoutFrame(p, c.r, colors);
                ReadoutCellCache cache;
                paintReadoutCells(p, c.r, text, 5, cells, cache);
                return image;
            };
            EXPECT_EQ(draw(colors), draw(blended))
                << text << " in " << c.r.x() << "," << c.r.y() << " at ratio " << c.dpr;
        }
    }
}

TEST(MeterAccessibility, ExposesValueNameAndReadout) {
    DisplayClock clock;
    QAccessible::installFactory(kitAccessibleFactory);
    TMeter270 vitesse(panel::vitesse(), clock);
    TMeterPanelV battV(panel::battV(), clock);
    auto settings = panel::vitesse();
    settings.meter.damping = 0;
    TMeter270 undamped(settings, clock);
    undamped.setValue(29.45);
    battV.setAccessibleName("Tension batterie");

    const struct {
        QWidget* widget;
        QAccessible::Role role;
        QString name;
        double value, minimum, maximum;
        QString text;
    } rows[] = {
        {&undamped, QAccessible::Dial, "km", 29.45, 0, 60, "29.45"},
        {&vitesse, QAccessible::Dial, "km", 0, 0, 60, "0.00"},
        {&battV, QAccessible::ProgressBar, "Tension batterie", 0, 0.001, 30, "0.000"},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name.toStdString());
        QAccessibleInterface* a = QAccessible::queryAccessibleInterface(r.widget);
        ASSERT_NE(a, nullptr);
        EXPECT_EQ(a->role(), r.role);
        EXPECT_EQ(a->text(QAccessible::Name), r.name);
        EXPECT_EQ(a->text(QAccessible::Value), r.text);
        EXPECT_EQ(a->text(QAccessible::Description), r.text);
        EXPECT_TRUE(a->state().readOnly);
        QAccessibleValueInterface* v = a->valueInterface();
        ASSERT_NE(v, nullptr);
        EXPECT_EQ(v->currentValue().toDouble(), r.value);
        EXPECT_EQ(v->minimumValue().toDouble(), r.minimum);
        EXPECT_EQ(v->maximumValue().toDouble(), r.maximum);
    }
    QAccessible::removeFactory(kitAccessibleFactory);

    QLabel label;
    EXPECT_EQ(kitAccessibleFactory("QLabel", &label), nullptr);
}

}  // namespace
}  // namespace ondalis
