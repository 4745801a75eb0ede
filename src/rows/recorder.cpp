/*
 * Turns what is seen on the line into record text: a frame or stray byte becomes a RecordRow,
 * formatRow makes one line of it, and the recorder hands that to its sink. Row times count from a
 * single zero fixed when the recorder is made, so rows of one record can be compared with each
 * other.
 */
#include "rows/recorder.h"

#include <charconv>

#include "rows/feed_lines.h"

namespace ondalis {

namespace {

double since(LineTime zero, LineTime t) {
    return std::chrono::duration<double>(t - zero).count();
}

}  // namespace

std::string formatSeconds(double t) {
    char buf[32];
    const auto end = std::to_chars(buf, buf + sizeof buf, t, std::chars_format::fixed, 3).ptr;
    return std::string(buf, end);
}

std::string formatRow(const RecordRow& row) {
    static const char hex[] = "0123456789ABCDEF";
    std::string line = formatSeconds(row.time);
    line += row.received ? ",rx," : ",tx,";
    for (std::size_t i = 0; i < row.bytes.size(); ++i) {
        if (i) line += ' ';
        // High half first, so 0x4F is written as 4F, the two-digit form hexByte reads back.
        line += hex[row.bytes[i] >> 4];
        line += hex[row.bytes[i] & 0xF];
    }
    // Nothing is quoted or escaped: shown may hold commas because it comes last, but a comma in
    // kind or value would shift the fields parseRow finds.
    for (const std::string* field : {&row.kind, &row.value, &row.shown}) {
        line += ',';
        line += *field;
    }
    line += '\n';
    return line;
}

RecordRow receivedRow(const ReceivedFrame& frame, LineTime zero) {
    const Reading& reading = frame.reading;
    RecordRow row{since(zero, frame.at), true, {frame.bytes.begin(), frame.bytes.end()},
                  reading.kind->name,    {},   reading.shown};
    if (reading.value) row.value = valueText(*reading.kind, *reading.value);
    return row;
}

RecordRow strayRow(std::uint8_t byte, LineTime readAt, LineTime zero) {
    return {since(zero, readAt), true, {byte}, "stray", {}, {}};
}

RecordRow sentRow(const SentFrame& frame, LineTime zero) {
    RecordRow row{since(zero, frame.at), false, frame.bytes, {}, {}, {}};
    // The kind needs the second byte, the value all five. A frame cut to three bytes still names
    // its kind but leaves the value empty; one cut to a single byte has neither.
    const Kind* kind = row.bytes.size() >= 2 ? findKind(Direction::Sent, row.bytes[1]) : nullptr;
    if (kind) {
        row.kind = kind->name;
        if (row.bytes.size() == 5)
            if (const auto value = kind->value(row.bytes[2], row.bytes[3]))
                row.value = valueText(*kind, *value);
    }
    return row;
}

Recorder::Recorder(Sink sink, LineTime zero) : sink_(std::move(sink)), zero_(zero) {
    sink_(kRecordHeader);
}

void Recorder::tripped(const Trip& trip) {
    sink_(tripLine(trip));
}

void Recorder::sequenceNoted(const SequenceNote& note) {
    sink_(sequenceLine(note, since(zero_, note.at)));
}

}  // namespace ondalis
