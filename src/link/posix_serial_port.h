#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>

#include "link/port_mapping.h"
#include "link/read_ahead.h"
#include "link/serial_port.h"

namespace ondalis {

// The reason an open failed with `error` (an errno value), as the panel's diagnostic says it.
std::string openErrorText(int error);

// The serial port on a POSIX tty (termios). The device is held exclusively through both
// flock and TIOCEXCL: TIOCEXCL alone does not stop root, flock alone does not stop a
// program that ignores locks.
class PosixSerialPort : public SerialPort {
public:
    // resolve maps the ComName to a device and where that choice came from.
    explicit PosixSerialPort(PortResolver resolve);
    // A plain path with no source to report; tests hand in a pseudo-terminal.
    explicit PosixSerialPort(std::function<std::string(const std::string&)> resolvePath);
    ~PosixSerialPort() override;
    PosixSerialPort(const PosixSerialPort&) = delete;
    PosixSerialPort& operator=(const PosixSerialPort&) = delete;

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
    int readableFd() const override { return fd_; }

    bool isOpen() const override { return fd_ >= 0; }
    bool isLost() const override { return lost_; }
    std::string lastOpenError() const override { return lastOpenError_; }

private:
    // Waits until `events` or the deadline; false on time-out or when the device is gone.
    // With `lookWhenLate` it looks once even when the deadline has passed already.
    bool waitFor(short events, std::chrono::steady_clock::time_point deadline, bool lookWhenLate);
    // The oldest waiting byte, from those read ahead or else from one read of the open device;
    // false when none waits (and lost, if the device hung up).
    bool readWaiting(std::uint8_t& byte);
    int failOpen(int error);

    PortResolver resolve_;
    PortMapping tried_;  // what the last OpenPort tried
    std::string comName_ = "Com1";
    int fd_ = -1;
    bool lost_ = false;
    std::string lastOpenError_;
    ReadAhead ahead_;
};

}  // namespace ondalis
