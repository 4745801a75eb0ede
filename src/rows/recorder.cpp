#include "rows/recorder.h"

#include <algorithm>
#include <charconv>

#include "link/frame.h"
#include "telemetry/decoding.h"

namespace ondalis {

namespace {

std::string seconds(double t) {
    char buf[32];
    const auto end = std::to_chars(buf, buf + sizeof buf, t, std::chars_format::fixed, 3).ptr;
    return std::string(buf, end);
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
    if (!quiet_) sink_(formatRow(row));
}

void Recorder::leaveWindow(const Slot& slot) {
    if (slot.real && !slot.taken && !slot.unheard && !quiet_)
        write({slot.time, true, {slot.byte}, "stray", {}, {}});
}

void Recorder::windowCleared() {
    for (const Slot& s : window_) leaveWindow(s);
    window_ = {};
}

void Recorder::received(std::uint8_t byte) {
    const double now = clock_();
    leaveWindow(window_[0]);
    std::shift_left(window_.begin(), window_.end(), 1);
    window_[4] = {byte, true, false, quiet_, now};

    if (window_[0].byte != kSync || byte != kSync) return;
    if (quiet_) {
        // Nothing to read the values for; the frame's bytes are spoken for all the same.
        if (findKind(Direction::Received, window_[1].byte))
            for (Slot& s : window_) s.taken = true;
        return;
    }
    Reading reading = readTelemetry(window_[1].byte, window_[2].byte, window_[3].byte);
    if (!reading.kind) return;
    RecordRow row{now, true, {}, reading.kind->name, {}, std::move(reading.shown)};
    if (reading.value) row.value = valueText(*reading.kind, *reading.value);
    for (Slot& s : window_) {
        row.bytes.push_back(s.byte);
        s.taken = true;
    }
    write(row);
}

void Recorder::sent(std::uint8_t byte, bool wentOut) {
    if (wentOut) sending_.push_back(byte);
    if (sending_.size() == 5 || (!wentOut && !sending_.empty())) writeSent();
}

void Recorder::writeSent() {
    RecordRow row{clock_(), false, std::move(sending_), {}, {}, {}};
    sending_.clear();
    const Kind* kind = row.bytes.size() >= 2 ? findKind(Direction::Sent, row.bytes[1]) : nullptr;
    if (kind) {
        row.kind = kind->name;
        if (row.bytes.size() == 5)
            if (const auto value = kind->value(row.bytes[2], row.bytes[3]))
                row.value = valueText(*kind, *value);
    }
    write(row);
}

}  // namespace ondalis
