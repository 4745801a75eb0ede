#pragma once

#include <cstdint>

#include "link/frame.h"
#include "link/frame_window.h"
#include "link/serial_port.h"
#include "telemetry/decoding.h"
#include "telemetry/line_tap.h"

namespace ondalis {

// The last five bytes received, oldest first, and the tick that feeds them. What it finds is
// told on `tap` (when given) before the displays get it.
class ReceiveCycle {
public:
    explicit ReceiveCycle(const LineTap* tap = nullptr) : tap_(tap) {}

    const Frame& RxWindow() const { return window_.bytes(); }

    // Back to five zero bytes; what no frame took is told of as stray first.
    void clear();
    // The line closed: the bytes no frame took are told of as stray now. The window itself
    // stays as it is until the next clear.
    void lineClosed();

    // One tick: takes at most one byte, and only one already waiting (ticks that fell due
    // while the thread slept run back to back and must not wait on the line). The queue level
    // goes to the sink only after a byte was taken (so it excludes that byte); a frame is found
    // only on the two end bytes and, when its letter is one the panel decodes, told of and
    // shown on the tick that brings its fifth byte. A zero period throws FloatDivideByZero
    // once it was told of, with the byte in the window. Returns whether a byte was taken.
    bool tick(SerialPort& port, TelemetrySink& sink);

private:
    void tellStray(const FrameWindow<LineTime>::Byte& byte) const;

    const LineTap* tap_;
    FrameWindow<LineTime> window_;
};

}  // namespace ondalis
