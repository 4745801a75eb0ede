#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "link/port_mapping.h"
#include "link/read_ahead.h"
#include "link/serial_port.h"

namespace ondalis {

// The reason an open failed with `error` (a GetLastError value), in the words the Linux port
// uses for the same cases.
std::string openErrorText(unsigned long error);

// "COM7" (any case) as the device name Windows opens for it, "\\.\COM7": without the prefix
// COM10 and above do not open. Anything else is left as it is.
std::string windowsDevicePath(const std::string& path);

// The serial port on a Windows COM device (plain Win32, no overlapped I/O). The device is
// held exclusively twice over: share mode 0, which every Windows serial driver enforces,
// and a named object per device, so that two panels never share a line where the driver
// lets a second open through (Wine's serial ports do).
class WinSerialPort : public SerialPort {
public:
    // resolve maps the ComName to a device and where that choice came from.
    explicit WinSerialPort(PortResolver resolve);
    // A plain path with no source to report.
    explicit WinSerialPort(std::function<std::string(const std::string&)> resolvePath);
    ~WinSerialPort() override;
    WinSerialPort(const WinSerialPort&) = delete;
    WinSerialPort& operator=(const WinSerialPort&) = delete;

    void setComName(const std::string& name) override;
    std::string comName() const override { return comName_; }
    std::string devicePath() const override { return tried_.path; }
    std::string deviceSource() const override { return tried_.origin; }

    int OpenPort() override;
    void ClosePort() override;
    bool WriteByte(std::uint8_t byte) override;
    bool ReadByte(std::uint8_t& byte) override;
    int RxQueueCount() override;
    bool ReadByteNow(std::uint8_t& byte) override;

    bool isOpen() const override { return handle_ != nullptr; }
    bool isLost() const override { return lost_; }
    std::string lastOpenError() const override { return lastOpenError_; }

private:
    int failOpen(unsigned long error);
    // The driver's count of waiting bytes; false (and lost) when the device is gone.
    bool waiting(unsigned long& count);
    // Reads `want` bytes into the read-ahead, waiting up to the read time-out for them, and
    // takes the first; `emptiesQueue` when `want` is all the driver said was waiting.
    bool readAhead(unsigned long want, bool emptiesQueue, std::uint8_t& byte);

    PortResolver resolve_;
    PortMapping tried_;  // what the last OpenPort tried
    std::string comName_ = "Com1";
    void* handle_ = nullptr;  // the device's HANDLE while open
    void* claim_ = nullptr;   // the named object that marks the device as ours
    bool lost_ = false;
    std::string lastOpenError_;
    ReadAhead ahead_;
};

}  // namespace ondalis
