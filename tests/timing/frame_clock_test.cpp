#include "timing/frame_clock.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QPlainTextEdit>
#include <QScreen>
#include <QTest>
#include <set>

#include "app/window_fixture.h"
#include "link/frame.h"
#include "timing/ms_clock.h"
#include "widgets/t_gauge_gp.h"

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
    explicit PaintPasses(QWidget* w) : window(w) { qApp->installEventFilter(this); }
    ~PaintPasses() override { qApp->removeEventFilter(this); }
    bool eventFilter(QObject* o, QEvent* e) override {
        if (o == window && e->type() == QEvent::UpdateRequest) ++requests;
        auto* w = qobject_cast<QWidget*>(o);
        if (e->type() == QEvent::Paint && w && w->window() == window) {
            if (passes.insert(requests).second) at.push_back(nowMs());
        }
        return false;
    }
};

Bytes frame(char letter, int payload) {
    const Frame f = makeFrame16(static_cast<std::uint8_t>(letter), payload);
    return Bytes(f.begin(), f.end());
}

TEST(FrameClock, WhileFramesStreamTheWindowIsDrawnAtMostOncePerFrameAndEveryControlEndsRight) {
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

    PaintPasses paints(&f);
    panel.com1.write(stream);
    const Frame last{0xAA, 0x50, 0x00, 0x64, 0xAA};
    ASSERT_TRUE(panel.waitFor(
        [&] { return f.receive().RxWindow == last && f.ComPortT1().RxQueueCount() == 0; }, 10000));
    // The values changed at once; the last of them is on the controls.
    test::expectKnownTelemetryShown(f);

    // Over the second and more the stream took, at most one pass per frame period (a pass is
    // timed by its first paint, which may come a little after the frame began: one more).
    ASSERT_GE(paints.at.size(), 2u);
    const qint64 span = paints.at.back() - paints.at.front();
    ASSERT_GE(span, 1000) << "the stream should take more than a second to work off";
    EXPECT_LE(qint64(paints.at.size()), span / FrameClock::kPeriodMs + 3)
        << paints.at.size() << " passes in " << span << " ms";
    // And a frame soon draws what the controls hold: the screen's copy of the gauge and of a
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

}  // namespace
}  // namespace ondalis
