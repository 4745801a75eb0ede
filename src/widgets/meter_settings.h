#pragma once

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

}  // namespace ondalis
