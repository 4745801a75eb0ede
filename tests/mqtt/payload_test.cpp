/*
 * Pins the text that goes out for telemetry, commands, errors, alarms, sequence notes, port state
 * and Home Assistant discovery. A received row passes through readingsOf(), which yields pairs of
 * key and value; LatestReadings keeps the newest value for a key, and the telemetry writers turn a
 * list of readings into JSON or Influx line protocol. sensorKinds() ties these together: it fixes
 * the order of keys, the set of known keys and the number of discovery messages. Values travel as
 * text, so most tests compare whole strings.
 */
#include "payload.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>

#include "rows/feed_lines.h"

namespace ondalis::mqtt {
namespace {

// The time and the five bytes are the same for the rows built here, so the JSON tests below can
// expect 12.402 and "AA 54 00 10 AA" literally. The first argument separates telemetry (true) from
// commands (false).
RecordRow row(bool received, const std::string& kind, const std::string& value,
              const std::string& shown = "", double time = 12.402) {
    return {time, received, {0xAA, 0x54, 0x00, 0x10, 0xAA}, kind, value, shown};
}

TEST(MqttPayload, EachTelemetryKindReadsWithItsUnitInTheKey) {
    struct Case {
        RecordRow row;
        std::vector<std::pair<std::string, std::string>> readings;
    };
    // A CommutationPeriod row gives two readings: the frequency as recorded and the shaft speed as
    // a fifth of it, 130.25 / 5 = 26.05. The comparison includes order, so the frequency comes
    // first here even though sensorKinds() lists the shaft speed before it.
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

// A command's value that is not a number JSON spells goes out as a string, never as a bare
// word JSON would refuse.
TEST(MqttPayload, ACommandsValueIsAJsonNumberOrAString) {
    // Only the spelling decides whether quotes are added. "1e999" is spelled as JSON allows, so it
    // goes out bare although it overflows a double; readingsOf() gives no reading for the same
    // text.
    const struct {
        std::string value;
        std::string json;
    } cases[] = {
        {"24.0109375", "24.0109375"}, {"-0.25", "-0.25"},   {"T", "\"T\""},
        {"nan", "\"nan\""},           {"-inf", "\"-inf\""}, {"Infinity", "\"Infinity\""},
        {"1e999", "1e999"},
    };
    for (const auto& c : cases) {
        const std::string command = commandJson("T", row(false, "VoltageSetpoint", c.value));
        // Matching the end of the string also pins the value as the last key of the object.
        EXPECT_TRUE(command.ends_with(",\"value\":" + c.json + "}")) << command;
    }
}

// A value goes out as the record wrote it, never read into a double and written again; what
// JSON and line protocol cannot carry gives no reading at all.
TEST(MqttPayload, ValuesKeepTheRecordsTextAndOnlyFiniteNumbersGoOut) {
    struct Case {
        const char* kind;
        const char* value;
        std::vector<std::pair<std::string, std::string>> readings;
    };
    // Text that is a JSON number and finite as a double passes unchanged, trailing zeros and
    // exponent style included. ".5" and "007" can be read but are not JSON, so they are rewritten
    // as 0.5 and 7. "1e999" shows that spelling alone is not enough: it overflows and gives
    // nothing. "+1" and "0x10" are dropped, not rewritten.
    const std::vector<Case> cases{
        // The shaft speed is derived: written with the record's nine significant digits, not
        // as 101.72526 / 5 prints in full (20.345052000000003).
        {"CommutationPeriod",
         "101.72526",
         {{"electrical_frequency_hz", "101.72526"}, {"shaft_speed_rev_s", "20.345052"}}},
        {"BatteryVoltage", "20.345052000000003", {{"battery_voltage_v", "20.345052000000003"}}},
        {"BatteryVoltage", "24.0000", {{"battery_voltage_v", "24.0000"}}},
        {"BatteryCurrent", "-1.5e-3", {{"battery_current_a", "-1.5e-3"}}},
        {"BatteryCurrent", "1E+2", {{"battery_current_a", "1E+2"}}},
        // Finite, but not as JSON spells a number: as the record would have written it.
        {"BatteryVoltage", ".5", {{"battery_voltage_v", "0.5"}}},
        {"BatteryVoltage", "007", {{"battery_voltage_v", "7"}}},
        // Not finite, or no number: nothing.
        {"BatteryVoltage", "nan", {}},
        {"BatteryVoltage", "-inf", {}},
        {"BatteryVoltage", "infinity", {}},
        {"BatteryVoltage", "1e999", {}},
        {"CommutationPeriod", "inf", {}},
        {"BatteryVoltage", "+1", {}},
        {"BatteryVoltage", "0x10", {}},
        {"BatteryVoltage", "", {}},
    };
    for (const auto& c : cases) {
        std::vector<std::pair<std::string, std::string>> got;
        for (const auto& r : readingsOf(row(true, c.kind, c.value)))
            got.emplace_back(r.key, r.value);
        EXPECT_EQ(got, c.readings) << c.kind << " " << c.value;
    }
}

// The whole text has to match, so a space on either side or a second dot refuses it. A minus sign
// is allowed, even in "-0", but a plus only inside an exponent. A dot needs digits on both sides,
// an exponent needs at least one digit, and a number of several digits cannot start with 0.
TEST(MqttPayload, JsonNumbersAsJsonSpellsThem) {
    for (const char* yes : {"0", "-0", "12", "-12.5", "0.001", "1e5", "1E+5", "2.5e-3", "24.0000"})
        EXPECT_TRUE(isJsonNumber(yes)) << yes;
    for (const char* no : {"", "-", "+1", ".5", "5.", "01", "1e", "1e+", "nan", "inf", "-inf",
                           "0x1", "1,5", " 1", "1 ", "T", "1.2.3"})
        EXPECT_FALSE(isJsonNumber(no)) << no;
}

// Whatever order the rows bring the kinds in, the keys come in one order: sensorKinds()'.
TEST(MqttPayload, LatestReadingsKeepOneOrderOfKeys) {
    // Positions in this list act as ids below: an arrival order is a list of indexes, and each
    // reading carries its own index as its value.
    const auto& kinds = sensorKinds();
    std::vector<std::string> all;
    for (const auto& k : kinds) all.push_back(k.key);
    // Forward, backward and mixed arrivals, then a partial one: 2, 6, 4 must come out as 2, 4, 6,
    // that is phase_offset_deg, battery_current_a, battery_voltage_v, with no entry for the kinds
    // that never arrived.
    const std::vector<std::vector<std::size_t>> arrivals{
        {0, 1, 2, 3, 4, 5, 6}, {6, 5, 4, 3, 2, 1, 0}, {3, 0, 6, 1, 5, 2, 4}, {2, 6, 4}};
    // The order docs/network.md shows.
    ASSERT_EQ(all, (std::vector<std::string>{"shaft_speed_rev_s", "phase_increment_per_tick_deg",
                                             "phase_offset_deg", "modulation_index_pct",
                                             "battery_current_a", "electrical_frequency_hz",
                                             "battery_voltage_v"}));
    for (const auto& order : arrivals) {
        LatestReadings latest;
        EXPECT_TRUE(latest.empty());
        // set() returns whether anything changed, and the first value for a key counts as a
        // change.
        for (const auto i : order) EXPECT_TRUE(latest.set({all[i], std::to_string(i)}));
        std::vector<std::string> keys;
        for (const auto& r : latest.inOrder()) {
            keys.push_back(r.key);
            // Converting the value back to an index proves that each value stayed with its key
            // when the order was rearranged.
            EXPECT_EQ(r.key, all[std::stoul(r.value)]);
        }
        // Walks the table order and keeps the kinds that arrived, so the expectation does not
        // depend on the order of arrival.
        std::vector<std::string> expected;
        for (std::size_t i = 0; i < all.size(); ++i)
            if (std::find(order.begin(), order.end(), i) != order.end()) expected.push_back(all[i]);
        EXPECT_EQ(keys, expected);
    }
    LatestReadings latest;
    EXPECT_TRUE(latest.set({"battery_voltage_v", "24"}));
    EXPECT_FALSE(latest.set({"battery_voltage_v", "24"}));  // unchanged
    EXPECT_TRUE(latest.set({"battery_voltage_v", "24.5"}));
    // A key that sensorKinds() does not list is turned away and not stored, which is why one
    // reading is left below.
    EXPECT_FALSE(latest.set({"no_such_key", "1"}));
    ASSERT_EQ(latest.inOrder().size(), 1u);
    EXPECT_EQ(latest.inOrder()[0].value, "24.5");
}

TEST(MqttPayload, EveryReadingIsAKnownSensor) {
    for (const char* kind : {"CommutationPeriod", "BatteryVoltage", "BatteryCurrent",
                             "ModulationIndex", "PhaseIncrement", "PhaseOffset"})
        for (const auto& r : readingsOf(row(true, kind, "1"))) {
            // A key missing from this table would have no place in the order of LatestReadings,
            // whose set() refuses unknown keys. A new reading therefore needs an entry here as
            // well.
            const auto& kinds = sensorKinds();
            EXPECT_TRUE(std::any_of(kinds.begin(), kinds.end(), [&](const SensorKind& k) {
                return k.key == r.key;
            })) << r.key;
        }
}

// The stray row has no value either, so a missing value alone does not make a row an error.
TEST(MqttPayload, OnlyAZeroPeriodIsAReportedError) {
    EXPECT_TRUE(isReportedError(
        row(true, "CommutationPeriod", "", "Division par zéro en virgule flottante.")));
    EXPECT_FALSE(isReportedError(row(true, "CommutationPeriod", "130.2", "130.2 Hz")));
    EXPECT_FALSE(isReportedError(row(true, "stray", "", "")));
}

TEST(MqttPayload, CommandsAndErrorsAsJson) {
    // The first argument is copied in as the time, whereas time_s comes from the row. Bytes are
    // written as two upper-case hex digits separated by spaces, and 16 stays unquoted because it
    // is a JSON number.
    EXPECT_EQ(commandJson("2026-12-16T17:54:16.525Z", row(false, "VoltageSetpoint", "16")),
              R"({"time":"2026-12-16T17:54:16.525Z","time_s":12.402,"kind":"VoltageSetpoint",)"
              R"("bytes":"AA 54 00 10 AA","value":16})");
    // The mode is a letter: a string.
    EXPECT_EQ(commandJson("T", row(false, "ModeSelect", "T")),
              R"({"time":"T","time_s":12.402,"kind":"ModeSelect","bytes":"AA 54 00 10 AA",)"
              R"("value":"T"})");
    // A value that is no JSON number is a string, never a bare word.
    EXPECT_EQ(commandJson("T", row(false, "VoltageSetpoint", "nan")),
              R"({"time":"T","time_s":12.402,"kind":"VoltageSetpoint","bytes":"AA 54 00 10 AA",)"
              R"("value":"nan"})");
    // The message is the row's shown text, not its value. Its quotes are escaped, and the accented
    // letter stays as it is.
    EXPECT_EQ(errorJson("T", row(true, "CommutationPeriod", "", "Division \"par\" zéro")),
              R"({"time":"T","time_s":12.402,"kind":"CommutationPeriod","bytes":"AA 54 00 10 AA",)"
              R"("message":"Division \"par\" zéro"})");
}

// One alarm per trip: the same keys in the same order whatever the trip, the value a number
// only when it spells one JSON reads (silence's length is text), never a bare word.
TEST(MqttPayload, AlarmsKeepOneShapeAndQuoteWhatIsNoNumber) {
    // Values are quoted or left bare but never rewritten: ".5" goes out as the string ".5", while
    // readingsOf() would turn the same text into 0.5.
    const struct {
        // Without a time the key stays and holds null, so a subscriber finds the same keys in
        // every alarm. Whole seconds print without a fraction: 3, not 3.0.
        std::optional<double> timeS;
        const char* key;
        const char* value;
        const char* rule;
        std::string json;
    } cases[] = {
        {12.702, "battery_current_a", "31.2011719", "max 30 for 200ms",
         R"({"time":"T","time_s":12.702,"key":"battery_current_a","value":31.2011719,)"
         R"("rule":"max 30 for 200ms"})"},
        {0.5, "battery_voltage_v", "-1.5e-3", "min 18",
         R"({"time":"T","time_s":0.5,"key":"battery_voltage_v","value":-1.5e-3,"rule":"min 18"})"},
        {12.702, "silence", "500ms", "",
         R"({"time":"T","time_s":12.702,"key":"silence","value":"500ms","rule":""})"},
        {3, "silence", "2s", "",
         R"({"time":"T","time_s":3,"key":"silence","value":"2s","rule":""})"},
        // No row gave a time_s (a followed record whose first line is the trip).
        {std::nullopt, "shaft_speed_rev_s", "0", "min 1",
         R"({"time":"T","time_s":null,"key":"shaft_speed_rev_s","value":0,"rule":"min 1"})"},
        // What no panel writes still makes valid JSON.
        {1, "battery_current_a", "nan", "max 30",
         R"({"time":"T","time_s":1,"key":"battery_current_a","value":"nan","rule":"max 30"})"},
        {1, "battery_current_a", ".5", "max \"30\"",
         R"({"time":"T","time_s":1,"key":"battery_current_a","value":".5","rule":"max \"30\""})"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(alarmJson("T", c.timeS, c.key, c.value, c.rule), c.json)
            << c.key << " " << c.value;
}

// One message per sequence note: the same keys in the same order whatever it says, no line for
// the start and the end, the text as written whatever it holds.
TEST(MqttPayload, SequenceNotesKeepOneShape) {
    const struct {
        double timeS;
        // Zero means no line and becomes null. Other numbers are written out digit by digit, as
        // 1000000000 shows, and not in exponent form.
        int line;
        const char* what;
        // The "stopped" case holds a real tab and real quotes. Its expected JSON is a raw string,
        // so there \t and \" are two characters each, as they must appear in the payload.
        const char* text;
        std::string json;
    } cases[] = {
        {0, 0, "start", "step-test.seq",
         R"({"time":"T","time_s":0,"line":null,"what":"start","text":"step-test.seq"})"},
        {1.002, 4, "do", "voltage 50%",
         R"({"time":"T","time_s":1.002,"line":4,"what":"do","text":"voltage 50%"})"},
        {3.004, 6, "pass", "expect shaft_speed_rev_s in 20..30 over 2s: mean 24.9, n 20",
         R"({"time":"T","time_s":3.004,"line":6,"what":"pass",)"
         R"("text":"expect shaft_speed_rev_s in 20..30 over 2s: mean 24.9, n 20"})"},
        {5.5, 12, "fail", "expect step shaft_speed_rev_s rise <= 0.4s: rise 0.49 s",
         R"({"time":"T","time_s":5.5,"line":12,"what":"fail",)"
         R"("text":"expect step shaft_speed_rev_s rise <= 0.4s: rise 0.49 s"})"},
        {9.01, 0, "end", "3 passed, 1 failed",
         R"({"time":"T","time_s":9.01,"line":null,"what":"end","text":"3 passed, 1 failed"})"},
        {3601.25, 0, "stopped", "the operator pressed \"Com_ON_OFF\"\tà l'instant",
         R"({"time":"T","time_s":3601.25,"line":null,"what":"stopped",)"
         R"("text":"the operator pressed \"Com_ON_OFF\"\tà l'instant"})"},
        {7, 1000000000, "do", "",
         R"({"time":"T","time_s":7,"line":1000000000,"what":"do","text":""})"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(sequenceJson("T", c.timeS, c.line, c.what, c.text), c.json) << c.what;
}

TEST(MqttPayload, JsonStringsEscapeWhatJsonMust) {
    EXPECT_EQ(jsonString("a\"b\\c\nd\x01 é"), "\"a\\\"b\\\\c\\nd\\u0001 é\"");
}

TEST(MqttPayload, TimesAreUtcWithMilliseconds) {
    using namespace std::chrono;
    // The count is in milliseconds since 1970, so its last three digits, 123, become the fraction.
    // The epoch below still shows .000, which keeps the text at one width.
    const system_clock::time_point t{milliseconds(1797443644123)};
    EXPECT_EQ(isoUtc(t), "2026-12-16T17:54:04.123Z");
    EXPECT_EQ(isoUtc(system_clock::time_point{}), "1970-01-01T00:00:00.000Z");
}

TEST(MqttPayload, TelemetryAsJsonAndAsInfluxLineProtocol) {
    const std::vector<Reading> readings{{"shaft_speed_rev_s", "26.05"},
                                        {"battery_voltage_v", "24"}};
    // The keys follow the order of the list passed in, after the time, and the values are written
    // without quotes.
    EXPECT_EQ(
        telemetryJson("2026-12-16T17:54:04.123Z", readings),
        R"({"time":"2026-12-16T17:54:04.123Z","shaft_speed_rev_s":26.05,"battery_voltage_v":24})");
    const std::chrono::system_clock::time_point t{std::chrono::milliseconds(1797443644123)};
    // In line protocol a space, comma or equals sign inside a tag value would end it early, so
    // each gets a backslash, which the C++ literal doubles. The timestamp is in nanoseconds:
    // 1797443644123 ms times 1000000. The bare 24 has no i suffix, so Influx reads it as a float
    // and a later 24.5 fits the same field.
    EXPECT_EQ(telemetryInflux("bench 1,a=b", t, readings),
              "ondalis,bench=bench\\ 1\\,a\\=b shaft_speed_rev_s=26.05,battery_voltage_v=24 "
              "1797443644123000000");
}

TEST(MqttPayload, PortIsNameAndPathOrClosed) {
    // An open port is described by a JSON object, but a closed one is the plain word without
    // quotes, so a subscriber has to check for that word before parsing.
    EXPECT_EQ(portPayload("COM1", "/dev/pts/3"), R"({"name":"COM1","path":"/dev/pts/3"})");
    EXPECT_STREQ(kPortClosed, "closed");
}

TEST(MqttPayload, HomeAssistantGetsOneRetainedSensorPerReading) {
    // The dot in "bench-2.a" becomes an underscore in the discovery topic, since Home Assistant
    // accepts only letters, digits, underscores and hyphens there. The state and availability
    // topics keep the bench name unchanged, because they must match the topics really published
    // to.
    const auto configs = haDiscovery("lab", "bench-2.a");
    ASSERT_EQ(configs.size(), sensorKinds().size());
    const auto at = std::find_if(configs.begin(), configs.end(), [](const Message& m) {
        return m.topic == "homeassistant/sensor/ondalis_bench-2_a/battery_voltage_v/config";
    });
    // Stops the test before the iterator is dereferenced if no such topic was found.
    ASSERT_NE(at, configs.end());
    const Message& v = *at;
    // The broker keeps a retained message, so a Home Assistant that connects later still receives
    // the sensor's configuration.
    EXPECT_TRUE(v.retain);
    EXPECT_EQ(v.qos, 1);
    // Looking for fragments leaves the order of the keys free and allows further ones in the
    // payload.
    for (const char* part : {R"("unit_of_measurement":"V")", R"("device_class":"voltage")",
                             R"("state_topic":"lab/bench-2.a/telemetry")",
                             R"("value_template":"{{ value_json.battery_voltage_v }}")",
                             R"("availability_topic":"lab/bench-2.a/status")"})
        EXPECT_NE(v.payload.find(part), std::string::npos) << part;
}

}  // namespace
}  // namespace ondalis::mqtt
