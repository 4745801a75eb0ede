/*
 * Implements SerialPort without touching a device: OpenPort resolves the current name, keeps the
 * path and origin for devicePath and deviceSource to report, and then fails, so writes, reads and
 * isOpen give false whatever was called before.
 */
#pragma once
// TEMPORARY stand-in: a port that never opens.
#include "link/port_mapping.h"
#include "link/serial_port.h"
namespace ondalis {
class WinSerialPort : public SerialPort {
public:
    explicit WinSerialPort(PortResolver resolve) : resolve_(std::move(resolve)) {}
    void setComName(const std::string& name) override { com_ = name; }
    std::string comName() const override { return com_; }
    std::string devicePath() const override { return tried_.path; }
    std::string deviceSource() const override { return tried_.origin; }
    int OpenPort() override {
        // Resolved on every attempt, so a name given to setComName reaches devicePath only after
        // the next OpenPort.
        tried_ = resolve_(com_);
        return -1;
    }
    void ClosePort() override {}
    bool WriteByte(std::uint8_t) override { return false; }
    bool ReadByte(std::uint8_t&) override { return false; }
    int RxQueueCount() override { return -1; }
    bool isOpen() const override { return false; }
    bool isLost() const override { return false; }
    std::string lastOpenError() const override { return "no Windows port yet"; }
private:
    PortResolver resolve_;
    PortMapping tried_;
    std::string com_ = "Com1";
};
}  // namespace ondalis
