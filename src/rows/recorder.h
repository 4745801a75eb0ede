#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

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

// Turns the bytes crossing the panel's port into record rows. It follows the receive
// window as the panel does (the last five bytes, a frame when both ends are 0xAA and the
// letter is one the panel decodes) and writes a received frame when its fifth byte comes,
// with the value and text decoding gives it. A received byte that no frame took is written
// as `stray` once it has left the window, with the time it was read; outbound frames are
// gathered from the five bytes the send path writes in a row.
class Recorder {
public:
    using Clock = std::function<double()>;  // seconds since the record started
    using Sink = std::function<void(const std::string&)>;

    // Writes the header line at once. The default clock starts now.
    explicit Recorder(Sink sink, Clock clock = {});
    // Bytes still waiting in the window are written as stray: no frame can take them now.
    ~Recorder();
    Recorder(const Recorder&) = delete;
    Recorder& operator=(const Recorder&) = delete;

    void received(std::uint8_t byte);
    // `wentOut` is WriteByte's answer; a frame cut short is written with the bytes that left.
    void sent(std::uint8_t byte, bool wentOut);
    // The panel empties its window when it opens a port, and so does the record.
    void windowCleared();
    // While quiet (nobody reads the rows), no row is made, not even a stray byte's; the
    // window still slides, so a frame that ends once it speaks again is written whole.
    void setQuiet(bool quiet) { quiet_ = quiet; }

private:
    struct Slot {
        std::uint8_t byte = 0;
        bool real = false;     // received, not the empty window's zero
        bool taken = false;    // part of a frame already written
        bool unheard = false;  // came while quiet: never a stray row
        double time = 0.0;
    };
    void leaveWindow(const Slot& slot);
    void writeSent();
    void write(const RecordRow& row);

    Sink sink_;
    Clock clock_;
    std::array<Slot, 5> window_{};
    std::vector<std::uint8_t> sending_;
    bool quiet_ = false;
};

}  // namespace ondalis
