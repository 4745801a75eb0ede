// The dial's pointers are filled by the dial's own coverage fill instead of the paint engine's
// polygon fill. What the operator sees must not change at all: each test draws the same thing
// both ways and compares them pixel by pixel.
#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>
#include <QPen>
#include <QScreen>
#include <QTest>
#include <QWindow>
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>

#include "app/panel_layout.h"
#include "timing/display_clock.h"
#include "widgets/coverage_fill.h"
#include "widgets/t_meter_270.h"

namespace ondalis {
namespace {

struct Difference {
    int pixels = 0;   // pixels that differ at all
    int largest = 0;  // largest difference in one channel
};

Difference compare(const QImage& a, const QImage& b) {
    EXPECT_EQ(a.size(), b.size());
    const QImage x = a.convertToFormat(QImage::Format_RGB32);
    const QImage y = b.convertToFormat(QImage::Format_RGB32);
    Difference d;
    for (int row = 0; row < x.height(); ++row) {
        const auto* p = reinterpret_cast<const QRgb*>(x.constScanLine(row));
        const auto* q = reinterpret_cast<const QRgb*>(y.constScanLine(row));
        for (int col = 0; col < x.width(); ++col) {
            if (p[col] == q[col]) continue;
            ++d.pixels;
            d.largest = std::max({d.largest, std::abs(qRed(p[col]) - qRed(q[col])),
                                  std::abs(qGreen(p[col]) - qGreen(q[col])),
                                  std::abs(qBlue(p[col]) - qBlue(q[col]))});
        }
    }
    return d;
}

// A background on which every pixel differs from its neighbours, so that a blend gone wrong
// anywhere shows.
QImage background(QSize size) {
    QImage image(size, QImage::Format_RGB32);
    for (int y = 0; y < size.height(); ++y)
        for (int x = 0; x < size.width(); ++x)
            image.setPixel(x, y, qRgb((x * 7) % 256, (y * 5) % 256, (x * y) % 256));
    return image;
}

// A pointer's shape, a tall thin quadrilateral pointing up from the origin, as the dial has it.
const QPolygonF kPointer({QPointF(-3.5, 14), QPointF(-1.2, -82), QPointF(1.2, -82),
                          QPointF(3.5, 14)});
const QPolygonF kPeak({QPointF(-2.2, 0), QPointF(-1, -64), QPointF(1, -64), QPointF(2.2, 0)});

// The pointer both ways at every angle of the turn, at the dial's sizes, on and off the pixel
// grid, with a thin outline (the fill's corners then go to whole pixels), a wide one, and none.
TEST(CoverageFill, MatchesTheEnginesPolygonFillAtEveryAngle) {
    const struct {
        double scale;
        QPointF centre;
        double outline;  // 0: none
    } rows[] = {
        {0.98, {100, 100}, 0.8},     {0.98, {100.37, 99.61}, 0.8}, {0.6, {60.5, 60}, 0.8},
        {1.7, {170.25, 170}, 0.8},   {0.98, {100, 100}, 0},        {1.7, {170.2, 169.9}, 0},
        {0.98, {100.5, 100.5}, 1.6},
    };
    const QColor fill(255, 0, 0), pen = QColor(255, 0, 0).darker(160);
    int drawn = 0;
    for (const auto& r : rows) {
        const QSize size(static_cast<int>(2 * r.centre.x()) + 2,
                         static_cast<int>(2 * r.centre.y()) + 2);
        const QImage under = background(size);
        for (double angle = -1.3; angle < 360; angle += 3.7) {
            for (const QPolygonF& shape : {kPointer, kPeak}) {
                QTransform at;
                at.translate(r.centre.x(), r.centre.y());
                at.scale(r.scale, r.scale);
                at.rotate(angle);
                const QPen outline = r.outline > 0 ? QPen(pen, r.outline) : QPen(Qt::NoPen);

                QImage engine = under;
                {
                    QPainter p(&engine);
                    p.setRenderHint(QPainter::Antialiasing);
                    p.setTransform(at);
                    p.setPen(outline);
                    p.setBrush(fill);
                    p.drawPolygon(shape);
                }
                QImage ours = under;
                {
                    QPainter p(&ours);
                    p.setRenderHint(QPainter::Antialiasing);
                    p.setTransform(at);
                    CoverageFill f;
                    f.fill(p, shape, fill);
                    if (r.outline > 0) {
                        p.setPen(outline);
                        p.setBrush(Qt::NoBrush);
                        p.drawPolygon(shape);
                    }
                }
                ASSERT_NE(engine, under);  // something was drawn
                const Difference d = compare(ours, engine);
                EXPECT_EQ(d.pixels, 0) << "scale " << r.scale << " angle " << angle << " outline "
                                       << r.outline << ": up to " << d.largest << " levels apart";
                ++drawn;
            }
        }
    }
    EXPECT_GT(drawn, 600);
}

// The vertical meter's peak, a small triangle pointing left at the column, upright on rows
// snapped to the pixel grid and off it, at the layout's scale and others.
TEST(CoverageFill, MatchesTheEnginesPolygonFillForTheBarsPeak) {
    const QPolygonF peak({QPointF(0, 0), QPointF(7, -4), QPointF(7, 4)});
    const QColor fill(0, 0, 255);
    const QImage under = background({120, 500});
    for (double scale : {1.0, 0.75, 1.39, 2.0}) {
        for (double y = 10; y < 230; y += 0.37) {
            QTransform at;
            at.scale(scale, scale);
            at.translate(54, y + 0.5);
            QImage engine = under, ours = under;
            {
                QPainter p(&engine);
                p.setRenderHint(QPainter::Antialiasing);
                p.setTransform(at);
                p.setPen(Qt::NoPen);
                p.setBrush(fill);
                p.drawPolygon(peak);
            }
            {
                QPainter p(&ours);
                p.setTransform(at);
                CoverageFill f;
                f.fill(p, peak, fill);
            }
            const Difference d = compare(ours, engine);
            ASSERT_EQ(d.pixels, 0) << "scale " << scale << " row " << y << ": up to " << d.largest
                                   << " levels apart";
        }
    }
}

// The dial as it was: both pointers filled by the engine, with the outline in the same call.
struct EngineFilledDial : TMeter270 {
    using TMeter270::TMeter270;
    void paintPointerShape(QPainter& p, const QPolygonF& shape, const QColor& fill,
                           const QPen& outline) const override {
        p.setPen(outline);
        p.setBrush(fill);
        p.drawPolygon(shape);
    }
};

// Whole dials, the way a reading leaves them: at both ends of the scale and past them, the
// peak pointer on the pointer and away from it, at the panel's size and resized.
TEST(TMeter270, PointersLookAsTheEngineFillsThem) {
    const struct {
        const char* what;
        QSize size;
        double first, then;  // the value set and ticked for a while, then the value set last
        int ticks;           // ticks after the last value
    } rows[] = {
        {"at rest at the start", {200, 200}, 0, 0, 0},
        {"at the end", {200, 200}, 60, 60, 200},
        {"past the end", {200, 200}, 75, 75, 200},
        {"below the start", {200, 200}, 30, -5, 200},
        {"peak on the pointer", {200, 200}, 29.45, 29.45, 3000},
        {"peak away from the pointer", {200, 200}, 55, 10, 30},
        {"moving", {200, 200}, 12.5, 41.3, 2},
        {"small", {120, 120}, 50, 17.2, 6},
        {"large, outline wider than a pixel", {333, 333}, 50, 17.2, 6},
        {"not square", {260, 180}, 40, 22.2, 4},
    };
    for (const auto& r : rows) {
        DisplayClock clock;
        TMeter270 ours(panel::vitesse(), clock);
        EngineFilledDial engine(panel::vitesse(), clock);
        for (TMeter270* dial : {static_cast<TMeter270*>(&ours), static_cast<TMeter270*>(&engine)})
            dial->resize(r.size);
        auto show = [&](double value, int ticks) {
            ours.setValue(value);
            engine.setValue(value);
            for (int i = 0; i < ticks; ++i) clock.tick();
        };
        show(r.first, 40);
        show(r.then, r.ticks);
        ASSERT_EQ(ours.model().shown(), engine.model().shown()) << r.what;
        ASSERT_EQ(ours.model().peak(), engine.model().peak()) << r.what;
        const Difference d = compare(ours.grab().toImage(), engine.grab().toImage());
        EXPECT_EQ(d.pixels, 0) << r.what << ": up to " << d.largest << " levels apart";

        // Resized, the same again.
        const QSize larger = r.size + QSize(37, 37);
        ours.resize(larger);
        engine.resize(larger);
        const Difference e = compare(ours.grab().toImage(), engine.grab().toImage());
        EXPECT_EQ(e.pixels, 0) << r.what << ", resized: up to " << e.largest << " levels apart";
    }
}

// In a window the dial paints into the window's backing store, at its place there, one moved
// part at a time: two dials side by side, one of each, at places that differ by odd pixels,
// must leave the same pixels on the screen through a run of readings.
TEST(TMeter270, PointersOnScreenLookAsTheEngineFillsThem) {
    DisplayClock clock;
    QWidget window;
    window.resize(480, 240);
    auto* ours = new TMeter270(panel::vitesse(), clock, &window);
    auto* engine = new EngineFilledDial(panel::vitesse(), clock, &window);
    ours->setGeometry(7, 13, 200, 200);
    engine->setGeometry(250, 20, 200, 200);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    // The offscreen platform grabs a window's first pixels only, as many as it has points.
    if (window.devicePixelRatio() != 1) GTEST_SKIP() << "grabbed on screen at a pixel ratio of 1";
    auto onScreen = [&](QWidget& dial) {
        QCoreApplication::sendPostedEvents();
        const QImage shot = window.screen()->grabWindow(window.winId()).toImage();
        return shot.copy(dial.geometry()).convertToFormat(QImage::Format_RGB32);
    };
    const double readings[] = {0, 12.5, 59.9, 75, 31.7, -3, 22.2};
    for (double v : readings) {
        ours->setValue(v);
        engine->setValue(v);
        for (int i = 0; i < 9; ++i) {
            clock.tick();
            QCoreApplication::sendPostedEvents();
            const Difference d = compare(onScreen(*ours), onScreen(*engine));
            EXPECT_EQ(d.pixels, 0)
                << "after " << v << ", tick " << i << ": up to " << d.largest << " levels apart";
        }
    }
}

}  // namespace
}  // namespace ondalis
