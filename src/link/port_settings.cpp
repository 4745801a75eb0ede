#include "link/port_settings.h"

#include <QSettings>
#include <QStringList>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <optional>

namespace ondalis {

namespace {

constexpr const char* kOption[] = {"--com1", "--com2"};
constexpr const char* kVariable[] = {"ONDALIS_COM1", "ONDALIS_COM2"};
constexpr const char* kKey[] = {"ports/COM1", "ports/COM2"};

std::string text(const QString& s) {
    return s.toLocal8Bit().toStdString();
}

}  // namespace

// QSettings only says FormatError while it parses, and it parses a file again only once its
// size or time stamp changed: a second look at an unchanged broken file would pass. So the
// file is checked here, each time, against the two faults QSettings refuses.
std::string iniFault(const std::string& file) {
    std::ifstream in(file);
    std::string line;
    for (int number = 1; std::getline(in, line); ++number) {
        const auto first = line.find_first_not_of(" \t\r");
        if (first == std::string::npos || line[first] == ';' || line[first] == '#') continue;
        const bool fault = line[first] == '[' ? line.find(']', first) == std::string::npos
                                              : line.find('=', first) == std::string::npos;
        if (fault) {
            line.erase(line.find_last_not_of(" \t\r") + 1);
            return "line " + std::to_string(number) + ": \"" + line.substr(first) + "\"";
        }
    }
    return {};
}

struct PortSettings::FileValues {
    std::string path[2];
    std::string file[2];  // the file each came from
};

PortSettings::PortSettings(PortOptions options, Scan scan, Warn warn)
    : options_(std::move(options)), scan_(std::move(scan)), warn_(std::move(warn)) {
    if (!scan_) scan_ = [] { return scanSerialDevices(deviceRoot()); };
    if (!warn_)
        warn_ = [](const std::string& line) {
            std::fprintf(stderr, "ondalis: %s\n", line.c_str());
        };
}

// The user's file, with the system-wide one behind it (QSettings' fallback). A malformed
// file is left out whole: half a file could map a port to the wrong device.
PortSettings::FileValues PortSettings::readFile() const {
    FileValues values;
    QSettings user(QSettings::UserScope, "ondalis", "ondalis");
    QSettings system(QSettings::SystemScope, "ondalis", "ondalis");
    const QString userFile = user.fileName();
    const QString systemFile = system.fileName();
    const auto wellFormed = [this](const QString& file) {
        const std::string fault = iniFault(file.toLocal8Bit().toStdString());
        if (!fault.empty())
            warn_("settings file " + text(file) + " is malformed (" + fault + "); ignored");
        return fault.empty();
    };
    const bool userGood = wellFormed(userFile);
    const bool systemGood = wellFormed(systemFile);
    if (!systemGood) user.setFallbacksEnabled(false);
    if (!userGood && !systemGood) return values;
    QSettings& settings = userGood ? user : system;
    for (int i = 0; i < 2; ++i) {
        const QVariant v = settings.value(kKey[i]);
        // An unquoted comma makes QSettings read a list; the path had it.
        const QString path =
            (v.typeId() == QMetaType::QStringList ? v.toStringList().join(',') : v.toString())
                .trimmed();
        values.path[i] = text(path);
    }
    settings.setFallbacksEnabled(false);
    for (int i = 0; i < 2; ++i)
        values.file[i] = text(userGood && user.contains(kKey[i]) ? userFile : systemFile);
    return values;
}

PortMapping PortSettings::map(int index, const FileValues& file, const DeviceScan& scan) const {
    const std::string& option = index == 0 ? options_.com1 : options_.com2;
    if (!option.empty())
        return {option, PortSource::Option, std::string("option ") + kOption[index]};
    if (const char* set = std::getenv(kVariable[index]); set && *set)
        return {set, PortSource::Environment, std::string("environment ") + kVariable[index]};
    if (!file.path[index].empty())
        return {file.path[index], PortSource::File, "settings file " + file.file[index]};
    const DefaultDevice d = defaultDevice(index, scan);
    return {d.path, PortSource::Default, "default: " + d.why};
}

// Each source is looked at only when the ones before it are not set: a malformed file is not
// worth a word while the command line decides, nor the devices a scan.
bool PortSettings::decidedBeforeFile(int index) const {
    const char* set = std::getenv(kVariable[index]);
    return !(index == 0 ? options_.com1 : options_.com2).empty() || (set && *set);
}

PortMapping PortSettings::mappingFor(const std::string& comName) const {
    const int index = comName == "Com1" ? 0 : comName == "Com2" ? 1 : -1;
    if (index < 0) return {};
    if (decidedBeforeFile(index)) return map(index, {}, {});
    const FileValues file = readFile();
    if (!file.path[index].empty()) return map(index, file, {});
    return map(index, file, scan_());
}

std::array<PortMapping, 2> PortSettings::mappings(const DeviceScan& scan) const {
    std::optional<FileValues> file;
    std::array<PortMapping, 2> result;
    for (int i = 0; i < 2; ++i) {
        if (!decidedBeforeFile(i) && !file) file = readFile();
        result[static_cast<std::size_t>(i)] = map(i, file ? *file : FileValues{}, scan);
    }
    return result;
}

std::string portListing(const DeviceScan& scan, const std::array<PortMapping, 2>& mappings) {
    std::string out;
    if (scan.devices.empty()) {
        out += "No serial hardware found: no UART, no USB serial adapter, no ACM device.\n";
    } else {
        out += "Serial devices:\n";
        for (const SerialDevice& d : scan.devices) {
            out += "  " + d.path;
            if (!d.byId.empty()) out += " (" + d.byId + ")";
            const std::string name = d.path.substr(d.path.rfind('/') + 1);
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
    for (std::size_t i = 0; i < mappings.size(); ++i)
        out += "COM" + std::to_string(i + 1) + ": " + mappings[i].path + " (" + mappings[i].origin +
               ")\n";
    return out;
}

PortResolver portResolver(PortOptions options) {
    return [settings = PortSettings(std::move(options))](const std::string& comName) {
        return settings.mappingFor(comName);
    };
}

}  // namespace ondalis
