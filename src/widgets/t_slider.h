#pragma once

#include <QColor>
#include <QFont>
#include <QString>
#include <QWidget>

#include "widgets/colors.h"
#include "widgets/control_models.h"

namespace ondalis {

// Horizontal slider: ValueMin at the left end of the track, ValueMax at the right end, with
// CaptMin and CaptMax written beyond the ends.
//
// Pixels to values: the track runs from x = kTrackLeft (ValueMin) to
// x = width() - kTrackRightMargin (ValueMax), linearly, one pixel per step. At the layout's width
// of 217 that is x 31..191, 160 pixels: 8 pixels per degree on -10..10, centre (0) at x 111.
//
// The value follows a left press and a left drag; moveFinished fires once, at the release, if
// the value moved at any time since the press.
class TSlider : public QWidget {
    Q_OBJECT
public:
    struct Settings {
        double valueMin = -10;
        double valueMax = 10;
        QString captMin;
        QString captMax;
        int scalaPart = 9;  // scale divisions
        QFont font;
        QColor colFace = colors::kBtnFace;
        QColor colText = colors::kWindowText;
    };

    static constexpr int kTrackLeft = 31;
    static constexpr int kTrackRightMargin = 26;

    explicit TSlider(const Settings& settings, QWidget* parent = nullptr);

    double value() const { return model_.value(); }
    void setValue(double v);  // clamps, redraws, fires nothing

    // A gesture made from code as the mouse makes one, that leaves the knob at `v` and fires
    // moveFinished once: a click there, or where the knob already stands a drag away and back,
    // the hand's way to send the same value again.
    void letGoAt(double v);

    int xForValue(double v) const { return trackPixel(map(), v); }
    double valueAtX(int x) const { return map().invTransform(x); }  // not clamped

    const Settings& settings() const { return settings_; }

    QSize sizeHint() const override { return {217, 25}; }

signals:
    void moveFinished();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    ScaleMap map() const;  // value -> pixel along the track, for the current size
    void valueChanged();
    void drawCaptions(QPainter& p) const;
    void drawScale(QPainter& p) const;
    void drawTrack(QPainter& p) const;
    void drawKnob(QPainter& p) const;

    Settings settings_;
    SliderModel model_;
};

}  // namespace ondalis
