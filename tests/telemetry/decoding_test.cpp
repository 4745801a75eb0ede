/*
 * Feeds telemetry frames through decodeTelemetry and showReading, then checks the texts that reach
 * a recording sink. The helper `show` runs one frame into a sink the test owns, while `decode`
 * wraps it with a fresh sink and wheel diameter and returns the log. Decoding and showing are
 * separate steps: a zero period decodes to a reading without a value, and the exception comes when
 * that reading is shown. The last test therefore looks at the reading directly, with no sink.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "support/recording_sink.h"
#include "telemetry/decoding.h"

namespace ondalis {
namespace {

using test::RecordingSink;

// A frame decoded, then shown on the displays.
void show(std::uint8_t letter, std::uint8_t h, std::uint8_t l, RecordingSink& sink) {
    showReading(makeFrame(letter, h, l), decodeTelemetry(letter, h, l), sink);
}

std::vector<std::string> decode(std::uint8_t letter, std::uint8_t h, std::uint8_t l,
                                double diameter = 10) {
    RecordingSink sink;
    sink.diameter = diameter;
    show(letter, h, l, sink);
    return sink.log;
}

// One frame and the single display text it must give. The comparison is with a one-element log, so
// a second write would fail the row too.
struct TextRow {
    std::uint8_t letter, high, low;
    const char* written;
};

TEST(Decoding, TextFramesGiveExactTexts) {
    const TextRow rows[] = {
        {0x41, 0x00, 0x00, "Inc_Phase=0.00\u00B0"},
        {0x41, 0x40, 0x00, "Inc_Phase=1.88\u00B0"},  // 1.875, half-way
        {0x41, 0xC0, 0x00, "Inc_Phase=5.63\u00B0"},
        {0x41, 0xFF, 0xFF, "Inc_Phase=7.50\u00B0"},
        {0x42, 0xFF, 0xFF, "Offset_angle=-0.0\u00B0"},  // s = -1
        {0x42, 0xFF, 0x92, "Offset_angle=-0.1\u00B0"},  // s = -110
        {0x42, 0x60, 0x00, "Offset_angle=11.3\u00B0"},  // 11.25, half-way
        {0x42, 0x80, 0x00, "Offset_angle=-15.0\u00B0"},
        {0x42, 0x7F, 0xFF, "Offset_angle=15.0\u00B0"},
        {0x42, 0x00, 0x00, "Offset_angle=0.0\u00B0"},
        {0x49, 0x00, 0x04, "Indice_mod=0.3%"},  // 0.25, half-way
        {0x49, 0x06, 0x40, "Indice_mod=100.0%"},
        {0x49, 0xFF, 0xFF, "Indice_mod=4095.9%"},
    };
    for (const TextRow& r : rows)
        EXPECT_EQ(decode(r.letter, r.high, r.low), std::vector<std::string>{r.written})
            << std::hex << int(r.letter) << " " << int(r.high) << " " << int(r.low);
}

// Current is counts * 5 / 1126.4, so 225 counts give 1125 / 1126.4 = 0.998757. Voltage is counts *
// 5 * 10.16 / 1024, so 480 counts give 23.8125. The three frames share one sink, so the log index
// follows the order of the calls.
TEST(Decoding, BatteryFramesGiveMeterValues) {
    RecordingSink sink;
    show(0x4D, 0x00, 0xE1, sink);  // 225 counts
    show(0x56, 0x01, 0xE0, sink);  // 480 counts
    show(0x4D, 0xFF, 0xFF, sink);
    ASSERT_EQ(sink.log.size(), 3u);
    EXPECT_EQ(sink.log[0], "Batt_I=" + RecordingSink::num(static_cast<double>(1125.0L / 1126.4L)));
    EXPECT_NEAR(std::stod(sink.log[0].substr(7)), 0.99875710, 1e-8);
    EXPECT_EQ(sink.log[1], "Batt_V=23.8125");
    EXPECT_NEAR(std::stod(sink.log[2].substr(7)), 290.9046, 1e-4);
}

TEST(Decoding, CommutationPeriodGivesSpeedFrequencyAndRevolutionsInOrder) {
    const auto log = decode(0x50, 0x00, 0x64);  // p = 100, D = 10 cm
    ASSERT_EQ(log.size(), 3u);
    EXPECT_EQ(log[0].rfind("Vitesse=", 0), 0u);
    EXPECT_NEAR(std::stod(log[0].substr(8)), 29.45243, 1e-5);
    EXPECT_EQ(log[1], "Frequence=130.2 Hz");
    EXPECT_EQ(log[2].rfind("Tours_par_S=", 0), 0u);
    EXPECT_NEAR(std::stod(log[2].substr(12)), 26.041666, 1e-6);

    const auto fast = decode(0x50, 0x00, 0x01);
    EXPECT_NEAR(std::stod(fast[0].substr(8)), 2945.243, 1e-3);
    EXPECT_EQ(fast[1], "Frequence=13020.8 Hz");
    EXPECT_NEAR(std::stod(fast[2].substr(12)), 2604.1666, 1e-4);

    EXPECT_EQ(decode(0x50, 0xFF, 0xFF)[1], "Frequence=0.2 Hz");
}

TEST(Decoding, WheelDiameterScalesOnlyTheKmPerHour) {
    const auto d10 = decode(0x50, 0x00, 0x64, 10);
    const auto d20 = decode(0x50, 0x00, 0x64, 20);
    EXPECT_NEAR(std::stod(d20[0].substr(8)), 2 * std::stod(d10[0].substr(8)), 1e-9);
    EXPECT_EQ(d20[1], d10[1]);
    EXPECT_EQ(d20[2], d10[2]);
}

TEST(Decoding, ZeroPeriodRaisesAndLeavesDisplaysAlone) {
    RecordingSink sink;
    try {
        show(0x50, 0x00, 0x00, sink);
        FAIL() << "no error for a zero period";
    } catch (const FloatDivideByZero& e) {
        EXPECT_STREQ(e.what(), "Division par z\u00E9ro en virgule flottante");
    }
    // One period feeds three displays, so an error raised after the first write would leave them
    // showing different frames.
    EXPECT_TRUE(sink.log.empty());
}

TEST(Decoding, OtherLettersChangeNothing) {
    // The counter is an int because a uint8_t would wrap from 255 to 0 and the loop would not end.
    for (int letter = 0; letter < 256; ++letter) {
        if (std::string("ABIMPV").find(static_cast<char>(letter)) != std::string::npos) continue;
        EXPECT_FALSE(decodeTelemetry(static_cast<std::uint8_t>(letter), 0x00, 0x00).kind);
        EXPECT_TRUE(decode(static_cast<std::uint8_t>(letter), 0x00, 0x00).empty()) << letter;
    }
}

// What the record and every listener get: the kind, the value in its unit, the text shown.
TEST(Decoding, AReadingHoldsTheValueInItsUnitAndTheTextShown) {
    const Reading offset = decodeTelemetry(0x42, 0xFF, 0x92);
    ASSERT_TRUE(offset.kind);
    EXPECT_STREQ(offset.kind->name, "PhaseOffset");
    EXPECT_NEAR(double(*offset.value), -0.0503540039, 1e-10);
    EXPECT_EQ(offset.shown, "-0.1\u00B0");
    const Reading zero = decodeTelemetry(0x50, 0x00, 0x00);
    ASSERT_TRUE(zero.kind);
    // The kind is still known when the value is missing, so a listener can tell a zero period from
    // an undecoded letter. The text shown ends in a full stop that the exception's message lacks.
    EXPECT_FALSE(zero.value);
    EXPECT_EQ(zero.shown, "Division par z\u00E9ro en virgule flottante.");
}

}  // namespace
}  // namespace ondalis
