#pragma once

#include <algorithm>

namespace ondalis {

// A linear map between a range of values and a range of geometry: pixels along a track, rows of
// a column, degrees along a dial. v1 shows at g1 and v2 at g2; either range may run downwards
// (a vertical scale grows upwards). A widget makes its map from its current size each time it
// needs one, so the map follows every resize and is never stale.
//
// Both directions multiply before they divide, so that a pixel on an exact value gives that
// value exactly and the other way round. Rounding to whole pixels is left to each widget: each
// rounds where its drawing needs it.
class ScaleMap {
public:
    constexpr ScaleMap(double v1, double v2, double g1, double g2)
        : v1_(v1), v2_(v2), g1_(g1), g2_(g2) {}

    // How far from g1 a value lies along the geometry (negative where the geometry runs
    // downwards). Not clamped. An empty value range puts every value at g1.
    constexpr double distance(double v) const {
        if (v2_ == v1_) return 0;
        return (v - v1_) * (g2_ - g1_) / (v2_ - v1_);
    }
    // Not clamped: a value past an end lies past that end of the geometry.
    constexpr double transform(double v) const { return g1_ + distance(v); }
    // Outside the value range, at the nearer end of the geometry.
    constexpr double clampedTransform(double v) const { return clampGeometry(transform(v)); }
    // The value at a place; not clamped. An empty geometry gives v1 everywhere.
    constexpr double invTransform(double g) const {
        if (g2_ == g1_) return v1_;
        return v1_ + (g - g1_) * (v2_ - v1_) / (g2_ - g1_);
    }

    constexpr double clampValue(double v) const {
        return std::clamp(v, std::min(v1_, v2_), std::max(v1_, v2_));
    }
    constexpr double clampGeometry(double g) const {
        return std::clamp(g, std::min(g1_, g2_), std::max(g1_, g2_));
    }

    constexpr double v1() const { return v1_; }
    constexpr double v2() const { return v2_; }
    constexpr double g1() const { return g1_; }
    constexpr double g2() const { return g2_; }

private:
    double v1_, v2_, g1_, g2_;
};

}  // namespace ondalis
