#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "link/frame.h"
#include "link/frame_window.h"

namespace ondalis::sim {

// What the panel has told the controller so far.
struct Commands {
    Mode mode = Mode::None;
    std::uint16_t setpoint = 0;  // voltage setpoint, 1023 = full modulation
    std::int16_t advance = 0;    // phase advance, 786432 counts per turn
    bool commOn = false;

    bool operator==(const Commands&) const = default;
};

// Finds frames in the bytes the panel sends, one byte at a time, in the link's window the
// panel finds ours in: the last five bytes are a frame when both end bytes are 0xAA. The
// window slides on after a frame too, so a lost byte costs at most the frames it touches.
class FrameFinder {
public:
    struct Found {
        Frame frame;
        // Bytes that left the window without belonging to any frame since the last one.
        std::size_t skipped = 0;
    };

    std::optional<Found> push(std::uint8_t byte);

private:
    FrameWindow<> window_;
    std::size_t skipped_ = 0;  // since the last frame
};

// Acts on one frame from the panel. False, with the commands unchanged, for a letter the
// controller does not know or a payload that is not one the panel sends.
bool applyFrame(Commands& commands, const Frame& frame);

// One line for the protocol monitor, e.g. "VoltageSetpoint 512 (50.0 %)".
std::string describeFrame(const Frame& frame);

// The modulation the drive applies for these commands, given the one it applies now.
// Communication off or no mode: the bridge is off. Voltage mode: the setpoint, 1023 being
// 100 %. Speed and torque modes receive no setpoint from the panel, so they hold the output
// they took over (a bumpless mode change) until another mode or the switch changes it.
double driveModulation(const Commands& commands, double present);

}  // namespace ondalis::sim
