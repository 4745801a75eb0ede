#pragma once

#include <deque>
#include <stdexcept>
#include <vector>

#include "link/serial_port.h"

namespace ondalis::test {

// An in-memory port: the test queues received bytes and reads back what was written.
// No waiting: an empty queue reads as a silent line at once.
class ScriptedPort : public SerialPort {
public:
    std::deque<std::uint8_t> incoming;
    std::vector<std::uint8_t> written;
    bool open = false;
    bool lost = false;
    int openResult = 0;
    int writeBudget = -1;  // bytes the line still takes before it stalls; -1: no limit

    void receive(const std::vector<std::uint8_t>& bytes) {
        incoming.insert(incoming.end(), bytes.begin(), bytes.end());
    }

    void setComName(const std::string& name) override {
        if (open) throw std::logic_error("Device already assigned (open)");
        name_ = name;
    }
    std::string comName() const override { return name_; }
    std::string devicePath() const override { return "/dev/scripted-" + name_; }
    std::string deviceSource() const override { return {}; }
    int OpenPort() override {
        ClosePort();
        open = openResult == 0;
        return open ? 0 : -1;
    }
    void ClosePort() override {
        if (!open) return;
        incoming.clear();
        open = false;
        lost = false;
    }
    bool WriteByte(std::uint8_t b) override {
        if (!open || writeBudget == 0) return false;
        if (writeBudget > 0) --writeBudget;
        written.push_back(b);
        return true;
    }
    bool ReadByte(std::uint8_t& b) override {
        if (!open) return false;
        if (incoming.empty()) {
            b = 0;
            return false;
        }
        b = incoming.front();
        incoming.pop_front();
        return true;
    }
    int RxQueueCount() override { return open ? static_cast<int>(incoming.size()) : -1; }
    bool isOpen() const override { return open; }
    bool isLost() const override { return lost; }
    std::string lastOpenError() const override {
        return openResult == 0 ? std::string() : "refused by the script";
    }

private:
    std::string name_ = "Com1";
};

}  // namespace ondalis::test
