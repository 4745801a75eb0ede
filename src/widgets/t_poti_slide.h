#pragma once

#include <QColor>
#include <QFont>
#include <QString>
#include <QWidget>

#include "widgets/colors.h"
#include "widgets/control_models.h"

namespace ondalis {

// Vertical slide potentiometer: ValueStart at the bottom of the track, ValueEnd at the top.
//
// Pixels to values: the track runs from y = kTrackTop (ValueEnd) down to
// y = height() - kTrackBottomMargin (ValueStart), linearly, one pixel per step. At the layout's
// height of 300 that is y 30..282, 252 pixels: 7 pixels per unit on 0..36, so every whole volt
// sits on a pixel, and the middle of any range sits on y 156.
//
// A left press (no modifier, not the second press of a double-click) or a left drag that
// started with such a press puts the value under the pointer and fires moved whenever the
// pointer's value, before clamping, differs from the current value.
class TPotiSlide : public QWidget {
    Q_OBJECT
public:
    struct Settings {
        double valueStart = 0;
        double valueEnd = 100;
        QString caption;
        int scalaPart = 10;  // scale divisions
        QFont font{};
        QColor colFace = colors::kBtnFace;
        QColor colText = colors::kWindowText;
    };

    static constexpr int kTrackTop = 30;
    static constexpr int kTrackBottomMargin = 18;

    explicit TPotiSlide(const Settings& settings, QWidget* parent = nullptr);

    double value() const { return model_.value(); }
    void setValue(double v);  // clamps, redraws, fires nothing

    // A press at the point of the track that stands for `v`, made from code as the mouse makes
    // one, and let go: moved fires when that differs from the value.
    void pressAt(double v);

    int yForValue(double v) const { return trackPixel(map(), v); }
    double valueAtY(int y) const { return map().invTransform(y); }  // not clamped

    const Settings& settings() const { return settings_; }

    QSize sizeHint() const override { return {60, 300}; }

signals:
    void moved();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    ScaleMap map() const;  // value -> pixel along the track, for the current size
    enum class Gesture { Press, Drag };
    // Puts the value under the pointer, repaints if it moved, and fires what the model says.
    void follow(QMouseEvent* event, Gesture gesture);
    void valueChanged();
    void drawCaption(QPainter& p) const;
    void drawScale(QPainter& p) const;
    void drawTrack(QPainter& p) const;
    void drawKnob(QPainter& p) const;

    Settings settings_;
    PotiSlideModel model_;
};

}  // namespace ondalis
