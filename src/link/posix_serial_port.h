#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <functional>
#include <string>

#include "link/port_mapping.h"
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
    void dropReadAhead() {
        aheadAt_ = aheadEnd_ = 0;
        drainedAt_ = {};
    }
    bool freshlyDrained() const;

    PortResolver resolve_;
    PortMapping tried_;  // what the last OpenPort tried
    std::string comName_ = "Com1";
    int fd_ = -1;
    bool lost_ = false;
    std::string lastOpenError_;
    // Bytes already read from the device but not yet taken: one read takes what the line has
    // (up to kReadAhead), so the ticks of a beat cost one system call between them, not one
    // each. They still count as waiting, and go with whatever close or open discards.
    static constexpr int kReadAhead = 32;
    std::array<std::uint8_t, kReadAhead> ahead_{};
    int aheadAt_ = 0, aheadEnd_ = 0;
    // When the last read took fewer bytes than it asked for, and so emptied the driver's
    // queue; long past after a read that filled the read-ahead.
    std::chrono::steady_clock::time_point drainedAt_{};
};

}  // namespace ondalis
