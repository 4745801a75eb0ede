#pragma once

#include <array>
#include <chrono>
#include <cstdint>

namespace ondalis {

// Bytes already read from the device but not yet taken: one read takes what the line has (up
// to kSize), so the ticks of a beat cost one system call between them, not one each. They
// still count as waiting, and go with whatever close or open discards.
class ReadAhead {
public:
    static constexpr int kSize = 32;

    // Where a read puts its bytes; then filled() says how many came, and whether they were
    // all the driver's queue held.
    std::uint8_t* room() { return bytes_.data(); }
    void filled(int got, bool emptiedQueue) {
        at_ = 0;
        end_ = got;
        drainedAt_ = emptiedQueue ? std::chrono::steady_clock::now()
                                  : std::chrono::steady_clock::time_point{};
    }
    bool take(std::uint8_t& byte) {
        if (at_ == end_) return false;
        byte = bytes_[at_++];
        return true;
    }
    int count() const { return end_ - at_; }
    void drop() {
        at_ = end_ = 0;
        drainedAt_ = {};
    }
    // Within a millisecond of a read that emptied the driver's queue, at most a few bytes can
    // have come (one takes 260 µs at 38400 baud), far less than one segment of the queue's
    // gauge, and they are taken on the next beat: the ticks of a beat, which run back to back,
    // need not ask the driver each time.
    bool freshlyDrained() const {
        return std::chrono::steady_clock::now() - drainedAt_ < std::chrono::milliseconds(1);
    }

private:
    std::array<std::uint8_t, kSize> bytes_{};
    int at_ = 0, end_ = 0;
    std::chrono::steady_clock::time_point drainedAt_{};
};

}  // namespace ondalis
