#pragma once

#include <functional>
#include <memory>

#include "link/serial_port.h"
#include "rows/port_watcher.h"
#include "rows/recorder.h"

namespace ondalis {

// The panel's port with a record beside it: every call goes on to the real port, and every
// byte read or written on it also goes to the recorder, and to the watcher (the live feed)
// with the port's openings and closings. The window sees an ordinary port.
class RecordingPort : public SerialPort {
public:
    using StartRecord = std::function<std::unique_ptr<Recorder>()>;

    // One record for the whole run.
    RecordingPort(std::unique_ptr<SerialPort> port, std::unique_ptr<Recorder> record);
    // A new record each time the port opens (none when `start` gives none), ended when it closes.
    RecordingPort(std::unique_ptr<SerialPort> port, StartRecord start);
    ~RecordingPort() override;

    // Told of everything from now on; it must outlive this port, which tells it of the close
    // when the panel ends with the port open.
    void setWatcher(PortWatcher* watcher) { watcher_ = watcher; }

    void setComName(const std::string& name) override { port_->setComName(name); }
    std::string comName() const override { return port_->comName(); }
    std::string devicePath() const override { return port_->devicePath(); }
    std::string deviceSource() const override { return port_->deviceSource(); }
    std::string lastOpenError() const override { return port_->lastOpenError(); }
    int OpenPort() override;
    void ClosePort() override;
    bool WriteByte(std::uint8_t byte) override;
    bool ReadByte(std::uint8_t& byte) override;
    bool ReadByteNow(std::uint8_t& byte) override;
    int readableFd() const override { return port_->readableFd(); }
    int RxQueueCount() override { return port_->RxQueueCount(); }
    bool isOpen() const override { return port_->isOpen(); }
    bool isLost() const override { return port_->isLost(); }

private:
    void tellReceived(std::uint8_t byte);

    std::unique_ptr<SerialPort> port_;
    std::unique_ptr<Recorder> record_;
    StartRecord start_;
    PortWatcher* watcher_ = nullptr;
};

// `port` with `watcher` told of everything on it: the RecordingPort it already is, or one
// made around it that records nothing.
std::unique_ptr<SerialPort> watchedBy(std::unique_ptr<SerialPort> port, PortWatcher& watcher);

}  // namespace ondalis
