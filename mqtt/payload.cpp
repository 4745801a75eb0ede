#include "payload.h"

#include <cctype>
#include <charconv>
#include <cstdio>
#include <ctime>

namespace ondalis::mqtt {

namespace {

// The BLDC motor has 5 pole pairs: the shaft turns once every 5 electrical periods.
constexpr double kPolePairs = 5.0;

struct KindKey {
    const char* kind;
    const char* key;
};
constexpr KindKey kKindKeys[] = {
    {"PhaseIncrement", "phase_increment_deg"},
    {"PhaseOffset", "phase_offset_deg"},
    {"ModulationIndex", "modulation_index_pct"},
    {"BatteryCurrent", "battery_current_a"},
    {"BatteryVoltage", "battery_voltage_v"},
    {"CommutationPeriod", "electrical_frequency_hz"},
};

bool isNumber(const std::string& text) {
    double v = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
    return !text.empty() && ec == std::errc() && end == text.data() + text.size();
}

std::string number(double v) {
    char buf[32];
    const auto [end, ec] = std::to_chars(buf, buf + sizeof buf, v);
    return std::string(buf, ec == std::errc() ? end : buf);
}

// A value as JSON: numbers as numbers, the mode letter as a string.
std::string jsonValue(const std::string& value) { return isNumber(value) ? value : jsonString(value); }

std::string hexBytes(const RecordRow& row) {
    std::string out;
    char buf[4];
    for (const auto b : row.bytes) {
        std::snprintf(buf, sizeof buf, out.empty() ? "%02X" : " %02X", b);
        out += buf;
    }
    return out;
}

std::string rowFields(const std::string& time, const RecordRow& row) {
    return "{\"time\":" + jsonString(time) + ",\"time_s\":" + number(row.time) +
           ",\"kind\":" + jsonString(row.kind) + ",\"bytes\":" + jsonString(hexBytes(row));
}

}  // namespace

std::string jsonString(const std::string& text) {
    std::string out = "\"";
    for (const unsigned char c : text) {
        switch (c) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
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

std::vector<Reading> readingsOf(const RecordRow& row) {
    if (!row.received || !isNumber(row.value)) return {};
    for (const auto& k : kKindKeys) {
        if (row.kind != k.kind) continue;
        std::vector<Reading> out{{k.key, row.value}};
        if (row.kind == "CommutationPeriod")
            out.push_back({"shaft_speed_rev_s", number(std::stod(row.value) / kPolePairs)});
        return out;
    }
    return {};
}

const std::vector<SensorKind>& sensorKinds() {
    static const std::vector<SensorKind> kinds{
        {"shaft_speed_rev_s", "Shaft speed", "rev/s", ""},
        {"electrical_frequency_hz", "Electrical frequency", "Hz", "frequency"},
        {"battery_voltage_v", "Battery voltage", "V", "voltage"},
        {"battery_current_a", "Battery current", "A", "current"},
        {"modulation_index_pct", "Modulation index", "%", ""},
        {"phase_increment_deg", "Phase increment", "°", ""},
        {"phase_offset_deg", "Phase offset", "°", ""},
    };
    return kinds;
}

std::string isoTime(std::chrono::system_clock::time_point t) {
    using namespace std::chrono;
    const auto ms = duration_cast<milliseconds>(t.time_since_epoch()).count();
    const std::time_t secs = static_cast<std::time_t>(ms >= 0 ? ms / 1000 : (ms - 999) / 1000);
    std::tm tm{};
    gmtime_r(&secs, &tm);
    char buf[64];
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02dT%02d:%02d:%02d.%03dZ", tm.tm_year + 1900,
                  tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec,
                  static_cast<int>(ms - static_cast<long long>(secs) * 1000));
    return buf;
}

bool isReportedError(const RecordRow& row) {
    return row.received && row.kind == "CommutationPeriod" && row.value.empty() &&
           !row.shown.empty();
}

std::string telemetryJson(const std::string& time, const std::vector<Reading>& readings) {
    std::string out = "{\"time\":" + jsonString(time);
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
    for (std::size_t i = 0; i < readings.size(); ++i)
        out += (i == 0 ? " " : ",") + readings[i].key + "=" + readings[i].value;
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

std::string portPayload(const std::string& name, const std::string& path) {
    return "{\"name\":" + jsonString(name) + ",\"path\":" + jsonString(path) + "}";
}

std::vector<Message> haDiscovery(const std::string& prefix, const std::string& bench) {
    const Topics topics(prefix, bench);
    // Discovery object ids allow letters, digits, _ and - only.
    std::string id = "ondalis_";
    for (const char c : bench)
        id += (std::isalnum(static_cast<unsigned char>(c)) || c == '-') ? c : '_';
    std::vector<Message> out;
    for (const auto& k : sensorKinds()) {
        std::string config = "{\"name\":" + jsonString(k.name) +
                             ",\"unique_id\":" + jsonString(id + "_" + k.key) +
                             ",\"state_topic\":" + jsonString(topics.telemetry()) +
                             ",\"value_template\":" +
                             jsonString("{{ value_json." + k.key + " }}") +
                             ",\"unit_of_measurement\":" + jsonString(k.unit) +
                             ",\"state_class\":\"measurement\"";
        if (!k.deviceClass.empty()) config += ",\"device_class\":" + jsonString(k.deviceClass);
        config += ",\"availability_topic\":" + jsonString(topics.status()) +
                  ",\"payload_available\":\"online\",\"payload_not_available\":\"offline\"" +
                  ",\"device\":{\"identifiers\":[" + jsonString(id) +
                  "],\"name\":" + jsonString("Ondalis " + bench) +
                  ",\"model\":\"BLDC motor drive\",\"manufacturer\":\"Ondalis\"}}";
        out.push_back({"homeassistant/sensor/" + id + "/" + k.key + "/config", config, 1, true});
    }
    return out;
}

}  // namespace ondalis::mqtt
