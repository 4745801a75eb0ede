#pragma once

#include <QPainter>
#include <QPixmap>
#include <QPointer>
#include <QWidget>
#include <string>

#include "timing/display_clock.h"
#include "widgets/meter_model.h"
#include "widgets/seven_segment.h"

namespace ondalis {

// A stretch of a scale in one colour: the dial's arcs, the bar's zones.
struct ScaleZone {
    double from, to;
    QColor color;
};

// What the dial and the bar meter share: the model and its update step, the place on the
// display clock while something moves or blinks, and the caches of the parts that never move
// and of the readout's cells.
class MeterWidget : public QWidget, public DisplayClockClient {
    Q_OBJECT
public:
    ~MeterWidget() override;

    // Stored as given (never clamped); a new value runs one step at once. NaN and infinities
    // are ignored, as in the model.
    void setValue(double);
    double value() const { return model_.value(); }
    const MeterModel& model() const { return model_; }

    void displayTick(bool blinkFlipped) override;

protected:
    MeterWidget(const MeterSettings& settings, DisplayClock& clock, QWidget* parent);

    // After a step, asks for a repaint of whatever it changed on screen.
    virtual void afterStep(bool changed) = 0;
    // The blinking marker by the first (false) or last (true) scale label.
    virtual QRect markerRect(bool end) const = 0;
    // Frame, face, scale and labels: drawn into the cache, once per size and pixel ratio.
    virtual void drawStatic(QPainter& p) const = 0;
    // What moves or blinks, as far as it reaches into `area` (device pixels), over the static
    // parts; the painter is clipped to the area.
    virtual void drawMoving(QPainter& p, const QRect& area) const = 0;

    void paintEvent(QPaintEvent*) override;
    void resizeEvent(QResizeEvent*) override;
    // Asks for a repaint of the readout (at `readout`, device pixels) and of the range markers
    // where what they show has changed since the last call.
    void updateReadoutAndMarkers(const QRect& readout);
    // Adds `r` (device pixels) to the one rectangle the step asks to repaint, round everything
    // asked since the last paint.
    void updateArea(const QRect& r);
    // Moving or blinking needs ticks; a meter at rest in range needs none.
    void syncClock();
    // Whether blinking markers show just now.
    bool blinkPhase() const { return clock_ && clock_->blinkPhase(); }
    // The two LEDs of either meter's settings at their places, each lit in its colour or a dark
    // version of it when off; none when they are disabled.
    template <class Settings>
    static void drawLedPair(QPainter& p, const Settings& s, QPointF at1, QPointF at2, double radius,
                            double outline) {
        if (!s.ledEnable) return;
        p.save();
        drawLed(p, at1, radius, s.colLed1, s.ledOn1, QPen(s.colShape, outline));
        drawLed(p, at2, radius, s.colLed2, s.ledOn2, QPen(s.colShape, outline));
        p.restore();
    }
    template <class Settings>
    static ReadoutColors readoutColors(const Settings& s) {
        return {s.colDBack, s.colDRand, s.colDisplay};
    }

    MeterModel model_;
    // Drawn while painting, dropped on a resize.
    mutable ReadoutCellCache readoutCache_;

private:
    static void drawLed(QPainter& p, QPointF at, double radius, const QColor& color, bool on,
                        const QPen& outline);
    void askRepaint(const QRect& beforeStep);

    // What the readout and the markers showed at the last repaint request.
    std::string shownText_;
    bool shownUnder_ = false, shownOver_ = false;
    // The panel's beat, handed in; a meter that outlives it stops moving and blinking.
    QPointer<DisplayClock> clock_;
    QPixmap static_;
    // The one rectangle asked to be repainted since the last paint.
    QRect asked_;
};

}  // namespace ondalis
