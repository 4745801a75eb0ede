/*
 * Checks the table of kinds that ties a letter and direction to a name, a scale and its texts. A
 * kind's `value` turns the two payload bytes into a number, or into nothing when the payload has
 * no meaning, and `payload` turns a number back into 16 bits. The tests cover lookup, the round
 * trip, clamping, rejected payloads and the texts. The last one compares the quantities derived
 * from a commutation period with those derived from its frequency.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <string>

#include "link/frame.h"
#include "telemetry/scales.h"

namespace ondalis {
namespace {

std::uint8_t highOf(int bits) {
    return static_cast<std::uint8_t>(bits >> 8);
}
std::uint8_t lowOf(int bits) {
    return static_cast<std::uint8_t>(bits & 0xFF);
}

// Lookups are compared by address, so they must return the table's own entry and not an equal one.
// B and P occur in both directions, which is why a letter needs its direction to be found. The two
// strings also pin the table's order and would show a duplicate letter.
TEST(Scales, EachDirectionKnowsItsLettersUnderOneNameEach) {
    std::set<std::string> names;
    std::string received, sent;
    for (const Kind& kind : allKinds()) {
        EXPECT_TRUE(names.insert(kind.name).second) << kind.name;
        EXPECT_EQ(findKind(kind.name), &kind);
        EXPECT_EQ(findKind(kind.direction, kind.letter), &kind);
        (kind.direction == Direction::Received ? received : sent) += char(kind.letter);
    }
    EXPECT_EQ(received, "ABIMPV");
    EXPECT_EQ(sent, "BCPT");
    EXPECT_EQ(findKind("stray"), nullptr);
    EXPECT_EQ(findKind(Direction::Received, 'T'), nullptr);
    EXPECT_EQ(findKind(Direction::Sent, 'A'), nullptr);
}

// Both directions of a row must describe the same scale: the payload a value gives reads back
// as that value, for every payload of every kind. A factor changed on one side only breaks it.
TEST(Scales, EveryPayloadReadsBackThroughItsValue) {
    for (const Kind& kind : allKinds()) {
        int carried = 0;
        for (int bits = 0; bits <= 0xFFFF; ++bits) {
            const auto value = kind.value(highOf(bits), lowOf(bits));
            if (!value) continue;
            // Payloads without a value are skipped, so a kind that rejected all of them would pass
            // unchecked without this count.
            ++carried;
            const int back = kind.payload(*value);
            if (kind.valueIsLetter)  // ModeSelect's low byte is always 0x20
                ASSERT_EQ(back, (bits & 0xFF00) | 0x20) << kind.name << " " << bits;
            else
                ASSERT_EQ(back, bits) << kind.name << " " << bits;
        }
        EXPECT_GT(carried, 0) << kind.name;
    }
}

// PhaseAdvance has 32768 steps for 15 degrees: 10 gives 21845.33, held as 0x5555, and -10 its
// two's complement 0xAAAB. A CommutationPeriod value is a frequency, so the ends swap: 0 or a
// negative one gives the longest period 0xFFFF, and a huge one gives 1, not 0, since a zero period
// has no value. VoltageSetpoint rounds halves to even, 511.5 to 512 but 510.5 to 510, and takes
// NaN as 0.
TEST(Scales, ValuesOutsideThePayloadAreHeldAtItsEnds) {
    struct Row {
        const char* name;
        long double value;
        int bits;
    };
    const Row rows[] = {
        {"PhaseAdvance", 1000, 0x7FFF},    {"PhaseAdvance", -1000, 0x8000},
        {"PhaseAdvance", 10, 0x5555},      {"PhaseAdvance", -10, 0xAAAB},
        {"BatteryVoltage", -3, 0},         {"BatteryVoltage", 1e9, 0xFFFF},
        {"CommutationPeriod", 0, 0xFFFF},  {"CommutationPeriod", 1e9, 1},
        {"CommutationPeriod", -5, 0xFFFF}, {"VoltageSetpoint", NAN, 0},
        {"VoltageSetpoint", 511.5L, 512},  {"VoltageSetpoint", 510.5L, 510},
        {"ModeSelect", 'T', 0x5420},       {"CommSwitch", 1, 0x0101},
        {"CommSwitch", 0, 0x0000},
    };
    for (const Row& r : rows)
        EXPECT_EQ(findKind(r.name)->payload(r.value), r.bits) << r.name << " " << double(r.value);
}

// CommSwitch needs two equal bytes that are 0 or 1: 0x0100 fails on the first rule, 0x0202 on the
// second.
TEST(Scales, PayloadsThePanelNeverSendsCarryNoValue) {
    EXPECT_FALSE(findKind("CommutationPeriod")->value(0, 0));
    EXPECT_FALSE(findKind("CommSwitch")->value(0x01, 0x00));
    EXPECT_FALSE(findKind("CommSwitch")->value(0x02, 0x02));
    EXPECT_FALSE(findKind("ModeSelect")->value(0x05, 0x20));
}

// valueText keeps up to nine significant digits and drops trailing zeros, while shownText gives
// the rounded display form. The sent kinds have no display, so their shown text is empty. A row's
// payload must carry a value, because the optional is dereferenced unchecked.
TEST(Scales, RecordTextsOfEachKind) {
    struct Row {
        const char* name;
        int bits;
        const char* value;
        const char* shown;
    };
    const Row rows[] = {
        {"PhaseIncrement", 0x4000, "1.875", "1.88\u00B0"},
        {"PhaseOffset", 0xFF92, "-0.0503540039", "-0.1\u00B0"},
        {"ModulationIndex", 0x0004, "0.25", "0.3%"},
        {"BatteryCurrent", 0x00E1, "0.998757102", "0.998757102"},
        {"BatteryVoltage", 0x01E0, "23.8125", "23.8125"},
        {"CommutationPeriod", 0x0064, "130.208333", "130.2 Hz"},
        {"PhaseAdvance", 0xAAAB, "-9.99984741", ""},
        {"ModeSelect", 0x5420, "T", ""},
        {"CommSwitch", 0x0101, "1", ""},
        {"VoltageSetpoint", 0x00AA, "170", ""},
    };
    for (const Row& r : rows) {
        const Kind& kind = *findKind(r.name);
        const long double value = *kind.value(highOf(r.bits), lowOf(r.bits));
        EXPECT_EQ(valueText(kind, value), r.value) << r.name;
        EXPECT_EQ(shownText(kind, value), r.shown) << r.name;
    }
}

// A reader of the record has the period's electrical frequency; what it derives from it must
// be what the panel derived from the period itself.
TEST(Scales, PeriodQuantitiesFromTheRecordedFrequencyMatchThePanels) {
    const Kind& period = *findKind("CommutationPeriod");
    ASSERT_EQ(periodQuantities().size(), 3u);
    EXPECT_STREQ(kShaftSpeed.unit, "rev/s");
    // 1 and 65535 are the ends of the usable period range; 0 would carry no value to dereference.
    for (int p : {1, 7, 100, 4321, 65535}) {
        const double hertz = double(*period.value(highOf(p), lowOf(p)));
        for (const PeriodQuantity& q : periodQuantities()) {
            const double panel = double(q.fromPeriod(p, 23.5L));
            // The tolerance is relative because the results shrink as the period grows; a fixed
            // one would be too loose at 65535 or too tight at 1.
            EXPECT_NEAR(q.fromFrequency(hertz, 23.5), panel, panel * 1e-14) << q.name << " " << p;
        }
    }
    // 78125 / 3000 is 26.0417 rev/s, the 130.208 Hz of period 100 divided by 5.
    EXPECT_DOUBLE_EQ(double(kShaftSpeed.fromPeriod(100, 10)), 78125.0 / 3000);
    EXPECT_NEAR(double(kVehicleSpeed.fromPeriod(100, 10)), 29.45243, 1e-5);
}

}  // namespace
}  // namespace ondalis
