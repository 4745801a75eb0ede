/*
 * Checks the five-byte frames of the serial link in both directions. Frames built for sending are
 * compared byte by byte: 0xAA at each end, a letter second, then a two-byte payload with the high
 * byte first. The other tests cover how payload bytes become numbers, which byte sequences pass as
 * a frame and which letters are known on receipt. The tests share no state.
 */
#include <gtest/gtest.h>

#include "link/frame.h"
#include "telemetry/scales.h"

namespace ondalis {
namespace {

struct OutboundCase {
    const char* what;
    Frame frame;
    Frame expected;
};

// Negative values go out in two's complement: -21845 is 65536 - 21845 = 43691, or 0xAAAB, so the
// payload is 0xAA 0xAB. Likewise 1023 is 0x03FF and goes out as 0x03 0xFF.
TEST(Frame, OutboundFramesCarryExactBytes) {
    const OutboundCase cases[] = {
        // A payload byte equal to the sync byte goes out unchanged.
        {"setpoint 170", voltageSetpointFrame(170), {0xAA, 0x54, 0x00, 0xAA, 0xAA}},
        {"setpoint 1023", voltageSetpointFrame(1023), {0xAA, 0x54, 0x03, 0xFF, 0xAA}},
        {"advance -10 deg", phaseAdvanceFrame(-21845), {0xAA, 0x42, 0xAA, 0xAB, 0xAA}},
        {"advance +10 deg", phaseAdvanceFrame(21845), {0xAA, 0x42, 0x55, 0x55, 0xAA}},
        {"advance -1", phaseAdvanceFrame(-1), {0xAA, 0x42, 0xFF, 0xFF, 0xAA}},
        {"mode voltage", modeSelectFrame(Mode::Voltage), {0xAA, 0x43, 0x54, 0x20, 0xAA}},
        {"mode speed", modeSelectFrame(Mode::Speed), {0xAA, 0x43, 0x56, 0x20, 0xAA}},
        {"mode torque", modeSelectFrame(Mode::Torque), {0xAA, 0x43, 0x43, 0x20, 0xAA}},
        {"mode none", modeSelectFrame(Mode::None), {0xAA, 0x43, 0x50, 0x20, 0xAA}},
        {"comm on", commSwitchFrame(true), {0xAA, 0x50, 0x01, 0x01, 0xAA}},
        {"comm off", commSwitchFrame(false), {0xAA, 0x50, 0x00, 0x00, 0xAA}},
    };
    for (const auto& c : cases) EXPECT_EQ(c.frame, c.expected) << c.what;
}

TEST(Frame, PayloadSignednessFollowsTheBytes) {
    struct Row {
        std::uint8_t high, low;
        std::uint16_t unsignedValue;
        std::int16_t signedValue;
    };
    // Both readings agree up to 0x7FFF; from 0x8000 on the signed one is lower by 65536, as in
    // 43691 - 65536 = -21845.
    const Row rows[] = {
        {0x00, 0x00, 0, 0},         {0xFF, 0xFF, 65535, -1}, {0x80, 0x00, 32768, -32768},
        {0x7F, 0xFF, 32767, 32767}, {0x01, 0xAA, 426, 426},  {0xAA, 0xAB, 43691, -21845},
    };
    for (const auto& r : rows) {
        EXPECT_EQ(unsignedPayload(r.high, r.low), r.unsignedValue);
        EXPECT_EQ(signedPayload(r.high, r.low), r.signedValue);
    }
}

TEST(Frame, OnlyTheEndBytesMakeAFrame) {
    EXPECT_TRUE(isFrame({0xAA, 0x49, 0x03, 0x20, 0xAA}));
    EXPECT_TRUE(isFrame({0xAA, 0xAA, 0xAA, 0xAA, 0xAA}));  // letter 0xAA is ignored later
    EXPECT_FALSE(isFrame({0x00, 0x49, 0x03, 0x20, 0xAA}));
    EXPECT_FALSE(isFrame({0xAA, 0x49, 0x03, 0x20, 0xAB}));
}

TEST(Frame, InboundLettersAreTheSixTelemetryMessages) {
    int known = 0;
    // The counter is an int because an 8-bit one would wrap from 255 to 0 and never end the loop.
    for (int letter = 0; letter < 256; ++letter) {
        if (findKind(Direction::Received, static_cast<std::uint8_t>(letter)) != nullptr) {
            ++known;
            EXPECT_NE(std::string("ABIMPV").find(static_cast<char>(letter)), std::string::npos);
        }
    }
    // Each letter is tried once and must be in the six-letter string, so a count of six proves
    // that none of them is missing.
    EXPECT_EQ(known, 6);
}

}  // namespace
}  // namespace ondalis
