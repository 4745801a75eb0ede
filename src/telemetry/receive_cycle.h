#pragma once

#include <cstdint>

#include "link/frame.h"
#include "link/serial_port.h"
#include "telemetry/decoding.h"

namespace ondalis {

// The last five bytes received, oldest first, and the tick that feeds them.
class ReceiveCycle {
public:
    Frame RxWindow{};

    void clear() { RxWindow = {}; }

    // One tick: takes at most one byte, and only one already waiting (ticks that fell due
    // while the thread slept run back to back and must not wait on the line). The queue level
    // goes to the sink only after a byte was taken (so it excludes that byte); a frame is found
    // only on the two end bytes and handed to decoding on the tick that brings its fifth byte.
    // Decoding errors propagate, with the byte already in the window. Returns whether a byte
    // was taken.
    bool tick(SerialPort& port, TelemetrySink& sink);
};

}  // namespace ondalis
