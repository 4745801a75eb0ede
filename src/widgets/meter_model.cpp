#include "widgets/meter_model.h"

#include <algorithm>
#include <cmath>

#include "widgets/meter_format.h"

namespace ondalis {

MeterModel::MeterModel(const MeterSettings& s) : settings_(s) {
    // Value, displayed value and peak all start at 0, which may already lie outside the
    // scale (a scale starting at 0.001 starts under range); the flags say so from the start.
    refreshDerived();
}

MeterModel::Next MeterModel::next() const {
    const MeterSettings& s = settings_;
    Next n{shown_, peak_};
    if (s.damping > 0) {
        n.shown = (s.damping * shown_ + value_) / (s.damping + 1);
    } else {
        n.shown = value_;
    }
    if (s.peakMode != PeakMode::None) {
        if (n.shown > n.peak) n.peak = n.shown;
        if (s.peakMode == PeakMode::Drag) {
            n.peak = (s.dampPeak * n.peak + n.shown) / (s.dampPeak + 1);
        }
        // Not std::clamp: a scale may be given high to low and clamp would be undefined.
        n.peak = std::max(n.peak, std::min(s.valueStart, s.valueEnd));
        n.peak = std::min(n.peak, std::max(s.valueStart, s.valueEnd));
    }
    return n;
}

void MeterModel::refreshDerived() {
    underRange_ = shown_ < settings_.valueStart;
    overRange_ = shown_ > settings_.valueEnd;
    text_ = readoutText(shown_, readoutDecimals(settings_, shown_));
}

bool MeterModel::setValue(double v) {
    if (v == value_ || !std::isfinite(v)) return false;
    value_ = v;
    return step();
}

bool MeterModel::step() {
    const Next n = next();
    const bool under = underRange_, over = overRange_;
    const std::string text = text_;
    const bool moved = n.shown != shown_ || n.peak != peak_;
    shown_ = n.shown;
    peak_ = n.peak;
    refreshDerived();
    return moved || under != underRange_ || over != overRange_ || text != text_;
}

bool MeterModel::settled() const {
    const Next n = next();
    return n.shown == shown_ && n.peak == peak_;
}

}  // namespace ondalis
