#include "payload.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "rows/feed_lines.h"

namespace ondalis::mqtt {
namespace {

RecordRow row(bool received, const std::string& kind, const std::string& value,
              const std::string& shown = "", double time = 12.402) {
    return {time, received, {0xAA, 0x54, 0x00, 0x10, 0xAA}, kind, value, shown};
}

TEST(MqttPayload, EachTelemetryKindReadsWithItsUnitInTheKey) {
    struct Case {
        RecordRow row;
        std::vector<std::pair<std::string, std::string>> readings;
    };
    const std::vector<Case> cases{
        {row(true, "CommutationPeriod", "130.25"),
         {{"electrical_frequency_hz", "130.25"}, {"shaft_speed_rev_s", "26.05"}}},
        {row(true, "BatteryVoltage", "24.0109375"), {{"battery_voltage_v", "24.0109375"}}},
        {row(true, "BatteryCurrent", "-1.5"), {{"battery_current_a", "-1.5"}}},
        {row(true, "ModulationIndex", "50"), {{"modulation_index_pct", "50"}}},
        {row(true, "PhaseIncrement", "0.5"), {{"phase_increment_per_tick_deg", "0.5"}}},
        {row(true, "PhaseOffset", "5"), {{"phase_offset_deg", "5"}}},
        // A zero period, a stray byte, a command: no reading.
        {row(true, "CommutationPeriod", "", "Division par zéro en virgule flottante."), {}},
        {row(true, "stray", ""), {}},
        {row(false, "VoltageSetpoint", "16"), {}},
    };
    for (const auto& c : cases) {
        std::vector<std::pair<std::string, std::string>> got;
        for (const auto& r : readingsOf(c.row)) got.emplace_back(r.key, r.value);
        EXPECT_EQ(got, c.readings) << c.row.kind << " " << c.row.value;
    }
}

TEST(MqttPayload, EveryReadingIsAKnownSensor) {
    for (const char* kind : {"CommutationPeriod", "BatteryVoltage", "BatteryCurrent",
                             "ModulationIndex", "PhaseIncrement", "PhaseOffset"})
        for (const auto& r : readingsOf(row(true, kind, "1"))) {
            const auto& kinds = sensorKinds();
            EXPECT_TRUE(std::any_of(kinds.begin(), kinds.end(), [&](const SensorKind& k) {
                return k.key == r.key;
            })) << r.key;
        }
}

TEST(MqttPayload, OnlyAZeroPeriodIsAReportedError) {
    EXPECT_TRUE(isReportedError(
        row(true, "CommutationPeriod", "", "Division par zéro en virgule flottante.")));
    EXPECT_FALSE(isReportedError(row(true, "CommutationPeriod", "130.2", "130.2 Hz")));
    EXPECT_FALSE(isReportedError(row(true, "stray", "", "")));
}

TEST(MqttPayload, CommandsAndErrorsAsJson) {
    EXPECT_EQ(commandJson("2026-12-16T17:54:16.525Z", row(false, "VoltageSetpoint", "16")),
              R"({"time":"2026-12-16T17:54:16.525Z","time_s":12.402,"kind":"VoltageSetpoint",)"
              R"("bytes":"AA 54 00 10 AA","value":16})");
    // The mode is a letter: a string.
    EXPECT_EQ(commandJson("T", row(false, "ModeSelect", "T")),
              R"({"time":"T","time_s":12.402,"kind":"ModeSelect","bytes":"AA 54 00 10 AA",)"
              R"("value":"T"})");
    EXPECT_EQ(errorJson("T", row(true, "CommutationPeriod", "", "Division \"par\" zéro")),
              R"({"time":"T","time_s":12.402,"kind":"CommutationPeriod","bytes":"AA 54 00 10 AA",)"
              R"("message":"Division \"par\" zéro"})");
}

TEST(MqttPayload, JsonStringsEscapeWhatJsonMust) {
    EXPECT_EQ(jsonString("a\"b\\c\nd\x01 é"), "\"a\\\"b\\\\c\\nd\\u0001 é\"");
}

TEST(MqttPayload, TimesAreUtcWithMilliseconds) {
    using namespace std::chrono;
    const system_clock::time_point t{milliseconds(1797443644123)};
    EXPECT_EQ(isoUtc(t), "2026-12-16T17:54:04.123Z");
    EXPECT_EQ(isoUtc(system_clock::time_point{}), "1970-01-01T00:00:00.000Z");
}

TEST(MqttPayload, TelemetryAsJsonAndAsInfluxLineProtocol) {
    const std::vector<Reading> readings{{"shaft_speed_rev_s", "26.05"},
                                        {"battery_voltage_v", "24"}};
    EXPECT_EQ(
        telemetryJson("2026-12-16T17:54:04.123Z", readings),
        R"({"time":"2026-12-16T17:54:04.123Z","shaft_speed_rev_s":26.05,"battery_voltage_v":24})");
    const std::chrono::system_clock::time_point t{std::chrono::milliseconds(1797443644123)};
    EXPECT_EQ(telemetryInflux("bench 1,a=b", t, readings),
              "ondalis,bench=bench\\ 1\\,a\\=b shaft_speed_rev_s=26.05,battery_voltage_v=24 "
              "1797443644123000000");
}

TEST(MqttPayload, PortIsNameAndPathOrClosed) {
    EXPECT_EQ(portPayload("COM1", "/dev/pts/3"), R"({"name":"COM1","path":"/dev/pts/3"})");
    EXPECT_STREQ(kPortClosed, "closed");
}

TEST(MqttPayload, HomeAssistantGetsOneRetainedSensorPerReading) {
    const auto configs = haDiscovery("lab", "bench-2.a");
    ASSERT_EQ(configs.size(), sensorKinds().size());
    const auto at = std::find_if(configs.begin(), configs.end(), [](const Message& m) {
        return m.topic == "homeassistant/sensor/ondalis_bench-2_a/battery_voltage_v/config";
    });
    ASSERT_NE(at, configs.end());
    const Message& v = *at;
    EXPECT_TRUE(v.retain);
    EXPECT_EQ(v.qos, 1);
    for (const char* part : {R"("unit_of_measurement":"V")", R"("device_class":"voltage")",
                             R"("state_topic":"lab/bench-2.a/telemetry")",
                             R"("value_template":"{{ value_json.battery_voltage_v }}")",
                             R"("availability_topic":"lab/bench-2.a/status")"})
        EXPECT_NE(v.payload.find(part), std::string::npos) << part;
}

}  // namespace
}  // namespace ondalis::mqtt
