/*
 * Turns rows of a record into the texts of MQTT messages, and remembers the latest value of each
 * reading. A received row becomes readings, each a key and a number kept as text; these update the
 * latest values, which then go out together as JSON or line protocol. One fixed list of sensor
 * kinds ties this together: it gives the latest values their slots and order, and Home Assistant
 * its configs. Commands, errors, alarms, sequence notes and the port become single JSON objects,
 * with their free text escaped on the way.
 */
#include "payload.h"

#include "telemetry/scales.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <string_view>

namespace ondalis::mqtt {

namespace {

// Home Assistant's device classes for the units that have one.
std::string deviceClassOf(std::string_view unit) {
    // An empty result means no class, and haDiscovery then leaves the field out.
    if (unit == "V") return "voltage";
    if (unit == "A") return "current";
    if (unit == "Hz") return "frequency";
    return {};
}

// Whatever the locale (QCoreApplication sets the user's, which may write 24,5).
bool parseNumber(const std::string& text, double& v) {
    // from_chars stops at the first character that does not fit, so the test on `end` is what
    // refuses "24.5V". It does accept "inf" and "nan", which is why readingsOf also asks for a
    // finite value.
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
    return !text.empty() && ec == std::errc() && end == text.data() + text.size();
}

// Without a precision, to_chars writes the shortest text that reads back as the same double, so
// 0.1 stays "0.1". That fits well within 32 characters.
std::string number(double v) {
    char buf[32];
    const auto [end, ec] = std::to_chars(buf, buf + sizeof buf, v);
    return std::string(buf, ec == std::errc() ? end : buf);
}

// A value as JSON: numbers as numbers, the mode letter (or anything else) as a string.
std::string jsonValue(const std::string& value) {
    return isJsonNumber(value) ? value : jsonString(value);
}

std::string hexBytes(const RecordRow& row) {
    std::string out;
    char buf[4];
    for (const auto b : row.bytes) {
        // The first byte has no space before it, the others do: 0A and FF become "0A FF". The four
        // characters of `buf` hold a space, two digits and the terminator.
        std::snprintf(buf, sizeof buf, out.empty() ? "%02X" : " %02X", b);
        out += buf;
    }
    return out;
}

// The object is left open on purpose: commandJson and errorJson each add their last field and the
// closing brace.
std::string rowFields(const std::string& time, const RecordRow& row) {
    return "{\"time\":" + jsonString(time) + ",\"time_s\":" + number(row.time) +
           ",\"kind\":" + jsonString(row.kind) + ",\"bytes\":" + jsonString(hexBytes(row));
}

}  // namespace

std::string jsonString(const std::string& text) {
    std::string out = "\"";
    // As unsigned char, the bytes of UTF-8 letters lie above 0x20 and pass through unchanged; as
    // signed they would be negative and be taken for control characters.
    for (const unsigned char c : text) {
        switch (c) {
            case '"':
                out += "\\\"";
                break;
            case '\\':
                out += "\\\\";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\r':
                out += "\\r";
                break;
            case '\t':
                out += "\\t";
                break;
            default:
                if (c < 0x20) {
                    char buf[8];
                    std::snprintf(buf, sizeof buf, "\\u%04x", c);
                    out += buf;
                } else {
                    out += static_cast<char>(c);
                }
        }
    }
    return out + "\"";
}

// Follows the JSON grammar, which is stricter than parseNumber: ".5", "1.", "007" and "inf" are
// all refused. A text accepted here can be put into a payload without quotes.
bool isJsonNumber(std::string_view t) {
    std::size_t i = 0;
    const auto digits = [&] {
        const std::size_t from = i;
        while (i < t.size() && t[i] >= '0' && t[i] <= '9') ++i;
        return i - from;
    };
    if (i < t.size() && t[i] == '-') ++i;
    // A leading zero must be the whole integer part. In "05" only the 0 is taken, the 5 is left
    // over and the final length test fails.
    if (i < t.size() && t[i] == '0')
        ++i;
    else if (i >= t.size() || t[i] < '1' || t[i] > '9' || digits() == 0)
        return false;
    if (i < t.size() && t[i] == '.') {
        ++i;
        if (digits() == 0) return false;
    }
    if (i < t.size() && (t[i] == 'e' || t[i] == 'E')) {
        ++i;
        if (i < t.size() && (t[i] == '+' || t[i] == '-')) ++i;
        if (digits() == 0) return false;
    }
    return i == t.size();
}

// Gives no, one or two readings. Rows that were sent, unknown kinds and values that are no finite
// number give none; a CommutationPeriod gives its own value and the shaft speed worked out from
// it. A value that parses but is not JSON, such as ".5", is written anew from the number.
std::vector<Reading> readingsOf(const RecordRow& row) {
    const Kind* kind = findKind(row.kind);
    double value = 0;
    if (!row.received || !kind || kind->direction != Direction::Received ||
        !parseNumber(row.value, value) || !std::isfinite(value))
        return {};
    // The record's text goes out as it is: reading it into a double and writing that again
    // could add a double's noise (20.345052000000003).
    std::vector<Reading> out{{quantityKey(kind->label, kind->unit),
                              isJsonNumber(row.value) ? row.value : numberText(value)}};
    // The record's value for a period is the electrical frequency; the shaft speed follows
    // from it (the vehicle speed would need the wheel the operator typed in, which no row has).
    if (row.kind == "CommutationPeriod")
        out.push_back({quantityKey(kShaftSpeed.label, kShaftSpeed.unit),
                       numberText(kShaftSpeed.fromFrequency(value, 0.0))});
    return out;
}

// Built on the first call and unchanged afterwards, so the reference stays valid and positions can
// serve as indexes into LatestReadings. Keys come from quantityKey here as in readingsOf; if the
// two differed, set() would drop the reading.
const std::vector<SensorKind>& sensorKinds() {
    static const std::vector<SensorKind> kinds = [] {
        std::vector<SensorKind> out{{quantityKey(kShaftSpeed.label, kShaftSpeed.unit),
                                     kShaftSpeed.label, kShaftSpeed.unit,
                                     deviceClassOf(kShaftSpeed.unit)}};
        for (const Kind& k : allKinds())
            if (k.direction == Direction::Received)
                out.push_back(
                    {quantityKey(k.label, k.unit), k.label, k.unit, deviceClassOf(k.unit)});
        return out;
    }();
    return kinds;
}

// True only when a known reading's text has changed. Text is compared, not numbers, so "24.50"
// after "24.5" counts as a change.
bool LatestReadings::set(const Reading& reading) {
    const auto& kinds = sensorKinds();
    const auto at = std::find_if(kinds.begin(), kinds.end(),
                                 [&](const SensorKind& k) { return k.key == reading.key; });
    if (at == kinds.end()) return false;
    std::string& value = values_[static_cast<std::size_t>(at - kinds.begin())];
    if (value == reading.value) return false;
    // An empty slot means this kind has not been seen yet, so count_ rises once for each kind, on
    // its first value.
    if (value.empty()) ++count_;
    value = reading.value;
    return true;
}

std::vector<Reading> LatestReadings::inOrder() const {
    std::vector<Reading> out;
    const auto& kinds = sensorKinds();
    for (std::size_t i = 0; i < kinds.size(); ++i)
        if (!values_[i].empty()) out.push_back({kinds[i].key, values_[i]});
    return out;
}

// An error arrives as a CommutationPeriod row without a value but with a text to show. readingsOf
// gives nothing for such a row, since an empty value is no number; errorJson sends the text.
bool isReportedError(const RecordRow& row) {
    return row.received && row.kind == "CommutationPeriod" && row.value.empty() &&
           !row.shown.empty();
}

std::string telemetryJson(const std::string& time, const std::vector<Reading>& readings) {
    std::string out = "{\"time\":" + jsonString(time);
    // Values go in without quotes, so each must already be a JSON number, as those from readingsOf
    // are.
    for (const auto& r : readings) out += ",\"" + r.key + "\":" + r.value;
    return out + "}";
}

std::string telemetryInflux(const std::string& bench, std::chrono::system_clock::time_point t,
                            const std::vector<Reading>& readings) {
    // Tag values escape commas, spaces and equals signs with a backslash.
    std::string tag;
    for (const char c : bench) {
        if (c == ',' || c == ' ' || c == '=') tag += '\\';
        tag += c;
    }
    std::string out = "ondalis,bench=" + tag;
    // A space opens the field list and commas separate the rest, as in "KEY=24.5,OTHER=3". Line
    // protocol requires at least one field, so `readings` must not be empty.
    for (std::size_t i = 0; i < readings.size(); ++i)
        out += (i == 0 ? " " : ",") + readings[i].key + "=" + readings[i].value;
    // Nanoseconds since the epoch are line protocol's default unit for times.
    const auto ns =
        std::chrono::duration_cast<std::chrono::nanoseconds>(t.time_since_epoch()).count();
    return out + " " + std::to_string(ns);
}

std::string commandJson(const std::string& time, const RecordRow& row) {
    return rowFields(time, row) + ",\"value\":" + jsonValue(row.value) + "}";
}

std::string errorJson(const std::string& time, const RecordRow& row) {
    return rowFields(time, row) + ",\"message\":" + jsonString(row.shown) + "}";
}

// Without a time in the record, time_s is null rather than 0, which would pass for a real time.
std::string alarmJson(const std::string& time, std::optional<double> timeS, const std::string& key,
                      const std::string& value, const std::string& rule) {
    return "{\"time\":" + jsonString(time) + ",\"time_s\":" + (timeS ? number(*timeS) : "null") +
           ",\"key\":" + jsonString(key) + ",\"value\":" + jsonValue(value) +
           ",\"rule\":" + jsonString(rule) + "}";
}

std::string sequenceJson(const std::string& time, double timeS, int line, const std::string& what,
                         const std::string& text) {
    // Line numbers count from 1; zero or less means the note belongs to no line and is sent as
    // null.
    return "{\"time\":" + jsonString(time) + ",\"time_s\":" + number(timeS) +
           ",\"line\":" + (line > 0 ? std::to_string(line) : "null") +
           ",\"what\":" + jsonString(what) + ",\"text\":" + jsonString(text) + "}";
}

std::string portPayload(const std::string& name, const std::string& path) {
    return "{\"name\":" + jsonString(name) + ",\"path\":" + jsonString(path) + "}";
}

std::vector<Message> haDiscovery(const std::string& prefix, const std::string& bench) {
    const Topics topics(prefix, bench);
    // Discovery object ids allow letters, digits, _ and - only.
    std::string id = "ondalis_";
    // Each other byte becomes an underscore, so "lab 1.a" gives ondalis_lab_1_a. The device's
    // displayed name below keeps the bench name as it is.
    for (const char c : bench)
        id += (std::isalnum(static_cast<unsigned char>(c)) || c == '-') ? c : '_';
    std::vector<Message> out;
    for (const auto& k : sensorKinds()) {
        // All sensors share the one telemetry topic, and each template picks its own key from the
        // JSON object there.
        std::string config =
            "{\"name\":" + jsonString(k.name) + ",\"unique_id\":" + jsonString(id + "_" + k.key) +
            ",\"state_topic\":" + jsonString(topics.telemetry()) +
            ",\"value_template\":" + jsonString("{{ value_json." + k.key + " }}") +
            ",\"unit_of_measurement\":" + jsonString(k.unit) + ",\"state_class\":\"measurement\"";
        if (!k.deviceClass.empty()) config += ",\"device_class\":" + jsonString(k.deviceClass);
        // "online" and "offline" must match the status and will payloads set in main, or Home
        // Assistant would misjudge whether the bench is there.
        config += ",\"availability_topic\":" + jsonString(topics.status()) +
                  ",\"payload_available\":\"online\",\"payload_not_available\":\"offline\"" +
                  ",\"device\":{\"identifiers\":[" + jsonString(id) +
                  "],\"name\":" + jsonString("Ondalis " + bench) +
                  ",\"model\":\"BLDC motor drive\",\"manufacturer\":\"Ondalis\"}}";
        // QoS 1 and retained, so a Home Assistant that starts after the bridge still receives the
        // configs.
        out.push_back({"homeassistant/sensor/" + id + "/" + k.key + "/config", config, 1, true});
    }
    return out;
}

}  // namespace ondalis::mqtt
