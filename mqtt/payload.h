#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "out_queue.h"
#include "rows/recorder.h"

namespace ondalis::mqtt {

// One reading as it goes out: its key carries the unit (`battery_voltage_v`), its value is
// the plain number the record holds.
struct Reading {
    std::string key;
    std::string value;
};

// What a received row reads as: a telemetry row gives one reading or more (a period is the
// electrical frequency and the shaft speed), anything else none.
std::vector<Reading> readingsOf(const RecordRow& row);

// A reading kind as a Home Assistant sensor shows it.
struct SensorKind {
    std::string key;
    std::string name;         // "Battery voltage"
    std::string unit;         // "V"
    std::string deviceClass;  // "voltage", or empty
};
const std::vector<SensorKind>& sensorKinds();

// A zero period: the row the panel reported as an error.
bool isReportedError(const RecordRow& row);

std::string telemetryJson(const std::string& time, const std::vector<Reading>& readings);
// InfluxDB line protocol: one line, measurement `ondalis`, the bench as a tag.
std::string telemetryInflux(const std::string& bench, std::chrono::system_clock::time_point t,
                            const std::vector<Reading>& readings);
std::string commandJson(const std::string& time, const RecordRow& row);
std::string errorJson(const std::string& time, const RecordRow& row);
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
};

// The retained Home Assistant discovery configs: one sensor per reading, on the telemetry
// topic's JSON, available while the bridge's status says online.
std::vector<Message> haDiscovery(const std::string& prefix, const std::string& bench);

std::string jsonString(const std::string& text);

}  // namespace ondalis::mqtt
