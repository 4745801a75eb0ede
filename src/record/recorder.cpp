/*
 * Turns the bytes that cross a serial line into lines of text for a sink, one per frame or stray
 * byte. Received bytes slide through a window of five; when it holds a frame, one row carries the
 * raw bytes, a value worked out here and the text that decoding hands the window. A byte that
 * leaves the window outside a frame gets a row of its own. Sent bytes are grouped by count alone.
 * The destructor writes what both sides still hold, so the sink and clock must work until then.
 */
#include "record/recorder.h"

#include <algorithm>
#include <charconv>
#include <cstdio>

#include "link/frame.h"
#include "telemetry/decoding.h"

namespace ondalis {

namespace {

using Extended = long double;

// Nine significant digits with a full stop whatever the locale: more than any reading
// carries, without the noise of a double's last digits.
std::string number(double x) {
    char buf[32];
    const auto end = std::to_chars(buf, buf + sizeof buf, x, std::chars_format::general, 9).ptr;
    return std::string(buf, end);
}

std::string seconds(double t) {
    char buf[32];
    const auto end = std::to_chars(buf, buf + sizeof buf, t, std::chars_format::fixed, 3).ptr;
    return std::string(buf, end);
}

// What decoding hands the window, caught instead of shown.
struct ShownText : TelemetrySink {
    std::string text;
    void setPhaseIncrementText(const std::string& t) override { text = t; }
    void setPhaseOffsetText(const std::string& t) override { text = t; }
    void setModulationIndexText(const std::string& t) override { text = t; }
    void setBatteryCurrent(double a) override { text = number(a); }
    void setBatteryVoltage(double v) override { text = number(v); }
    void setVehicleSpeed(double) override {}
    void setFrequencyText(const std::string& t) override { text = t; }
    void setShaftSpeed(double) override {}
    void setQueueLevel(double) override {}
    // The frequency text, the one shown for a period, does not depend on the wheel.
    double wheelDiameter() const override { return 10.0; }
};

// The reading in its unit, on the scales the panel decodes with: degrees, per cent,
// amperes, volts, and the electrical frequency in hertz for a period.
std::string inboundValue(std::uint8_t letter, std::uint8_t high, std::uint8_t low) {
    // Each integer product fits easily in 32 bits: the largest is 65535 * 1440, about 94 million.
    // For the bytes 00 64, v is 100, and as a period it gives 78125 / 600 = 130.208333.
    const std::int32_t v = unsignedPayload(high, low);
    switch (static_cast<Inbound>(letter)) {
        case Inbound::PhaseIncrement:
            return number(double(Extended(v * 4 * 360) / 12582912));
        case Inbound::PhaseOffset:
            return number(double(Extended(signedPayload(high, low) * 360) / 786432));
        case Inbound::ModulationIndex:
            return number(double(Extended(v * 100) / 1600));
        case Inbound::BatteryCurrent:
            return number(double(Extended(v * 5) / 1126.4L));
        case Inbound::BatteryVoltage:
            return number(double(Extended(v * 5) * 10.16L / 1024));
        case Inbound::CommutationPeriod:
            return v == 0 ? std::string() : number(double(78125 / Extended(v * 6)));
    }
    return {};
}

std::string outboundValue(std::uint8_t letter, std::uint8_t high, std::uint8_t low) {
    switch (static_cast<Outbound>(letter)) {
        case Outbound::PhaseAdvance:
            return number(double(Extended(signedPayload(high, low) * 360) / 786432));
        case Outbound::ModeSelect:
            return high >= 'A' && high <= 'Z' ? std::string(1, char(high)) : std::string();
        case Outbound::CommSwitch:
            // Both bytes must agree: 01 01 gives 1, 00 00 gives 0, and 01 00 gives no value.
            if (high == low && high <= 1) return high ? "1" : "0";
            return {};
        case Outbound::VoltageSetpoint:
            return std::to_string(unsignedPayload(high, low));
    }
    return {};
}

}  // namespace

std::string formatRow(const RecordRow& row) {
    static const char hex[] = "0123456789ABCDEF";
    std::string line = seconds(row.time);
    line += row.received ? ",rx," : ",tx,";
    for (std::size_t i = 0; i < row.bytes.size(); ++i) {
        if (i) line += ' ';
        line += hex[row.bytes[i] >> 4];
        line += hex[row.bytes[i] & 0xF];
    }
    for (const std::string* field : {&row.kind, &row.value, &row.shown}) {
        line += ',';
        line += *field;
    }
    line += '\n';
    return line;
}

Recorder::Recorder(Sink sink, Clock clock) : sink_(std::move(sink)), clock_(std::move(clock)) {
    // The member is tested because the parameter has been moved from. The default clock counts
    // seconds from this construction, and a steady clock does not jump when the system time is
    // set.
    if (!clock_) {
        const auto start = std::chrono::steady_clock::now();
        clock_ = [start] {
            return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        };
    }
    sink_(kRecordHeader);
}

Recorder::~Recorder() {
    if (!sending_.empty()) writeSent();
    windowCleared();
}

void Recorder::write(const RecordRow& row) {
    sink_(formatRow(row));
}

// Skips empty slots and bytes already written in a frame. The row has the byte's own arrival time,
// so it can follow a sent row with a later time.
void Recorder::leaveWindow(const Slot& slot) {
    if (slot.real && !slot.taken) write({slot.time, true, {slot.byte}, "stray", {}, {}});
}

void Recorder::windowCleared() {
    for (const Slot& s : window_) leaveWindow(s);
    window_ = {};
}

void Recorder::received(std::uint8_t byte) {
    const double now = clock_();
    // Five slots on, no frame can start with the oldest byte any more. Written now, it comes
    // before the row of a frame that the new byte completes.
    leaveWindow(window_[0]);
    std::shift_left(window_.begin(), window_.end(), 1);
    window_[4] = {byte, true, false, now};

    const std::uint8_t letter = window_[1].byte;
    if (window_[0].byte != kSync || byte != kSync || !isKnownInbound(letter)) return;
    const std::uint8_t high = window_[2].byte, low = window_[3].byte;
    const char* kind = findLetter(kInboundNames, letter)->name;
    RecordRow row{now, true, {}, kind, inboundValue(letter, high, low), {}};
    // The slots stay in the window, so a closing sync can open the next frame too: AA 50 00 64 AA
    // 50 00 64 AA gives two rows. The taken mark keeps these bytes from also becoming strays.
    for (Slot& s : window_) {
        row.bytes.push_back(s.byte);
        s.taken = true;
    }
    ShownText shown;
    try {
        decodeTelemetry(letter, high, low, shown);
        row.shown = shown.text;
    } catch (const FloatDivideByZero& e) {
        row.shown = std::string(e.what()) + ".";  // as the error box puts it
    }
    write(row);
}

void Recorder::sent(std::uint8_t byte, bool wentOut) {
    if (wentOut) sending_.push_back(byte);
    // Five bytes make a row whatever they hold. A failed byte is left out but ends a group already
    // begun, so the next byte that goes out starts a new row.
    if (sending_.size() == 5 || (!wentOut && !sending_.empty())) writeSent();
}

void Recorder::writeSent() {
    RecordRow row{clock_(), false, std::move(sending_), {}, {}, {}};
    // A moved-from vector has no promised content; clearing it makes the next group start from
    // nothing.
    sending_.clear();
    if (row.bytes.size() >= 2)
        if (const auto* message = findLetter(kOutboundNames, row.bytes[1]))
            row.kind = message->name;
    if (row.bytes.size() == 5) row.value = outboundValue(row.bytes[1], row.bytes[2], row.bytes[3]);
    write(row);
}

}  // namespace ondalis
