#include <gtest/gtest.h>

#include <QApplication>
#include <QScreen>
#include <QTest>
#include <algorithm>
#include <functional>
#include <set>

#include "app/window_fixture.h"
#include "link/frame.h"
#include "timing/beat.h"
#include "timing/ms_clock.h"
#include "widgets/t_gauge_gp.h"
#include "widgets/t_led_button.h"
#include "widgets/t_memo.h"
#include "widgets/t_meter_270.h"
#include "widgets/t_num_edit.h"

namespace ondalis {
namespace {

using Bytes = std::vector<std::uint8_t>;
using test::PanelOnPty;

// The window's painting as the screen gets it: each UpdateRequest that reaches the window and
// paints something is one pass (one sync of its backing store, one flush).
struct PaintPasses : QObject {
    QWidget* window;
    int requests = 0;
    std::set<int> passes;    // requests during which something was painted
    std::vector<qint64> at;  // when each pass painted first, ms
    std::set<QWidget*> painted;
    explicit PaintPasses(QWidget* w) : window(w) { qApp->installEventFilter(this); }
    ~PaintPasses() override { qApp->removeEventFilter(this); }
    bool eventFilter(QObject* o, QEvent* e) override {
        if (o == window && e->type() == QEvent::UpdateRequest) ++requests;
        auto* w = qobject_cast<QWidget*>(o);
        if (e->type() == QEvent::Paint && w && w->window() == window) {
            painted.insert(w);
            if (passes.insert(requests).second) at.push_back(nowMs());
        }
        return false;
    }
};

Bytes frame(char letter, int payload) {
    const Frame f = makeFrame16(static_cast<std::uint8_t>(letter), payload);
    return Bytes(f.begin(), f.end());
}

TEST(Beat, WhileFramesStreamTheWindowIsDrawnAtMostOncePerBeatAndEveryControlEndsRight) {
    PanelOnPty panel;
    TForm1& f = *panel.form;
    f.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&f));
    f.ui().COM11->trigger();
    ASSERT_TRUE(f.ui().COM11->isChecked());
    panel.waitFor([] { return false; }, 200);  // the first paints are over

    // A second's worth and more of every kind of frame, each value different: the gauge alone
    // changes on every tick, the meters and memos with every frame.
    Bytes stream;
    for (int i = 0; i < 24; ++i)
        for (const Bytes& b :
             {frame('A', 0x3000 + 97 * i), frame('B', -200 + 3 * i), frame('I', 100 + 5 * i),
              frame('M', 100 + 7 * i), frame('V', 300 + 9 * i), frame('P', 150 + 11 * i)})
            stream.insert(stream.end(), b.begin(), b.end());
    // The last round: the values of a known frame set.
    stream.insert(stream.end(), test::kKnownTelemetry.begin(), test::kKnownTelemetry.end());

    // A field with the focus blinks its text cursor on its own timer, as the operator expects;
    // here only what the receive cycle draws is counted.
    if (QWidget* focus = QApplication::focusWidget()) focus->clearFocus();
    PaintPasses paints(&f);
    panel.com1.write(stream);
    const Frame last{0xAA, 0x50, 0x00, 0x64, 0xAA};
    ASSERT_TRUE(panel.waitFor(
        [&] { return f.receive().RxWindow() == last && f.ComPortT1().RxQueueCount() == 0; },
        10000));
    // The values changed at once; the last of them is on the controls.
    test::expectKnownTelemetryShown(f);

    // Over the second and more the stream took, at most one pass per beat (a pass is timed by
    // its first paint, which may come a little after its beat: one more).
    ASSERT_GE(paints.at.size(), 2u);
    const qint64 span = paints.at.back() - paints.at.front();
    ASSERT_GE(span, 1000) << "the stream should take more than a second to work off";
    EXPECT_LE(qint64(paints.at.size()), span / kBeatMs + 3)
        << paints.at.size() << " passes in " << span << " ms";
    // And a beat soon draws what the controls hold: the screen's copy of the gauge and of a
    // memo becomes what they paint now (offscreen, a grab of the window reads its backing
    // store, that is, what was last flushed).
    for (QWidget* w :
         {static_cast<QWidget*>(f.ui().Buf_RXD_gauge), static_cast<QWidget*>(f.ui().Frequence)}) {
        const QImage now = w->grab().toImage().convertToFormat(QImage::Format_RGB32);
        const QRect r(w->mapTo(&f, QPoint(0, 0)), w->size());
        EXPECT_TRUE(panel.waitFor([&] {
            const QImage screen = f.screen()->grabWindow(f.winId()).toImage();
            return screen.copy(r).convertToFormat(QImage::Format_RGB32) == now;
        })) << w->objectName().toStdString();
    }
}

// What the operator does is drawn at once: the paint comes with the posted events of the
// gesture itself, with no beat in between (none can ring: only posted events are handled).
TEST(Beat, WhatTheOperatorDoesIsDrawnBeforeTheNextBeat) {
    PanelOnPty panel;
    TForm1& f = *panel.form;
    f.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&f));
    panel.waitFor([] { return false; }, 200);  // the first paints are over
    TNumEdit* diameter = f.ui().Diam_roue;
    const struct {
        const char* what;
        QWidget* control;
        std::function<void()> gesture;
    } rows[] = {
        {"a press on the voltage button", f.ui().LedButton_T,
         [&] { QTest::mousePress(f.ui().LedButton_T, Qt::LeftButton); }},
        {"a click into the wheel diameter", diameter,
         [&] { QTest::mouseClick(diameter, Qt::LeftButton); }},
        {"a key typed there", diameter, [&] { QTest::keyClick(diameter, Qt::Key_5); }},
    };
    for (const auto& r : rows) {
        PaintPasses paints(&f);
        r.gesture();
        QCoreApplication::sendPostedEvents();
        EXPECT_EQ(paints.at.size(), 1u) << r.what << ": not drawn in one pass before a beat";
        EXPECT_TRUE(std::any_of(paints.painted.begin(), paints.painted.end(), [&](QWidget* w) {
            return w == r.control || r.control->isAncestorOf(w);
        })) << r.what;
    }
}

// A moving meter is drawn on the beat: on average 55 ms apart, never faster.
TEST(Beat, AMovingMeterIsDrawnFiftyFiveMillisecondsApartOnAverage) {
    PanelOnPty panel;
    TForm1& f = *panel.form;
    f.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&f));
    panel.waitFor([] { return false; }, 200);
    struct MeterPaints : QObject {
        std::vector<qint64> at;
        bool eventFilter(QObject*, QEvent* e) override {
            if (e->type() == QEvent::Paint) at.push_back(nowMs());
            return false;
        }
    } paints;
    TMeter270* meter = f.ui().Vitesse;
    meter->installEventFilter(&paints);
    meter->setValue(30);  // damped: it closes in over tens of beats
    ASSERT_TRUE(panel.waitFor([&] { return meter->model().settled(); }, 30000));
    meter->removeEventFilter(&paints);
    // The first paint shows the step a new value runs at once; the beat moves it from there.
    ASSERT_GE(paints.at.size(), 20u);
    const double mean = double(paints.at.back() - paints.at[1]) / double(paints.at.size() - 2);
    EXPECT_GE(mean, kBeatMs - 1) << paints.at.size() << " paints";
    // A busy machine drops a beat now and then; the meter still moves on the beat.
    EXPECT_LE(mean, 3 * kBeatMs) << paints.at.size() << " paints";
}

}  // namespace
}  // namespace ondalis
