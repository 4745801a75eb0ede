#pragma once

#include <array>
#include <functional>
#include <string>

#include "link/port_mapping.h"
#include "link/serial_devices.h"

namespace ondalis {

// The devices named on the command line (--com1, --com2); empty when not given.
struct PortOptions {
    std::string com1;
    std::string com2;
};

// Where "Com1"/"Com2" point, first match wins: the command line, the environment
// (ONDALIS_COM1/ONDALIS_COM2), the settings file ([ports] COM1/COM2, see SettingsFile), then
// the default device (see defaultDevice); no device at all while the settings file that
// would decide is malformed. Everything but the command line is read again at each call.
class PortSettings {
public:
    using Scan = std::function<DeviceScan()>;
    // scan: the devices, for the default; the real system's when not given.
    explicit PortSettings(PortOptions options = {}, Scan scan = {});

    // "Com1" or "Com2"; any other name maps to no device.
    PortMapping mappingFor(const std::string& comName) const;
    // Both, for a listing that has scanned the devices already; the file is read once.
    std::array<PortMapping, 2> mappings(const DeviceScan& scan) const;

private:
    struct FileValues;
    bool decidedBeforeFile(int index) const;
    PortMapping map(int index, const FileValues& file, const DeviceScan& scan) const;
    FileValues readFile() const;

    PortOptions options_;
    Scan scan_;
};

// What --list-ports prints: one line per device (kind, stable name, driver, whether this
// user may open it and why not; on Windows the COM port and its kernel device), then where
// COM1 and COM2 point and why, and whether the path is there at all when `exists` is given
// to look.
std::string portListing(const DeviceScan& scan, const std::array<PortMapping, 2>& mappings,
                        const std::function<bool(const std::string&)>& exists = {});

// What --list-ports prints for this machine: the devices found now (under deviceRoot() on
// Linux, the system's COM ports on Windows) and where COM1 and COM2 point.
std::string systemPortListing(const PortOptions& options);

// The resolver the serial port asks at each open.
PortResolver portResolver(PortOptions options = {});

}  // namespace ondalis
