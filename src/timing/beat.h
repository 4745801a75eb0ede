#pragma once

namespace ondalis {

// The beat the panel's thread wakes on, in ms of the millisecond clock: the receive cycle runs
// the ticks that fell due, the meters move and the window draws what changed, all in the same
// wake-up.
inline constexpr int kBeatMs = 55;

}  // namespace ondalis
