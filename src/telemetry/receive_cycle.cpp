/*
 * Feeds received bytes one per tick through a five-byte window, telling the tap of each decoded
 * frame before the displays get it, and of bytes no frame took as stray.
 */
#include "telemetry/receive_cycle.h"

namespace ondalis {

void ReceiveCycle::tellStray(const FrameWindow<LineTime>::Byte& byte) const {
    if (tap_) tap_->tell([&](LineListener& l) { l.strayByte(byte.value, byte.stamp); });
}

void ReceiveCycle::clear() {
    window_.clear([this](const auto& byte) { tellStray(byte); });
}

void ReceiveCycle::lineClosed() {
    window_.releaseUntaken([this](const auto& byte) { tellStray(byte); });
}

bool ReceiveCycle::tick(SerialPort& port, TelemetrySink& sink) {
    std::uint8_t byte = 0;
    if (!port.ReadByteNow(byte)) return false;
    // Only a listener needs to know when: the clock is not read for nobody.
    const LineTime now = tap_ && tap_->heard() ? tap_->now() : LineTime{};
    sink.setQueueLevel(port.RxQueueCount());
    if (const auto out = window_.slide(byte, now)) tellStray(*out);
    if (!window_.holdsFrame()) return true;
    const Frame& frame = window_.bytes();
    ReceivedFrame received{frame, decodeTelemetry(frame[1], frame[2], frame[3]), now};
    // The bytes stay untaken, so those still in the window can belong to a frame that later bytes
    // complete.
    if (!received.reading.kind) return true;
    // Taken before showReading, which throws on a zero period; otherwise these bytes would later
    // be told of as stray too.
    window_.takeFrame();
    if (tap_) tap_->tell([&](LineListener& l) { l.frameReceived(received); });
    showReading(frame, received.reading, sink);
    return true;
}

}  // namespace ondalis
