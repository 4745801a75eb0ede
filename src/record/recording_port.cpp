#include "record/recording_port.h"

namespace ondalis {

RecordingPort::RecordingPort(std::unique_ptr<SerialPort> port, std::unique_ptr<Recorder> record)
    : port_(std::move(port)), record_(std::move(record)) {}

RecordingPort::RecordingPort(std::unique_ptr<SerialPort> port, StartRecord start)
    : port_(std::move(port)), start_(std::move(start)) {}

// The record ends after the port has closed, so it holds every byte that crossed it.
RecordingPort::~RecordingPort() {
    port_.reset();
    record_.reset();
}

int RecordingPort::OpenPort() {
    // Opening closes first, which ends a per-port record as closing would.
    if (start_) record_.reset();
    const int result = port_->OpenPort();
    if (result != 0) return result;
    if (start_)
        record_ = start_();
    else if (record_)
        record_->windowCleared();
    return result;
}

void RecordingPort::ClosePort() {
    port_->ClosePort();
    if (start_) record_.reset();
}

bool RecordingPort::WriteByte(std::uint8_t byte) {
    const bool wentOut = port_->WriteByte(byte);
    if (record_ && port_->isOpen()) record_->sent(byte, wentOut);
    return wentOut;
}

bool RecordingPort::ReadByte(std::uint8_t& byte) {
    const bool got = port_->ReadByte(byte);
    if (got && record_) record_->received(byte);
    return got;
}

bool RecordingPort::ReadByteNow(std::uint8_t& byte) {
    const bool got = port_->ReadByteNow(byte);
    if (got && record_) record_->received(byte);
    return got;
}

}  // namespace ondalis
