// TEMPORARY stand-in: no device scan on Windows yet.
#include "link/serial_devices.h"
namespace ondalis {
DeviceScan scanSerialDevices(const std::string&) { return {}; }
std::string deviceRoot() { return {}; }
DefaultDevice defaultDevice(int index, const DeviceScan&) {
    return {"\\\\.\\COM" + std::to_string(index + 1), "Windows' own name"};
}
std::string uartTypeName(int type) { return "type " + std::to_string(type); }
}  // namespace ondalis
