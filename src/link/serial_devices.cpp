/*
 * Builds the list of serial devices on a Linux system from sysfs and the by-id links, chooses a
 * default from that list, and words the reason a user may not open a node. A scan reads the links
 * first, then walks the tty entries and gives each one its UART type, driver, stable name and
 * access problem. The default is worked out from the finished scan alone, without touching the
 * system again. The root is put in front of a path only to reach the file system; paths in the
 * results go without it, so they can be compared with one another.
 */
#include "link/serial_devices.h"

#include <fcntl.h>
#include <grp.h>
#include <linux/serial.h>
#include <pwd.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <utility>

namespace ondalis {

namespace fs = std::filesystem;

namespace {

// Both markers are negative to stay apart from PORT_UNKNOWN, which is 0, and from the real types
// above it.
constexpr int kNotAUart = -1;
// A UART port whose type this user cannot learn (no read access to sysfs nor to the node).
constexpr int kTypeNotKnown = -2;

// The type of the UART behind a serial-core port, as TIOCGSERIAL reports it. sysfs shows the
// same value without opening the node (an open raises DTR on whatever is attached), so the
// ioctl is only the fallback where the attribute is not readable.
int uartTypeOf(const std::string& root, const std::string& name) {
    const fs::path attribute = fs::path(root + "/sys/class/tty") / name / "type";
    std::error_code ec;
    if (!fs::exists(attribute, ec)) return kNotAUart;  // not a serial-core port
    std::ifstream in(attribute);
    int type = 0;
    // A negative number in the attribute becomes PORT_UNKNOWN, so it can't pass for one of the
    // markers. A failed read falls through to the ioctl.
    if (in >> type) return type > 0 ? type : PORT_UNKNOWN;
    // O_NONBLOCK keeps the open from waiting for a carrier, and O_NOCTTY keeps the port from
    // becoming our controlling terminal.
    const int fd =
        ::open((root + "/dev/" + name).c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return kTypeNotKnown;
    serial_struct ss{};
    const bool known = ::ioctl(fd, TIOCGSERIAL, &ss) == 0;
    ::close(fd);
    return known ? ss.type : kTypeNotKnown;
}

std::string driverOf(const std::string& root, const std::string& name) {
    std::error_code ec;
    // The link's last component is the driver's name: a target ending in drivers/ftdi_sio gives
    // "ftdi_sio".
    const fs::path link =
        fs::read_symlink(fs::path(root + "/sys/class/tty") / name / "device" / "driver", ec);
    return ec ? std::string() : link.filename().string();
}

// /dev/serial/by-id/NAME → /dev/ttyUSB0, sorted by name.
std::vector<std::pair<std::string, std::string>> byIdLinks(const std::string& root) {
    const fs::path system = "/dev/serial/by-id";
    std::vector<std::pair<std::string, std::string>> links;
    std::error_code ec;
    for (const fs::directory_entry& e : fs::directory_iterator(root + system.string(), ec)) {
        std::error_code linkError;
        const fs::path target = fs::read_symlink(e.path(), linkError);
        if (linkError) continue;
        // Links are usually relative: ../../ttyUSB0 joined to /dev/serial/by-id normalizes to
        // /dev/ttyUSB0. This is done on the text alone and without the root, so the result equals
        // the path the scan builds for that device.
        const fs::path device =
            target.is_absolute() ? target : (system / target).lexically_normal();
        links.emplace_back((system / e.path().filename()).string(), device.string());
    }
    std::sort(links.begin(), links.end());
    return links;
}

AccessFacts accessFactsOf(const struct stat& st) {
    AccessFacts f;
    f.mode = st.st_mode;
    f.owner = st.st_uid;
    f.group = st.st_gid;
    f.uid = ::getuid();
    // The first call only asks how many groups there are; the second resize cuts the list to what
    // was really filled in, or to nothing on failure.
    const int n = ::getgroups(0, nullptr);
    if (n > 0) {
        f.groups.resize(static_cast<std::size_t>(n));
        f.groups.resize(static_cast<std::size_t>(std::max(0, ::getgroups(n, f.groups.data()))));
    }
    // POSIX leaves open whether getgroups includes the effective group. A duplicate does no harm,
    // since the list is only searched.
    f.groups.push_back(::getgid());
    const passwd* user = ::getpwuid(f.uid);
    if (const group* g = ::getgrgid(st.st_gid)) {
        f.groupName = g->gr_name;
        for (char** m = g->gr_mem; user && m && *m; ++m)
            if (std::string(*m) == user->pw_name) f.listedInGroup = true;
    } else {
        f.groupName = std::to_string(st.st_gid);
    }
    // A user's primary group stands in the password entry and often not in the group's member
    // list.
    if (user && user->pw_gid == st.st_gid) f.listedInGroup = true;
    return f;
}

std::string accessProblemOf(const std::string& node) {
    struct stat st {};
    if (::stat(node.c_str(), &st) != 0) return "no device node";
    return accessProblem(accessFactsOf(st));
}

}  // namespace

std::string deviceRoot() {
    const char* root = std::getenv("ONDALIS_DEVICE_ROOT");
    return root ? std::string(root) : std::string();
}

bool deviceExists(const std::string& root, const std::string& path) {
    struct stat st {};
    return ::stat((root + path).c_str(), &st) == 0;
}

DeviceScan scanSerialDevices(const std::string& root) {
    DeviceScan scan;
    const auto links = byIdLinks(root);
    std::map<std::string, std::string> stableName;  // device → its first by-id name
    for (const auto& [link, device] : links) {
        scan.byId.push_back(link);
        // emplace keeps the entry already there, so of several links to one device the first in
        // sorted order wins.
        stableName.emplace(device, link);
    }
    std::error_code ec;
    for (const fs::directory_entry& e : fs::directory_iterator(root + "/sys/class/tty", ec)) {
        const std::string name = e.path().filename().string();
        std::error_code deviceError;
        // Consoles, virtual terminals and pseudo-terminals have no device behind them.
        if (!fs::exists(e.path() / "device", deviceError)) continue;
        const int type = uartTypeOf(root, name);
        // Only 0 is dropped here. The negative markers pass: -1 gives a device with uart false, -2
        // one with uart true, and both end up with uartType 0.
        if (type == PORT_UNKNOWN) continue;  // a port the driver reserves, nothing behind it
        SerialDevice d;
        d.path = "/dev/" + name;
        d.uart = type != kNotAUart;
        d.uartType = std::max(type, 0);
        d.driver = driverOf(root, name);
        if (auto it = stableName.find(d.path); it != stableName.end()) d.byId = it->second;
        d.accessProblem = accessProblemOf(root + d.path);
        scan.devices.push_back(std::move(d));
    }
    std::sort(scan.devices.begin(), scan.devices.end(),
              [](const SerialDevice& a, const SerialDevice& b) { return a.path < b.path; });
    return scan;
}

DefaultDevice defaultDevice(int index, const DeviceScan& scan) {
    const std::string uart = "/dev/ttyS" + std::to_string(index);
    // A UART whose type could not be learned has uartType 0 and does not count here, so the choice
    // moves on to the by-id entries.
    for (const SerialDevice& d : scan.devices)
        if (d.path == uart && d.uart && d.uartType > 0) return {uart, "a UART is behind " + uart};
    const char* rank = index == 0 ? "first" : "second";
    // The sign is tested before the cast, which would turn a negative index into a huge one. Index
    // 1 needs at least two entries.
    if (index >= 0 && static_cast<std::size_t>(index) < scan.byId.size())
        return {scan.byId[static_cast<std::size_t>(index)],
                std::string("the ") + rank + " device in /dev/serial/by-id"};
    return {uart, "no UART behind " + uart +
                      (index == 0 ? " and nothing" : " and no second device") +
                      " in /dev/serial/by-id"};
}

std::string accessProblem(const AccessFacts& f) {
    constexpr mode_t kOwnerRw = S_IRUSR | S_IWUSR, kGroupRw = S_IRGRP | S_IWGRP,
                     kOtherRw = S_IROTH | S_IWOTH;
    // Root passes whatever the mode says. For others a class must grant both read and write, as
    // the port is opened for both.
    if (f.uid == 0) return {};
    if ((f.mode & kOtherRw) == kOtherRw) return {};
    if (f.owner == f.uid && (f.mode & kOwnerRw) == kOwnerRw) return {};
    const bool inGroup = std::find(f.groups.begin(), f.groups.end(), f.group) != f.groups.end();
    if ((f.mode & kGroupRw) == kGroupRw) {
        if (inGroup) return {};
        // A session's groups are set at login, so a user added to the group file later is listed
        // there but lacks the group in this session.
        if (f.listedInGroup)
            return "in group " + f.groupName +
                   " only since this login session began: log out and in again";
        return "not in group " + f.groupName + " (sudo usermod -aG " + f.groupName +
               " $USER, then log in again)";
    }
    // Reached when the group bits don't give read and write, so joining the group would not help:
    // mode 0600 owned by root ends here.
    if (f.owner == 0) return "only root may open it";
    return "only its owner may open it";
}

std::string uartTypeName(int type) {
    static constexpr std::pair<int, const char*> kNames[] = {
        {PORT_8250, "8250"},     {PORT_16450, "16450"},   {PORT_16550, "16550"},
        {PORT_16550A, "16550A"}, {PORT_16650, "16650"},   {PORT_16650V2, "16650V2"},
        {PORT_16750, "16750"},   {PORT_16C950, "16C950"}, {PORT_16654, "16654"},
        {PORT_16850, "16850"},
    };
    for (const auto& [number, name] : kNames)
        if (number == type) return name;
    // Numbers outside the table, 0 among them, are still shown: 0 gives "type 0".
    return "type " + std::to_string(type);
}

}  // namespace ondalis
