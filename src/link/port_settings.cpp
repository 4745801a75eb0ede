/*
 * Decides which device each of the two ports means, and writes the listing that tells it. The
 * order of precedence lives in map, which neither opens the file nor scans but works on what it is
 * handed. Its callers ask decidedBeforeFile first and read the file only when that says no;
 * mappingFor also puts off the device scan until the default is needed, while mappings takes a
 * scan already made.
 */
#include "link/port_settings.h"

#include <cstdlib>
#include <optional>

#include "settings/settings_file.h"

namespace ondalis {

namespace {

// Indexed by port, 0 for Com1 and 1 for Com2, the same order as FileValues::key and the array from
// mappings.
constexpr const char* kOption[] = {"--com1", "--com2"};
constexpr const char* kVariable[] = {"ONDALIS_COM1", "ONDALIS_COM2"};

std::string text(const QString& s) {
    return s.toLocal8Bit().toStdString();
}

}  // namespace

struct PortSettings::FileValues {
    Setting key[2];
};

PortSettings::PortSettings(PortOptions options, Scan scan)
    : options_(std::move(options)), scan_(std::move(scan)) {
    // Filled in here because mappingFor calls scan_ without a check, and calling an empty
    // std::function throws.
    if (!scan_) scan_ = [] { return scanSerialDevices(deviceRoot()); };
}

PortSettings::FileValues PortSettings::readFile() const {
    const SettingsFile file;
    return {{file.path("ports", "COM1"), file.path("ports", "COM2")}};
}

PortMapping PortSettings::map(int index, const FileValues& file, const DeviceScan& scan) const {
    const std::string& option = index == 0 ? options_.com1 : options_.com2;
    if (!option.empty())
        return {option, std::string("option ") + kOption[index], {}};
    // Set but empty counts as not set. decidedBeforeFile makes the same tests and the two must
    // agree: otherwise map would get blank file values and an empty scan, and choose a default
    // from them.
    if (const char* set = std::getenv(kVariable[index]); set && *set)
        return {set, std::string("environment ") + kVariable[index], {}};
    const Setting& key = file.key[index];
    // The file may have meant another device: the default would be a guess.
    if (key.unknown())
        return {{}, "settings file " + text(key.file),
                "the file is malformed (" + text(key.fault) + "); no default device is used"};
    if (key.isSet()) return {text(key.value), "settings file " + text(key.file), {}};
    const DefaultDevice d = defaultDevice(index, scan);
    return {d.path, "default: " + d.why, {}};
}

// Each source is looked at only when the ones before it are not set: neither the file nor
// the devices are read while the command line decides.
bool PortSettings::decidedBeforeFile(int index) const {
    const char* set = std::getenv(kVariable[index]);
    return !(index == 0 ? options_.com1 : options_.com2).empty() || (set && *set);
}

PortMapping PortSettings::mappingFor(const std::string& comName) const {
    const int index = comName == "Com1" ? 0 : comName == "Com2" ? 1 : -1;
    if (index < 0) return {};
    // Blank values will do here: map returns at the option or the variable before it reaches them.
    if (decidedBeforeFile(index)) return map(index, {}, {});
    const FileValues file = readFile();
    const Setting& key = file.key[index];
    // The scan runs only when the file neither names a device nor is malformed; in both those
    // cases map returns before using it.
    return map(index, file, key.isSet() || key.unknown() ? DeviceScan{} : scan_());
}

std::array<PortMapping, 2> PortSettings::mappings(const DeviceScan& scan) const {
    // Filled by the first port that needs it and then shared. With --com1 given and nothing for
    // Com2, the file is read on the second turn; with both given, not at all.
    std::optional<FileValues> file;
    std::array<PortMapping, 2> result;
    for (int i = 0; i < 2; ++i) {
        if (!decidedBeforeFile(i) && !file) file = readFile();
        result[static_cast<std::size_t>(i)] = map(i, file ? *file : FileValues{}, scan);
    }
    return result;
}

std::string portListing(const DeviceScan& scan, const std::array<PortMapping, 2>& mappings,
                        const std::function<bool(const std::string&)>& exists) {
    std::string out;
#ifdef _WIN32
    out += comPortLines(scan);
#else
    if (scan.devices.empty()) {
        out += "No serial hardware found: no UART, no USB serial adapter, no ACM device.\n";
    } else {
        out += "Serial devices:\n";
        for (const SerialDevice& d : scan.devices) {
            out += "  " + d.path;
            if (!d.byId.empty()) out += " (" + d.byId + ")";
            // "/dev/ttyUSB0" gives "ttyUSB0". With no slash rfind returns npos, and npos + 1 is 0,
            // so the whole path is the name.
            const std::string name = d.path.substr(d.path.rfind('/') + 1);
            // The UART flag goes before the name; a type of zero or less is printed as plain
            // "UART".
            if (d.uart)
                out += d.uartType > 0 ? ": UART " + uartTypeName(d.uartType) : ": UART";
            else if (name.rfind("ttyUSB", 0) == 0)
                out += ": USB serial adapter";
            else if (name.rfind("ttyACM", 0) == 0)
                out += ": USB ACM device";
            else
                out += ": serial device";
            if (!d.driver.empty()) out += ", driver " + d.driver;
            out += d.accessProblem.empty() ? "; you may open it"
                                           : "; you may not open it: " + d.accessProblem;
            out += "\n";
        }
    }
#endif
    for (std::size_t i = 0; i < mappings.size(); ++i) {
        const PortMapping& m = mappings[i];
        out += "COM" + std::to_string(i + 1) + ": ";
        if (m.path.empty())
            out += "no device (" + m.origin + ": " + m.refusal + ")";
        else
            out += m.path + " (" + m.origin + ")";
        // Asked only for a port that has a path, and only when the caller gave a way to look.
        if (!m.path.empty() && exists && !exists(m.path)) out += ": does not exist";
        out += "\n";
    }
    return out;
}

std::string systemPortListing(const PortOptions& options) {
    const std::string root = deviceRoot();
    // One scan serves both the device lines and the default mappings, so the two halves of the
    // listing agree; the existence check uses the same root.
    const DeviceScan scan = scanSerialDevices(root);
    return portListing(scan, PortSettings(options).mappings(scan),
                       [&root](const std::string& path) { return deviceExists(root, path); });
}

PortResolver portResolver(PortOptions options) {
    // The callback owns its PortSettings, so it may outlive this call, and each call decides
    // afresh through mappingFor.
    return [settings = PortSettings(std::move(options))](const std::string& comName) {
        return settings.mappingFor(comName);
    };
}

}  // namespace ondalis
