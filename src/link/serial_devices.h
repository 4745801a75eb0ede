#pragma once

#ifndef _WIN32
#include <sys/types.h>
#endif

#include <string>
#include <vector>

namespace ondalis {

// One serial device the kernel knows of: a UART with hardware behind it, a USB serial
// adapter (ttyUSB), a USB modem-class device (ttyACM), or any other tty with a device.
// On Windows: a COM port the system lists, path \\.\COM3, driver its kernel device
// (\Device\Serial0, \Device\VCP0, …), nothing else filled in.
struct SerialDevice {
    std::string path;           // /dev/ttyUSB0
    std::string byId;           // its stable name under /dev/serial/by-id/, empty when none
    std::string driver;         // ftdi_sio, cp210x, cdc_acm, serial8250, …; empty when unknown
    bool uart = false;          // a UART port (ttyS…); listed only with hardware behind it
    int uartType = 0;           // the type TIOCGSERIAL reports; 0 when this user cannot learn it
    std::string accessProblem;  // why this user may not open it, empty when they may
};

struct DeviceScan {
    std::vector<SerialDevice> devices;  // by path; UART ports with nothing behind them left out
    std::vector<std::string> byId;      // every /dev/serial/by-id/ entry, full path, sorted
};

// Reads /sys/class/tty and /dev/serial/by-id under `root` ("" for the real system; a test
// or a chroot may name another tree). Paths in the result are as the system names them.
// On Windows: the COM ports in HKLM\HARDWARE\DEVICEMAP\SERIALCOMM in their numbers'
// order; `root` is not used there.
DeviceScan scanSerialDevices(const std::string& root = {});

// The root the panel scans: $ONDALIS_DEVICE_ROOT when set (tests run the program against an
// empty tree that way), else the real system.
std::string deviceRoot();

// The default device of "Com1" (index 0) or "Com2" (index 1), and why in a few words:
// /dev/ttyS<index> when a UART is behind it, else the by-id entry of that rank (stable
// across re-plugging), else /dev/ttyS<index> anyway. On Windows: \\.\COM1 and \\.\COM2,
// the names the menu items carry there.
struct DefaultDevice {
    std::string path;
    std::string why;
};
DefaultDevice defaultDevice(int index, const DeviceScan& scan);

// Whether `path` names a device that is there now: under `root` (see deviceRoot) on Linux,
// among the system's device names on Windows.
bool deviceExists(const std::string& root, const std::string& path);

#ifdef _WIN32
// The devices part of --list-ports on Windows: one line per COM port with its kernel device.
// Windows says nothing more of a port without opening it, which would disturb its line.
std::string comPortLines(const DeviceScan& scan);
#else

// What decides whether a user may open a device node.
struct AccessFacts {
    mode_t mode = 0;
    uid_t owner = 0;
    gid_t group = 0;
    std::string groupName;       // the node's group by name
    uid_t uid = 0;               // the user asking
    std::vector<gid_t> groups;   // the groups of this login session
    bool listedInGroup = false;  // the user is a member of the node's group in the group file
};
// Empty when the user may read and write the node, else the reason in words.
std::string accessProblem(const AccessFacts& facts);

// "16550A" for a TIOCGSERIAL type, "type N" for one without a common name.
std::string uartTypeName(int type);
#endif

}  // namespace ondalis
