#pragma once

#include <string>

#include "widgets/meter_settings.h"

namespace ondalis {

// What a meter shows, without any painting: the value as set, the smoothed value the
// pointer or bar stands at, the peak, the range flags and the readout text.
class MeterModel {
public:
    explicit MeterModel(const MeterSettings&);

    // Stores the value unchanged (never clamped). The same value again does nothing and
    // returns false; otherwise one update step runs at once and its result is returned.
    // NaN and infinities are ignored (false, the last value stays): one would never let the
    // meter settle again.
    bool setValue(double v);
    // One update step, as on a tick of the display clock. Returns whether something the
    // meter shows (displayed value, peak, a range flag or the readout text) changed.
    bool step();
    // Ticks would change nothing: the displayed value and the peak have converged.
    bool settled() const;

    double value() const { return value_; }
    double shown() const { return shown_; }
    double peak() const { return peak_; }
    bool underRange() const { return underRange_; }
    bool overRange() const { return overRange_; }
    bool outOfRange() const { return underRange_ || overRange_; }
    std::string displayText() const { return text_; }
    const MeterSettings& settings() const { return settings_; }

private:
    struct Next {
        double shown, peak;
    };
    Next next() const;
    void refreshDerived();

    MeterSettings settings_;
    double value_ = 0;
    double shown_ = 0;
    double peak_ = 0;
    bool underRange_ = false;
    bool overRange_ = false;
    std::string text_;
};

}  // namespace ondalis
