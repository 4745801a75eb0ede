/*
 * Decides what a gesture changes and whether it is announced. Pointer positions enter through
 * press() and drag(), pass through the clamping of RangedValue, and the returned flag tells the
 * caller what to do next.
 */
#include "widgets/control_models.h"

#include <algorithm>
#include <cmath>

namespace ondalis {

int trackPixel(const ScaleMap& track, double value) {
    // The offset is rounded before the start is added: from 10, an offset of -2.5 gives 7, where
    // rounding the sum 7.5 would give 8.
    return static_cast<int>(track.g1()) + static_cast<int>(std::lround(track.distance(value)));
}

// value_ is clamped with both ends, so it must stay declared after them; ends 20 and 5 start it at
// 5.
RangedValue::RangedValue(double end1, double end2)
    : min_(std::min(end1, end2)), max_(std::max(end1, end2)), value_(std::clamp(0.0, min_, max_)) {}

bool RangedValue::set(double v) {
    const double clamped = std::clamp(v, min_, max_);
    if (clamped == value_) return false;
    value_ = clamped;
    return true;
}

bool LedButtonModel::setDown(bool down) {
    if (down == down_) return false;
    down_ = down;
    return true;
}

bool LedButtonModel::setLedOn(bool on) {
    if (on == ledOn_) return false;
    ledOn_ = on;
    return true;
}

LedButtonModel::Edge LedButtonModel::press() {
    down_ = !down_;
    return down_ ? Edge::Down : Edge::Up;
}

bool PotiSlideModel::follow(double raw) {
    // Compared before clamping: a pointer past the end while the value sits at that end is
    // still a position the operator gave.
    if (raw == value()) return false;
    setValue(raw);
    return true;
}

bool PotiSlideModel::press(double raw) {
    dragging_ = true;
    return follow(raw);
}

bool PotiSlideModel::drag(double raw) {
    return dragging_ && follow(raw);
}

bool SliderModel::press(double raw) {
    inGesture_ = true;
    movedInGesture_ = setValue(raw);
    return movedInGesture_;
}

bool SliderModel::drag(double raw) {
    if (!inGesture_) return false;
    const bool moved = setValue(raw);
    // Keeps an earlier move: a last drag that changes nothing must not cancel the announcement.
    movedInGesture_ = movedInGesture_ || moved;
    return moved;
}

bool SliderModel::release() {
    const bool announce = inGesture_ && movedInGesture_;
    inGesture_ = false;
    movedInGesture_ = false;
    return announce;
}

}  // namespace ondalis
