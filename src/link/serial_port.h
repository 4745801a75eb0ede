#pragma once

#include <cstdint>
#include <string>

#include "link/frame.h"

namespace ondalis {

// The panel's one serial port. All calls come from the GUI thread.
// Line: 38400 baud, 8N1, no flow control; one byte per call, 12 ms time-out each way.
class SerialPort {
public:
    virtual ~SerialPort() = default;

    // "Com1" or "Com2". Changing it while open is refused with
    // std::logic_error("Device already assigned (open)").
    virtual void setComName(const std::string& name) = 0;
    virtual std::string comName() const = 0;
    // The device the last OpenPort tried, as the diagnostics name it.
    virtual std::string devicePath() const = 0;
    // Where that device's path came from ("option --com1", "settings file …"), for the same
    // diagnostics; empty when there is nothing to say. No default: a port that wraps another
    // must hand it on.
    virtual std::string deviceSource() const = 0;

    // 0 when the device is open, -1 when it cannot be (missing, not a tty, held elsewhere).
    // Closes first. Never reports anything else.
    virtual int OpenPort() = 0;
    // Discards unread input and closes; nothing when already closed.
    virtual void ClosePort() = 0;
    // One byte, waits up to 12 ms. False at once when closed. A byte that timed out is
    // never sent later.
    virtual bool WriteByte(std::uint8_t byte) = 0;
    // The oldest waiting byte at once, or after up to 12 ms false with 0 stored.
    // Closed: false at once, out-argument untouched.
    virtual bool ReadByte(std::uint8_t& byte) = 0;
    // Bytes waiting in the receive queue, -1 when closed.
    virtual int RxQueueCount() = 0;
    // As ReadByte, but false at once when no byte is waiting: for a caller that sleeps until
    // the line brings one rather than waiting inside the read. A device found gone reads as
    // lost, as with ReadByte.
    virtual bool ReadByteNow(std::uint8_t& byte) { return RxQueueCount() > 0 && ReadByte(byte); }
    // A descriptor that polls readable once a byte comes or the device is gone, for that
    // caller to sleep on after ReadByteNow found nothing; -1 when closed or when the port has
    // none.
    virtual int readableFd() const { return -1; }

    virtual bool isOpen() const = 0;
    // The device went away while open (peer hung up, adapter pulled). The port stays
    // nominally open until ClosePort; reads and writes fail at once meanwhile.
    virtual bool isLost() const = 0;
    // Why the last OpenPort failed, in a few words for a person at the terminal ("no such
    // device", "permission denied — …"); empty once an open succeeds.
    virtual std::string lastOpenError() const = 0;
};

// The frame's bytes back to back, one WriteByte each, stopping at the first byte the line
// refuses: the bytes after a gap would reach the controller as pieces of another frame
// (a setpoint that lost its high byte reads as a far larger one), whereas a frame cut short
// is simply completed by the next frame's sync byte or passed over. Nothing is reported:
// a frame on a closed port vanishes. Returns how many bytes the line took.
inline std::size_t writeFrame(SerialPort& port, const Frame& frame) {
    std::size_t took = 0;
    while (took < frame.size() && port.WriteByte(frame[took])) ++took;
    return took;
}
}  // namespace ondalis
