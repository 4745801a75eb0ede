#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "out_queue.h"
#include "rows/recorder.h"

namespace ondalis::mqtt {

// One reading as it goes out: its key carries the unit (`battery_voltage_v`), its value is
// the number's text as the record writes it (`20.345052`), never read and written again.
struct Reading {
    std::string key;
    std::string value;
};

// What a received row reads as: a telemetry row gives one reading or more (a period is the
// electrical frequency and the shaft speed, written with the record's nine significant
// digits), anything else none. A value that is not a finite number gives none; one spelled
// otherwise than JSON has it (`.5`) is written as the record would have.
std::vector<Reading> readingsOf(const RecordRow& row);

// True for a number as JSON writes one (`-12`, `0.5`, `1e+10`); not `nan`, `inf`, `.5`, `+1`.
bool isJsonNumber(std::string_view text);

// A reading kind as a Home Assistant sensor shows it.
struct SensorKind {
    std::string key;
    std::string name;         // "Battery voltage"
    std::string unit;         // "V"
    std::string deviceClass;  // "voltage", or empty
};
const std::vector<SensorKind>& sensorKinds();

// The latest reading of every kind seen so far, in the order of sensorKinds() whatever order
// they came in: every telemetry message lists its keys in the same order.
class LatestReadings {
public:
    // False when it holds that value already (or the key is no sensor's).
    bool set(const Reading& reading);
    std::vector<Reading> inOrder() const;
    bool empty() const { return count_ == 0; }

private:
    std::vector<std::string> values_ = std::vector<std::string>(sensorKinds().size());
    std::size_t count_ = 0;
};

// A zero period: the row the panel reported as an error.
bool isReportedError(const RecordRow& row);

std::string telemetryJson(const std::string& time, const std::vector<Reading>& readings);
// InfluxDB line protocol: one line, measurement `ondalis`, the bench as a tag.
std::string telemetryInflux(const std::string& bench, std::chrono::system_clock::time_point t,
                            const std::vector<Reading>& readings);
std::string commandJson(const std::string& time, const RecordRow& row);
std::string errorJson(const std::string& time, const RecordRow& row);
// A protective limit that acted, as a `# trip` line tells it: `time_s` as the rows count it
// (null when no row gave one), the reading's key (or `silence`), the value as the line has it
// (a JSON number when it spells one, else a string: silence's length, `500ms`), and the bound
// crossed (empty for silence). Always these keys, in this order.
std::string alarmJson(const std::string& time, std::optional<double> timeS, const std::string& key,
                      const std::string& value, const std::string& rule);
// A test sequence's note, as a `# sequence` line tells it: `time_s` as the rows count it, the
// instruction's line in its file (null for the start and the end, which belong to no line),
// what it is (start, do, pass, fail, end, stopped) and its text (the file, the instruction,
// the verdict's figures, the count, or why it stopped). Always these keys, in this order.
std::string sequenceJson(const std::string& time, double timeS, int line, const std::string& what,
                         const std::string& text);
// `{"name":"COM1","path":"/dev/ttyUSB0"}`, or `closed`.
std::string portPayload(const std::string& name, const std::string& path);
inline constexpr char kPortClosed[] = "closed";

// Where the bench's messages go.
struct Topics {
    std::string root;  // PREFIX/BENCH/
    Topics(const std::string& prefix, const std::string& bench)
        : root(prefix + "/" + bench + "/") {}
    std::string status() const { return root + "status"; }
    std::string port() const { return root + "port"; }
    std::string telemetry() const { return root + "telemetry"; }
    std::string command() const { return root + "command"; }
    std::string error() const { return root + "error"; }
    std::string alarm() const { return root + "alarm"; }
    std::string sequence() const { return root + "sequence"; }
};

// The retained Home Assistant discovery configs: one sensor per reading, on the telemetry
// topic's JSON, available while the bridge's status says online.
std::vector<Message> haDiscovery(const std::string& prefix, const std::string& bench);

std::string jsonString(const std::string& text);

}  // namespace ondalis::mqtt
