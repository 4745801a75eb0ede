#pragma once

#include <csignal>
#include <string>
#include <vector>

#include "rows/recorder.h"

namespace ondalis::sim {

// The received bytes of a record, to be sent again with their timing.
struct Replay {
    std::vector<RecordRow> rows;  // the rx rows, in the order they were read
    double speed = 1.0;           // 2 plays twice as fast
};

// Loads the rx rows of a record; false with the reason in `error`.
bool loadReplay(const std::string& path, Replay& replay, std::string& error);

// Sends the rows on `fd`, the first at once and each later one at its time after it, then
// waits until the peer has read them. On a pseudo-terminal (`slave` ≥ 0, our own descriptor
// on its other end) the run starts only when the panel opens the port, seen as the flush
// of stale input every opening does, so the panel misses nothing. Returns the exit status:
// 1, with a line saying how many bytes, when the panel did not take them all (it stopped
// reading for 5 s at the end, or opened the port again with bytes unread).
int playReplay(int fd, int slave, const Replay& replay, bool verbose,
               const volatile std::sig_atomic_t& stop);

}  // namespace ondalis::sim
