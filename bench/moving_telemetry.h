#pragma once

#include <cmath>
#include <cstdint>
#include <numbers>

#include "link/frame.h"

namespace ondalis::bench {

// Telemetry in which every reading keeps changing: the six kinds in turn, each following its
// own slow wave, so every meter and text field of the panel has something new on each frame.
class MovingTelemetry {
public:
    // framesPerSecond sets how fast the waves advance per frame.
    explicit MovingTelemetry(double framesPerSecond) : dt_(1.0 / framesPerSecond) {}

    Frame next() {
        const double t = frame_ * dt_;
        const unsigned kind = frame_++ % 6;
        auto wave = [t](double mid, double swing, double seconds) {
            return mid + swing * std::sin(2 * std::numbers::pi * t / seconds);
        };
        const double revPerSecond = wave(25, 20, 5);  // 5..45 rev/s
        const auto period = static_cast<std::int32_t>(78125 / (30 * revPerSecond));
        switch (kind) {
            case 0:
                return makeFrame16('P', period);
            case 1:
                return makeFrame16('V', static_cast<std::int32_t>(wave(20, 6, 7) * 1024 / 50.8));
            case 2:
                return makeFrame16('M', static_cast<std::int32_t>(wave(1, 0.9, 3) * 1126.4 / 5));
            case 3:
                return makeFrame16('I', static_cast<std::int32_t>(wave(50, 45, 4) * 16));
            case 4:
                return makeFrame16('A', 524288 / period);
            default:
                return makeFrame16('B', static_cast<std::int32_t>(wave(0, 20000, 6)));
        }
    }

private:
    double dt_;
    std::uint64_t frame_ = 0;
};

}  // namespace ondalis::bench
