#pragma once

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "link/frame.h"
#include "telemetry/decoding.h"

namespace ondalis {

// What crosses the panel's line, each thing told once, as it happens: the receive cycle tells
// of the frames and stray bytes it finds, the command side of the frames it sends, the window
// of the port it opens and closes. The record, the live feed and whoever else cares listen
// here; none of them slides a window of its own or decodes a frame again.

using LineTime = std::chrono::steady_clock::time_point;

// Why a port closed.
enum class CloseReason { Menu, DeviceLost, PanelClosing };

// The operator's gestures that send frames.
enum class Gesture {
    ModeChosen,     // a mode button selected its mode
    ModeWithdrawn,  // a second press on the mode button withdrew it
    SwitchOn,       // the communication switch pressed
    SwitchOff,      // the communication switch raised
    VoltageSlide,   // Consigne_T moved
    PhaseAdvance,   // Avance_Phase let go
};

// A frame of a letter the panel decodes, read on the tick that brought its fifth byte.
struct ReceivedFrame {
    Frame bytes;
    Reading reading;  // its kind is never null; no value for a zero period (an error)
    LineTime at;
};

// A frame the command side wrote: the bytes the line took, all five unless it stalled.
struct SentFrame {
    std::vector<std::uint8_t> bytes;
    Gesture gesture;
    LineTime at;
};

// A protective limit acting, told just before the off frame it sends.
struct Trip {
    std::string key;     // the reading's key ("battery_current_a"), or "silence"
    std::string value;   // the reading as the record writes it; for silence, its length as set
    std::string unit;    // the reading's ("A"); empty for silence
    std::string rule;    // the bound crossed and its hold, "max 30 for 200ms"; empty for silence
    bool below = false;  // under a min rather than over a max
    LineTime at{};
};

// A test sequence's progress, told as it goes: its start, each instruction as it is carried
// out, each verdict, and its end.
struct SequenceNote {
    enum class What { Start, Do, Pass, Fail, End, Stopped };
    What what = What::Do;
    int line = 0;  // the instruction's line in its file; 0 for the start and the end
    // Start: the file. Do: the instruction as written. Pass, Fail: the expectation and its
    // figures. End: "N passed, N failed". Stopped: why it ended early.
    std::string text;
    LineTime at{};
};

// Called on the GUI thread from inside the panel's handlers: must neither block nor throw.
class LineListener {
public:
    virtual ~LineListener() = default;
    // `port` as the menu names it (COM1, COM2); `device` the path it opened.
    virtual void portOpened(const std::string& port, const std::string& device) {
        (void)port, (void)device;
    }
    // Bytes still waiting for a frame were told of as stray just before.
    virtual void portClosed(const std::string& port, CloseReason why) { (void)port, (void)why; }
    virtual void frameReceived(const ReceivedFrame& frame) { (void)frame; }
    // A received byte that left the window (or the line closed) without belonging to a frame;
    // `readAt` is when it was read.
    virtual void strayByte(std::uint8_t byte, LineTime readAt) { (void)byte, (void)readAt; }
    virtual void frameSent(const SentFrame& frame) { (void)frame; }
    virtual void tripped(const Trip& trip) { (void)trip; }
    virtual void sequenceNoted(const SequenceNote& note) { (void)note; }
};

class LineTap {
public:
    // Told of everything from now on, in the order listeners were added; it must outlive the
    // tap or leave it first.
    void listen(LineListener& listener) { listeners_.push_back(&listener); }
    void leave(LineListener& listener) { std::erase(listeners_, &listener); }
    // Someone listens: only then is there anything to tell, or a time to tell it with.
    bool heard() const { return !listeners_.empty(); }

    template <typename Tell>
    void tell(Tell each) const {
        for (LineListener* l : listeners_) each(*l);
    }

    // When things happen: the monotonic clock, unless a test sets its own.
    LineTime now() const { return clock_ ? clock_() : std::chrono::steady_clock::now(); }
    void setClock(std::function<LineTime()> clock) { clock_ = std::move(clock); }

private:
    std::vector<LineListener*> listeners_;
    std::function<LineTime()> clock_;
};

}  // namespace ondalis
