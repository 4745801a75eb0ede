#include "widgets/gauge_model.h"

#include <algorithm>
#include <cmath>

#include "widgets/scale_map.h"

namespace ondalis {

GaugeModel::GaugeModel(double valueMin, double valueMax, int segmWidth, int segmGap)
    : min_(valueMin), max_(valueMax), segmWidth_(segmWidth), segmGap_(segmGap), value_(valueMin) {}

bool GaugeModel::setValue(double value) {
    if (!std::isfinite(value)) return false;
    // Ends given the wrong way round still bound the value (std::clamp would not be defined).
    const double clamped = std::clamp(value, std::min(min_, max_), std::max(min_, max_));
    if (clamped == value_) return false;
    value_ = clamped;
    return true;
}

int GaugeModel::segmentCount(int innerLength) const {
    // n segments take n pitches less the last gap.
    return std::max(innerLength + segmGap_, 0) / pitch();
}

int GaugeModel::litSegments(int innerLength) const {
    const double covered = ScaleMap(min_, max_, 0, innerLength).transform(value_);
    const int lit = static_cast<int>(std::lround(covered / pitch()));
    return std::clamp(lit, 0, segmentCount(innerLength));
}

}  // namespace ondalis
