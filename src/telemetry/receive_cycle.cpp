#include "telemetry/receive_cycle.h"

#include <algorithm>

namespace ondalis {

bool ReceiveCycle::tick(SerialPort& port, TelemetrySink& sink) {
    std::uint8_t byte = 0;
    if (!port.ReadByteNow(byte)) return false;
    sink.setQueueLevel(port.RxQueueCount());
    std::shift_left(RxWindow.begin(), RxWindow.end(), 1);
    RxWindow[4] = byte;
    if (isFrame(RxWindow)) decodeTelemetry(RxWindow[1], RxWindow[2], RxWindow[3], sink);
    return true;
}

}  // namespace ondalis
