#pragma once

namespace ondalis {

// The state of a horizontal segment gauge and its value -> segments map. Plain C++, no painting.
class GaugeModel {
public:
    GaugeModel(double valueMin, double valueMax, int segmWidth, int segmGap);

    // Clamps into ValueMin..ValueMax (or ValueMax..ValueMin, given that way); returns whether the stored value changed. NaN and
    // infinities are ignored: the last value stays.
    bool setValue(double value);
    double value() const { return value_; }

    // Whole segments of SegmWidth with SegmGap between them that fit the inner length.
    int segmentCount(int innerLength) const;
    // The lit part covers the value's share of the inner length, rounded to whole segment
    // pitches.
    int litSegments(int innerLength) const;
    int pitch() const { return segmWidth_ + segmGap_; }
    int segmWidth() const { return segmWidth_; }

private:
    double min_;
    double max_;
    int segmWidth_;
    int segmGap_;
    double value_;
};

}  // namespace ondalis
