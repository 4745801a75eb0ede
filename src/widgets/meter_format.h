#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "widgets/meter_settings.h"

namespace ondalis {

// Number of seven-segment cells of a meter's readout, and the significant digits it keeps.
inline constexpr int kReadoutCells = 4;
inline constexpr int kReadoutSignificant = 4;

// Fixed-point text with '.' and exact halves rounded away from zero; a value that rounds
// to zero carries no minus sign.
std::string readoutFixed(double v, int decimals);

// Decimals of the readout: from the scale range with dispFixPnt, else from |shown|.
int readoutDecimals(const MeterSettings& s, double shown);

// The readout text: shown in fixed point with the given decimals but at most four
// significant digits, then cut to what four cells hold (a point rides in the cell of the
// digit before it; whatever does not fit on the right is dropped).
std::string readoutText(double shown, int decimals);

// Cuts a text to what `cells` seven-segment cells hold, dropping from the right.
std::string fitCells(std::string_view text, int cells);

// Dials and bars round their scale labels differently.
enum class ScaleKind { Dial, Bar };

int scaleLabelDecimals(ScaleKind kind, double valueStart, double valueEnd);

// The values of the main ticks, start + k × (end − start) / parts for k = 0..parts.
std::vector<double> mainTickValues(double valueStart, double valueEnd, int parts);

// The values of the minor ticks: `psub` of them evenly between each pair of main ticks
// (none when psub ≤ 0).
std::vector<double> minorTickValues(double valueStart, double valueEnd, int parts, int psub);

// The texts written at the main ticks.
std::vector<std::string> scaleLabels(ScaleKind kind, double valueStart, double valueEnd, int parts);

}  // namespace ondalis
