#pragma once

// State of the operator controls (LED button, slide pot, slider) without any painting, so the
// rules that decide which event a gesture fires can be read and tested in one place.

#include "widgets/scale_map.h"

namespace ondalis {

// The nearest whole pixel of a track for a value. A tie goes away from the track's start, so a
// track rounds alike whichever way it runs.
int trackPixel(const ScaleMap& track, double value);

// A value kept within the range its two ends span, whichever is larger. It starts at 0, or at
// the nearer end when 0 lies outside.
class RangedValue {
public:
    RangedValue(double end1, double end2);

    double get() const { return value_; }
    bool set(double v);  // clamps; true if the stored value changed

private:
    double min_;
    double max_;
    double value_;
};

// A push-on/push-off button: each press flips Down.
class LedButtonModel {
public:
    enum class Edge { Down, Up };

    bool down() const { return down_; }
    bool ledOn() const { return ledOn_; }
    // Return whether anything changed, so the widget repaints only then.
    bool setDown(bool down);
    bool setLedOn(bool on);
    // A press from the operator: flips Down and says which way it went.
    Edge press();

private:
    bool down_ = false;
    bool ledOn_ = false;
};

// A slide pot announces every pointer position that differs from its value, even when clamping
// leaves the value where it was (the handler may want to resend the end value).
class PotiSlideModel {
public:
    PotiSlideModel(double valueStart, double valueEnd) : value_(valueStart, valueEnd) {}

    double value() const { return value_.get(); }
    bool setValue(double v) { return value_.set(v); }

    // Pointer positions as values, unclamped. Each returns true when the control must announce
    // the position; the value is already updated by then.
    bool press(double raw);
    bool drag(double raw);  // ignored unless a press started the gesture
    void release() { dragging_ = false; }
    bool dragging() const { return dragging_; }

private:
    bool follow(double raw);

    RangedValue value_;
    bool dragging_ = false;
};

// A slider follows the pointer while pressed and announces the gesture once, at the release, if
// the value moved at any time during it (even if it came back).
class SliderModel {
public:
    SliderModel(double valueMin, double valueMax) : value_(valueMin, valueMax) {}

    double value() const { return value_.get(); }
    bool setValue(double v) { return value_.set(v); }

    // Each returns true if the value changed, for repainting.
    bool press(double raw);
    bool drag(double raw);  // ignored unless a press started the gesture
    // True when the gesture that ends here changed the value.
    bool release();
    bool inGesture() const { return inGesture_; }

private:
    RangedValue value_;
    bool inGesture_ = false;
    bool movedInGesture_ = false;
};

}  // namespace ondalis
