#pragma once

#include <string>

namespace ondalis {

// How the peak marker behaves: none at all, only rising, or rising and sinking back.
enum class PeakMode { None, Peak, Drag };

// The settings every meter shares, dial or bar.
struct MeterSettings {
    double valueStart = 0, valueEnd = 100;
    int damping = 0;  // 0 shows the value at once; D closes 1/(D+1) of the gap per step
    PeakMode peakMode = PeakMode::Drag;
    int dampPeak = 100;      // with Drag, the peak closes 1/(dampPeak+1) of its gap per step
    bool dispFixPnt = true;  // readout decimals from the scale range, else from |shown|
};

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
