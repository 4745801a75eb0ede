/*
 * Keeps the controller's side of the protocol: FrameFinder cuts the byte stream into frames,
 * applyFrame turns a frame into changes of Commands, and driveModulation derives the bridge's
 * output from them. describeFrame words the same frame for the monitor without touching the
 * commands, and shares the payload checks with applyFrame, so both agree on what is ignored.
 */
#include "sim/controller.h"

#include <algorithm>
#include <cstdio>
#include <utility>

#include "telemetry/scales.h"

namespace ondalis::sim {

namespace {

// The modes the controller knows, as its protocol monitor names them.
constexpr LetterName<Mode> kModeNames[] = {
    {Mode::Voltage, "voltage"},
    {Mode::Speed, "speed"},
    {Mode::Torque, "torque"},
    {Mode::None, "none"},
};

std::optional<Mode> modeFromByte(std::uint8_t b) {
    if (const auto* mode = findLetter(kModeNames, b)) return mode->letter;
    return std::nullopt;
}

std::optional<bool> commFromBytes(std::uint8_t high, std::uint8_t low) {
    if (high == 0x01 && low == 0x01) return true;
    if (high == 0x00 && low == 0x00) return false;
    return std::nullopt;
}

// Text beyond 127 characters is cut off.
std::string format(const char* fmt, auto... args) {
    char buf[128];
    std::snprintf(buf, sizeof buf, fmt, args...);
    return buf;
}

}  // namespace

std::optional<FrameFinder::Found> FrameFinder::push(std::uint8_t byte) {
    if (window_.slide(byte)) ++skipped_;
    if (!window_.holdsFrame()) return std::nullopt;
    window_.takeFrame();
    // Hands over the count and restarts it at zero, so each frame reports the bytes skipped since
    // the one before.
    return Found{window_.bytes(), std::exchange(skipped_, 0)};
}

bool applyFrame(Commands& commands, const Frame& frame) {
    const std::uint8_t high = frame[2], low = frame[3];
    switch (static_cast<Outbound>(frame[1])) {
        case Outbound::PhaseAdvance:
            commands.advance = signedPayload(high, low);
            return true;
        case Outbound::ModeSelect: {
            const auto mode = modeFromByte(high);
            // Both bytes are checked before anything is written, so a refused frame leaves the
            // mode as it was. The setpoint is kept across a mode change: choosing voltage mode
            // applies the last one stored.
            if (!mode || low != 0x20) return false;
            commands.mode = *mode;
            return true;
        }
        case Outbound::CommSwitch: {
            const auto on = commFromBytes(high, low);
            if (!on) return false;
            commands.commOn = *on;
            // The panel drops back to no mode with its slides at zero when it switches off;
            // following it means switching on again never restarts the motor unasked.
            if (!*on) {
                commands.mode = Mode::None;
                commands.setpoint = 0;
            }
            return true;
        }
        case Outbound::VoltageSetpoint:
            // Stored whatever the mode or the switch; driveModulation uses it only in voltage mode
            // with communication on.
            commands.setpoint = unsignedPayload(high, low);
            return true;
    }
    // Reached by a letter that matches no case.
    return false;
}

std::string describeFrame(const Frame& frame) {
    const std::uint8_t letter = frame[1], high = frame[2], low = frame[3];
    switch (static_cast<Outbound>(letter)) {
        case Outbound::PhaseAdvance: {
            const auto degrees = findKind(Direction::Sent, letter)->value(high, low);
            return format("PhaseAdvance %d (%.2f deg)", signedPayload(high, low),
                          static_cast<double>(*degrees));
        }
        case Outbound::ModeSelect:
            if (const auto* mode = findLetter(kModeNames, high); mode && low == 0x20)
                return format("ModeSelect %s", mode->name);
            return format("ModeSelect broken payload 0x%02X 0x%02X, ignored", high, low);
        case Outbound::CommSwitch:
            if (const auto on = commFromBytes(high, low))
                return *on ? "CommSwitch on" : "CommSwitch off";
            return format("CommSwitch broken payload 0x%02X 0x%02X, ignored", high, low);
        case Outbound::VoltageSetpoint: {
            const unsigned counts = unsignedPayload(high, low);
            return format("VoltageSetpoint %u (%.1f %%)", counts, counts * 100.0 / 1023);
        }
    }
    return format("unknown letter 0x%02X, payload 0x%02X 0x%02X, ignored", letter, high, low);
}

double driveModulation(const Commands& commands, double present) {
    if (!commands.commOn) return 0.0;
    switch (commands.mode) {
        case Mode::Voltage:
            // The setpoint can be any 16-bit count, so it is capped first: 512 gives about 0.5,
            // 2000 gives 1.
            return std::min<double>(commands.setpoint, 1023) / 1023;
        case Mode::Speed:
        case Mode::Torque:
            // Returning the present output holds it; a drive that was at 0 therefore stays at 0 in
            // these modes.
            return present;
        case Mode::None:
            return 0.0;
    }
    return 0.0;
}

}  // namespace ondalis::sim
