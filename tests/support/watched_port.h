#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "link/serial_port.h"

namespace ondalis::test {

// Hands every call on to a real port and keeps a record of what the panel asked of it.
class WatchedPort : public SerialPort {
public:
    explicit WatchedPort(std::unique_ptr<SerialPort> port) : port_(std::move(port)) {}

    std::vector<std::uint8_t> accepted;  // bytes WriteByte took, in call order
    std::vector<std::uint8_t> refused;   // bytes WriteByte gave up on
    int reads = 0;                       // ReadByte and ReadByteNow calls on an open port
    // Reads, writes and RxQueueCount calls on a port already known to be lost.
    int callsWhileLost = 0;

    void setComName(const std::string& name) override { port_->setComName(name); }
    std::string comName() const override { return port_->comName(); }
    std::string devicePath() const override { return port_->devicePath(); }
    std::string deviceSource() const override { return port_->deviceSource(); }
    std::string lastOpenError() const override { return port_->lastOpenError(); }
    int OpenPort() override { return port_->OpenPort(); }
    void ClosePort() override { port_->ClosePort(); }
    bool WriteByte(std::uint8_t byte) override {
        noteLost();
        const bool ok = port_->WriteByte(byte);
        if (port_->isOpen()) (ok ? accepted : refused).push_back(byte);
        return ok;
    }
    bool ReadByte(std::uint8_t& byte) override {
        noteLost();
        if (port_->isOpen()) ++reads;
        return port_->ReadByte(byte);
    }
    bool ReadByteNow(std::uint8_t& byte) override {
        noteLost();
        if (port_->isOpen()) ++reads;
        return port_->ReadByteNow(byte);
    }
    int readableFd() const override { return port_->readableFd(); }
    int RxQueueCount() override {
        noteLost();
        return port_->RxQueueCount();
    }
    bool isOpen() const override { return port_->isOpen(); }
    bool isLost() const override { return port_->isLost(); }

private:
    void noteLost() { callsWhileLost += port_->isLost(); }

    std::unique_ptr<SerialPort> port_;
};

}  // namespace ondalis::test
