#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <optional>
#include <variant>

#include "link/frame.h"

namespace ondalis {

// The last five bytes off a line, oldest first, and what became of each: the one window in
// which the panel finds the controller's frames and the simulator finds the panel's. Each
// byte carries a stamp of the reader's choosing (the panel: when it was read), so a byte that
// leaves the window without belonging to a frame can be told of with it.
template <typename Stamp = std::monostate>
class FrameWindow {
public:
    struct Byte {
        std::uint8_t value = 0;
        Stamp stamp{};
    };

    // The five bytes, zero where nothing came since the last clear.
    const Frame& bytes() const { return bytes_; }
    // Both end bytes are 0xAA: only they decide.
    bool holdsFrame() const { return isFrame(bytes_); }

    // Slides `byte` in. Returns the byte pushed out when it came off the line and no frame
    // took it (nor was it released since).
    std::optional<Byte> slide(std::uint8_t byte, Stamp stamp = {}) {
        const Slot out = slots_[0];
        const std::uint8_t outByte = bytes_[0];
        std::shift_left(bytes_.begin(), bytes_.end(), 1);
        std::shift_left(slots_.begin(), slots_.end(), 1);
        bytes_[4] = byte;
        slots_[4] = {true, std::move(stamp)};
        if (!out.untaken) return std::nullopt;
        return Byte{outByte, out.stamp};
    }

    // The five bytes now in the window belong to a frame: none of them will be told of.
    void takeFrame() {
        for (Slot& s : slots_) s.untaken = false;
    }

    // Hands over, oldest first, each byte still in the window that no frame took, and
    // forgets them; the bytes themselves stay where they are.
    template <typename Each>
    void releaseUntaken(Each each) {
        for (std::size_t i = 0; i < slots_.size(); ++i)
            if (slots_[i].untaken) {
                slots_[i].untaken = false;
                each(Byte{bytes_[i], slots_[i].stamp});
            }
    }

    // Back to five zero bytes; whatever no frame took is released first.
    template <typename Each>
    void clear(Each each) {
        releaseUntaken(each);
        bytes_ = {};
    }
    void clear() {
        clear([](const Byte&) {});
    }

private:
    struct Slot {
        bool untaken = false;  // came off the line, and no frame took it yet
        Stamp stamp{};
    };
    Frame bytes_{};
    std::array<Slot, 5> slots_{};
};

}  // namespace ondalis
