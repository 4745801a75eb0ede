/*
 * Wraps a serial port, passes each call on to it, and tells a record and a watcher what came of
 * it; either may be absent. The record is one given for the wrapper's whole life or, with a start
 * function, a new one for each opening. A byte is told of after the port has dealt with it, the
 * record first and then the watcher.
 */
#include "rows/recording_port.h"

#include <cctype>

#include "rows/feed_lines.h"

namespace ondalis {

namespace {

// As the menu names it: "Com1" → COM1.
std::string menuName(std::string comName) {
    // The cast matters: toupper is undefined for a negative char.
    for (char& c : comName) c = char(std::toupper(static_cast<unsigned char>(c)));
    return comName;
}

}  // namespace

RecordingPort::RecordingPort(std::unique_ptr<SerialPort> port, std::unique_ptr<Recorder> record)
    : port_(std::move(port)), record_(std::move(record)) {}

RecordingPort::RecordingPort(std::unique_ptr<SerialPort> port, StartRecord start)
    : port_(std::move(port)), start_(std::move(start)) {}

// The record ends after the port has closed, so it holds every byte that crossed it.
RecordingPort::~RecordingPort() {
    // Both are asked now, because the port is gone by the time the watcher is told.
    const bool wasOpen = port_->isOpen();
    const std::string name = menuName(port_->comName());
    port_.reset();
    record_.reset();
    if (watcher_ && wasOpen) watcher_->portClosed(name, kClosedPanelClosing);
}

int RecordingPort::OpenPort() {
    // Opening closes first, which ends a per-port record as closing would.
    if (start_) record_.reset();
    // The watcher hears the old opening end before a new one begins, so its opens and closes stay
    // paired even if the opening below fails.
    if (watcher_ && port_->isOpen()) {
        const std::string name = menuName(port_->comName());
        port_->ClosePort();
        watcher_->portClosed(name, kClosedByMenu);
    }
    const int result = port_->OpenPort();
    // After a failure no record is started and no opening is told; a per-port record ended above
    // stays ended.
    if (result != 0) return result;
    if (watcher_) watcher_->portOpened(menuName(port_->comName()), port_->devicePath());
    if (start_)
        record_ = start_();
    else if (record_)
        record_->windowCleared();
    return result;
}

void RecordingPort::ClosePort() {
    const bool wasOpen = port_->isOpen();
    // Read before the close, so the reason reflects the port as it was when asked to close.
    const char* why = port_->isLost() ? kClosedDeviceLost : kClosedByMenu;
    port_->ClosePort();
    if (start_) record_.reset();
    if (watcher_ && wasOpen) watcher_->portClosed(menuName(port_->comName()), why);
}

bool RecordingPort::WriteByte(std::uint8_t byte) {
    const bool wentOut = port_->WriteByte(byte);
    // A failed write on an open port is still told, with wentOut false; if the port is not open
    // after the call, nothing is.
    if (port_->isOpen()) {
        if (record_) record_->sent(byte, wentOut);
        if (watcher_) watcher_->sent(byte, wentOut);
    }
    return wentOut;
}

bool RecordingPort::ReadByte(std::uint8_t& byte) {
    const bool got = port_->ReadByte(byte);
    if (got) tellReceived(byte);
    return got;
}

bool RecordingPort::ReadByteNow(std::uint8_t& byte) {
    const bool got = port_->ReadByteNow(byte);
    if (got) tellReceived(byte);
    return got;
}

void RecordingPort::tellReceived(std::uint8_t byte) {
    if (record_) record_->received(byte);
    if (watcher_) watcher_->received(byte);
}

// A port that already records gets the watcher added to it, so calls pass through one wrapper, not
// two; any other is wrapped without a record. The watcher is held by address and must outlive the
// returned port, whose destructor may still call it.
std::unique_ptr<SerialPort> watchedBy(std::unique_ptr<SerialPort> port, PortWatcher& watcher) {
    auto* recording = dynamic_cast<RecordingPort*>(port.get());
    if (!recording) {
        port = std::make_unique<RecordingPort>(std::move(port), std::unique_ptr<Recorder>());
        recording = static_cast<RecordingPort*>(port.get());
    }
    recording->setWatcher(&watcher);
    return port;
}

}  // namespace ondalis
