#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "link/serial_devices.h"
#include "link/win_serial_port.h"

#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

namespace ondalis {

namespace {

std::string narrow(const wchar_t* w, std::size_t length) {
    const int size = static_cast<int>(length);
    const int n = WideCharToMultiByte(CP_UTF8, 0, w, size, nullptr, 0, nullptr, nullptr);
    std::string s(static_cast<std::size_t>(std::max(n, 0)), '\0');
    WideCharToMultiByte(CP_UTF8, 0, w, size, s.data(), n, nullptr, nullptr);
    return s;
}

// COM2 before COM10.
int portNumber(const std::string& path) {
    const std::size_t digits = path.find_last_not_of("0123456789") + 1;
    return digits < path.size() ? std::atoi(path.c_str() + digits) : 0;
}

}  // namespace

std::string deviceRoot() {
    return {};
}

// Every serial driver, the built-in UART's and the USB adapters' alike, enters its ports
// here while they are present: one value per port, its kernel device as the name and
// "COMn" as the data.
DeviceScan scanSerialDevices(const std::string&) {
    DeviceScan scan;
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"HARDWARE\\DEVICEMAP\\SERIALCOMM", 0, KEY_READ, &key) !=
        ERROR_SUCCESS)
        return scan;
    for (DWORD i = 0;; ++i) {
        wchar_t name[256];
        wchar_t data[256];
        DWORD nameLength = 256, dataSize = sizeof data, type = 0;
        const LONG r = RegEnumValueW(key, i, name, &nameLength, nullptr, &type,
                                     reinterpret_cast<BYTE*>(data), &dataSize);
        if (r == ERROR_NO_MORE_ITEMS) break;
        if (r != ERROR_SUCCESS || type != REG_SZ) continue;
        std::size_t dataLength = dataSize / sizeof(wchar_t);
        while (dataLength > 0 && data[dataLength - 1] == L'\0') --dataLength;
        SerialDevice d;
        d.path = windowsDevicePath(narrow(data, dataLength));
        d.driver = narrow(name, nameLength);
        scan.devices.push_back(std::move(d));
    }
    RegCloseKey(key);
    std::sort(scan.devices.begin(), scan.devices.end(),
              [](const SerialDevice& a, const SerialDevice& b) {
                  const int x = portNumber(a.path), y = portNumber(b.path);
                  return x != y ? x < y : a.path < b.path;
              });
    return scan;
}

std::string comPortLines(const DeviceScan& scan) {
    if (scan.devices.empty()) return "No COM port found.\n";
    std::string out = "Serial devices:\n";
    for (const SerialDevice& d : scan.devices) {
        out += "  " + d.path + ": COM port";
        if (!d.driver.empty()) out += ", kernel device " + d.driver;
        out += "\n";
    }
    return out;
}

DefaultDevice defaultDevice(int index, const DeviceScan&) {
    const std::string name = "COM" + std::to_string(index + 1);
    return {"\\\\.\\" + name, "Windows' own " + name};
}

// Device names live in the object namespace, not the file system: ask for the name's
// target. A path with a folder in it is a file-system path.
bool deviceExists(const std::string&, const std::string& path) {
    std::string device = windowsDevicePath(path);
    if (device.rfind("\\\\.\\", 0) == 0) device = device.substr(4);
    const int size = static_cast<int>(device.size());
    const int n = MultiByteToWideChar(CP_UTF8, 0, device.data(), size, nullptr, 0);
    std::wstring wide(static_cast<std::size_t>(std::max(n, 0)), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, device.data(), size, wide.data(), n);
    if (wide.find_first_of(L"\\/:") != std::wstring::npos)
        return GetFileAttributesW(wide.c_str()) != INVALID_FILE_ATTRIBUTES;
    wchar_t target[1024];
    return QueryDosDeviceW(wide.c_str(), target, 1024) != 0;
}

}  // namespace ondalis
