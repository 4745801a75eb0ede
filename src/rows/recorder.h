#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "telemetry/line_tap.h"

namespace ondalis {

// One line of a record: `time_s,dir,frame,kind,value,shown`.
struct RecordRow {
    double time = 0.0;  // seconds since the record started
    bool received = true;
    std::vector<std::uint8_t> bytes;  // five for a frame, one for a stray byte
    std::string kind;                 // PhaseIncrement … CommSwitch, or "stray"
    std::string value;                // plain number in its unit, the mode letter, or empty
    std::string shown;                // what the panel displayed for it, or empty
};

inline constexpr char kRecordHeader[] = "time_s,dir,frame,kind,value,shown\n";

std::string formatRow(const RecordRow& row);
// A time as a row writes it: seconds with three decimals, 12.345.
std::string formatSeconds(double t);

// The row of each thing the line's tap tells of, its time counted from `zero`: a received
// frame with the value and text decoding gave it, a stray byte at the time it was read, a
// sent frame with the bytes the line took (a frame cut short keeps its kind, not its value).
RecordRow receivedRow(const ReceivedFrame& frame, LineTime zero);
RecordRow strayRow(std::uint8_t byte, LineTime readAt, LineTime zero);
RecordRow sentRow(const SentFrame& frame, LineTime zero);

// A record: the header at once, then a row for everything that crosses the line, with
// time_s counted from the record's start, a `# trip` line where a limit acted and `# sequence`
// lines as a test sequence goes.
class Recorder : public LineListener {
public:
    using Sink = std::function<void(const std::string&)>;

    explicit Recorder(Sink sink, LineTime zero = std::chrono::steady_clock::now());

    void frameReceived(const ReceivedFrame& frame) override {
        sink_(formatRow(receivedRow(frame, zero_)));
    }
    void strayByte(std::uint8_t byte, LineTime readAt) override {
        sink_(formatRow(strayRow(byte, readAt, zero_)));
    }
    void frameSent(const SentFrame& frame) override { sink_(formatRow(sentRow(frame, zero_))); }
    // As the feed says it, for whoever reads the record after the run.
    void tripped(const Trip& trip) override;
    void sequenceNoted(const SequenceNote& note) override;

private:
    Sink sink_;
    LineTime zero_;
};

}  // namespace ondalis
