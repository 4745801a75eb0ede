/*
 * Checks how simulated motor readings become telemetry frames, first one reading at a time and
 * then as a stream with line faults. The encoding tests compare exact bytes, then pass each frame
 * through the panel's own decoder and compare what it would show. The stream tests call
 * TelemetryStream::next repeatedly; a stream keeps its place in the round of six kinds between
 * calls, so each test or table row makes its own. Cutting bytes into frames by position suits only
 * fault-free framing; tests that drop or add bytes count them or search for whole frames instead.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <numbers>
#include <string>
#include <vector>

#include "sim/telemetry.h"
#include "support/recording_sink.h"
#include "telemetry/decoding.h"
#include "telemetry/scales.h"

namespace ondalis::sim {
namespace {

using Bytes = std::vector<std::uint8_t>;

// 50 rev/s at full modulation, 2 A from a slightly sagging battery, advance of -10°.
const Telemetry kRunning{50.0, 1.0, 2.0, 23.5, -21845};

// Without line faults each call yields one five-byte frame, so 12 calls give 60 bytes. The stream
// is taken by reference because its place in the round must carry over from call to call.
Bytes run(TelemetryStream& stream, int calls, const Telemetry& t = kRunning) {
    Bytes out;
    for (int i = 0; i < calls; ++i) {
        const Bytes b = stream.next(t);
        out.insert(out.end(), b.begin(), b.end());
    }
    return out;
}

// Cuts at every fifth byte without looking for frame marks, so one lost or added byte would shift
// all later frames. An incomplete group at the end is left out.
std::vector<Frame> framesOf(const Bytes& bytes) {
    std::vector<Frame> frames;
    for (std::size_t i = 0; i + 5 <= bytes.size(); i += 5) {
        Frame f;
        std::copy_n(bytes.begin() + static_cast<long>(i), 5, f.begin());
        frames.push_back(f);
    }
    return frames;
}

std::vector<int> periodPayloads(const Bytes& bytes) {
    std::vector<int> periods;
    for (const auto& f : framesOf(bytes))
        if (f[1] == 'P') periods.push_back(unsignedPayload(f[2], f[3]));
    return periods;
}

TEST(SimTelemetry, KnownStatesEncodeToExactBytes) {
    struct Row {
        const char* what;
        Inbound kind;
        Telemetry t;
        Frame expected;
    };
    // The rows cover scaling, limits and signs. 0.03 rev/s would need 78125 / 0.9 = 86805 counts
    // and stays at 0xFFFF; 5000 rev/s would be 0.52 of a count and gives 1, not 0. The battery row
    // is 23.8125 × 1024 / 50.8 = 480, or 0x01E0. An offset of -21845 is 0xAAAB in two's
    // complement, so a payload byte may equal the 0xAA at both ends of the frame.
    const Row rows[] = {
        // 78125 / (30 × 100) rev/s is a period of exactly 100 counts.
        {"period 100", Inbound::CommutationPeriod, {78125.0 / 3000}, {0xAA, 'P', 0x00, 0x64, 0xAA}},
        {"standstill", Inbound::CommutationPeriod, {0.0}, {0xAA, 'P', 0xFF, 0xFF, 0xAA}},
        {"slower than the counter",
         Inbound::CommutationPeriod,
         {0.03},
         {0xAA, 'P', 0xFF, 0xFF, 0xAA}},
        {"faster than one count",
         Inbound::CommutationPeriod,
         {5000.0},
         {0xAA, 'P', 0x00, 0x01, 0xAA}},
        {"battery 23.8125 V",
         Inbound::BatteryVoltage,
         {0, 0, 0, 23.8125},
         {0xAA, 'V', 0x01, 0xE0, 0xAA}},
        {"battery 0.998757 A",
         Inbound::BatteryCurrent,
         {0, 0, 0.99875710},
         {0xAA, 'M', 0x00, 0xE1, 0xAA}},
        {"no current", Inbound::BatteryCurrent, {0, 0, 0.0}, {0xAA, 'M', 0x00, 0x00, 0xAA}},
        {"modulation 100 %", Inbound::ModulationIndex, {0, 1.0}, {0xAA, 'I', 0x06, 0x40, 0xAA}},
        {"modulation 50 %", Inbound::ModulationIndex, {0, 0.5}, {0xAA, 'I', 0x03, 0x20, 0xAA}},
        {"offset -10 deg",
         Inbound::PhaseOffset,
         {0, 0, 0, 0, -21845},
         {0xAA, 'B', 0xAA, 0xAB, 0xAA}},
        {"offset +10 deg",
         Inbound::PhaseOffset,
         {0, 0, 0, 0, 21845},
         {0xAA, 'B', 0x55, 0x55, 0xAA}},
        // 250 Hz electrical × 3145728 counts per turn / 78125 ticks per second = 10066.3.
        {"increment at 50 rev/s", Inbound::PhaseIncrement, {50.0}, {0xAA, 'A', 0x27, 0x52, 0xAA}},
        {"increment at rest", Inbound::PhaseIncrement, {0.0}, {0xAA, 'A', 0x00, 0x00, 0xAA}},
    };
    for (const auto& r : rows) EXPECT_EQ(encodeTelemetry(r.kind, r.t), r.expected) << r.what;
}

// The number a control was given, from the sink's "Control=value" entries.
double written(const std::vector<std::string>& log, const std::string& control) {
    // The "=" belongs to the match, so a control whose name merely starts the same is passed over.
    // The first match wins.
    for (const std::string& entry : log)
        if (entry.rfind(control + "=", 0) == 0) return std::stod(entry.substr(control.size() + 1));
    // ADD_FAILURE does not end the test; the NAN then fails the caller's EXPECT_NEAR too, as it is
    // near nothing.
    ADD_FAILURE() << control << " not written";
    return NAN;
}

// What the simulator means is what the panel shows: every kind it sends, encoded by the
// simulator and decoded by the panel, gives back the reading within half a count (and the
// rounding of the text the panel shows).
TEST(SimTelemetry, ThePanelReadsBackEveryKindAsTheSimulatorMeantIt) {
    // The offsets include both ends of the signed 16-bit range, -32768 and 32767.
    const Telemetry states[] = {
        kRunning,
        {1.5, 0.25, 40.0, 36.0, 12345},
        {120.0, 0.999, 0.05, 12.2, -32768},
        {7.0, 0.0, 140.0, 48.0, 32767},
    };
    const double wheelCm = 50;
    for (const Telemetry& t : states) {
        // A period is a whole number of counts: its rounding is up to half a count in p.
        const double p = 78125 / (30 * t.shaftRevPerSecond);
        // The panel divides by the rounded count, which is at least floor(p), so the relative
        // error is at most 0.5 / floor(p). At 50 rev/s p is 52.08, which allows 0.5 / 52, just
        // under 1 %. The 1e-12 covers floating-point rounding.
        const double periodShare = 0.5 / std::floor(p) + 1e-12;
        struct Expect {
            const char* control;
            double value, tolerance;
        };
        // The tolerances are half a count in the control's unit, plus half the last shown digit
        // where the text is coarser. One period frame feeds three controls, hence a list.
        auto expected = [&](Inbound kind) -> std::vector<Expect> {
            switch (kind) {
                case Inbound::PhaseIncrement:
                    // Degrees per tick of the 78125 Hz clock, with five electrical turns to one of
                    // the shaft: 1.152 at 50 rev/s.
                    return {{"Inc_Phase", 360 * 5 * t.shaftRevPerSecond / 78125,
                             0.5 * 360 / 3145728 + 0.005}};
                case Inbound::PhaseOffset:
                    // Here 786432 counts make a full turn, a quarter of the increment's 3145728,
                    // so 21845 counts are 10°.
                    return {{"Offset_angle", t.phaseOffset * 360.0 / 786432, 0.05}};
                case Inbound::ModulationIndex:
                    return {{"Indice_mod", t.modulation * 100, 0.5 / 16 + 0.05}};
                case Inbound::BatteryCurrent:
                    return {{"Batt_I", t.batteryCurrent, 0.5 * 5 / 1126.4}};
                case Inbound::BatteryVoltage:
                    return {{"Batt_V", t.batteryVoltage, 0.5 * 5 * 10.16 / 1024}};
                case Inbound::CommutationPeriod: {
                    const double revs = t.shaftRevPerSecond;
                    const double kmh = wheelCm / 100 * std::numbers::pi * revs * 3.6;
                    return {{"Tours_par_S", revs, revs * periodShare},
                            {"Frequence", 5 * revs, 5 * revs * periodShare + 0.05},
                            {"Vitesse", kmh, kmh * periodShare}};
                }
            }
            // A kind added to kTelemetryOrder needs a case above: an empty list leaves the loop
            // below nothing to check.
            return {};
        };
        for (Inbound kind : kTelemetryOrder) {
            const Frame frame = encodeTelemetry(kind, t);
            // A fresh sink for each frame keeps entries of earlier kinds and states out of the
            // lookup.
            test::RecordingSink sink;
            sink.diameter = wheelCm;
            showReading(frame, decodeTelemetry(frame[1], frame[2], frame[3]), sink);
            for (const Expect& e : expected(kind))
                EXPECT_NEAR(written(sink.log, e.control), e.value, e.tolerance)
                    << e.control << " at " << t.shaftRevPerSecond << " rev/s";
        }
    }
}

TEST(SimTelemetry, IncrementAndPeriodDescribeTheSameSpeed) {
    // One commutation step is 60° electrical, 524288 increment counts.
    for (double revPerSecond : {1.0, 10.0, 50.0, 100.0}) {
        // Counts per tick times ticks per commutation step give counts per step. At 50 rev/s that
        // is 10066 × 52 = 523432, 0.998 of 524288; the 1 % leaves room for rounding both factors.
        const double product =
            double(phaseIncrementCounts(revPerSecond)) * commutationPeriodCounts(revPerSecond);
        EXPECT_NEAR(product / 524288, 1.0, 0.01) << revPerSecond << " rev/s";
    }
}

TEST(SimTelemetry, StreamCyclesThroughTheSixKindsAsWholeFrames) {
    TelemetryStream stream;
    const Bytes bytes = run(stream, 12);
    // Fatal on failure, because the iterator ranges below need two full rounds of six letters.
    ASSERT_EQ(bytes.size(), 60u);
    std::vector<std::uint8_t> letters;
    for (const auto& f : framesOf(bytes)) {
        EXPECT_TRUE(isFrame(f));
        EXPECT_NE(findKind(Direction::Received, f[1]), nullptr);
        letters.push_back(f[1]);
    }
    std::vector<std::uint8_t> firstRound(letters.begin(), letters.begin() + 6);
    // Sorted, so the order within a round is left open; the last check only wants the second round
    // to repeat it.
    std::sort(firstRound.begin(), firstRound.end());
    EXPECT_EQ(firstRound, (std::vector<std::uint8_t>{'A', 'B', 'I', 'M', 'P', 'V'}));
    EXPECT_TRUE(std::equal(letters.begin(), letters.begin() + 6, letters.begin() + 6));
}

TEST(SimTelemetry, ZeroPeriodOnlyWhenAskedFor) {
    struct Row {
        // Counts period frames, not all frames: 3 turns the third and sixth into zero, 0 turns
        // none.
        unsigned every;
        std::vector<int> expected;
    };
    const Row rows[] = {
        {0, {0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF}},
        {3, {0xFFFF, 0xFFFF, 0, 0xFFFF, 0xFFFF, 0}},
        {1, {0, 0, 0, 0, 0, 0}},
    };
    const Telemetry standstill{0.0, 0.0, 0.0, 24.0, 0};
    for (const auto& r : rows) {
        Faults faults;
        faults.zeroPeriodEvery = r.every;
        TelemetryStream stream(faults);
        // 36 calls are six rounds, hence six period frames. At standstill the true payload is
        // 0xFFFF, so a 0 can come only from the fault.
        EXPECT_EQ(periodPayloads(run(stream, 36, standstill)), r.expected) << "every " << r.every;
    }
}

TEST(SimTelemetry, LineFaultsDropAndAddBytes) {
    struct Row {
        const char* what;
        Faults faults;
        std::size_t expectedSize;  // of 60 frames, 300 clean bytes
    };
    const Row rows[] = {
        {"drop every 7th", {.dropEvery = 7}, 300 - 300 / 7},
        {"extra every 10th", {.extraEvery = 10}, 330},
        {"drop every byte", {.dropEvery = 1}, 0},
    };
    // Only sizes are compared: 300 / 7 drops 42 bytes and leaves 258, while one extra per ten adds
    // 30.
    for (const auto& r : rows) {
        TelemetryStream stream(r.faults);
        EXPECT_EQ(run(stream, 60).size(), r.expectedSize) << r.what;
    }
}

TEST(SimTelemetry, GarbageAndBurstsLeaveTheFramesIntact) {
    TelemetryStream clean;
    const auto reference = framesOf(run(clean, 300));
    struct Row {
        const char* what;
        Faults faults;
    };
    const Row rows[] = {{"garbage", {.garbage = true}}, {"burst of 8", {.burst = 8}}};
    for (const auto& r : rows) {
        TelemetryStream stream(r.faults);
        Bytes bytes;
        bool sawBurst = false;
        for (int i = 0; i < 300; ++i) {
            const Bytes b = stream.next(kRunning);
            // A burst hands over eight frames in one call, 40 bytes; the garbage row must never
            // return that size.
            sawBurst |= b.size() == 40;
            bytes.insert(bytes.end(), b.begin(), b.end());
        }
        // 300 calls give 1500 bytes when clean, so more proves that the fault acted.
        EXPECT_GT(bytes.size(), 1500u) << r.what;
        EXPECT_EQ(sawBurst, r.faults.burst == 8) << r.what;
        // Every clean frame appears whole, in order, among the extra bytes.
        auto at = bytes.begin();
        // Each search resumes behind the previous match, so the frames must come in order and
        // share no bytes. The assertion has to precede the step of five, which would otherwise run
        // past the end.
        for (const auto& f : reference) {
            at = std::search(at, bytes.end(), f.begin(), f.end());
            ASSERT_NE(at, bytes.end()) << r.what;
            at += 5;
        }
    }
}

TEST(SimTelemetry, SeedDecidesTheRandomFaults) {
    // Each sample starts a new stream, so equal seeds must repeat the same bytes from the first
    // call.
    auto sample = [](std::uint32_t seed) {
        TelemetryStream stream({.garbage = true, .seed = seed});
        return run(stream, 200);
    };
    EXPECT_EQ(sample(7), sample(7));
    EXPECT_NE(sample(7), sample(8));
}

}  // namespace
}  // namespace ondalis::sim
