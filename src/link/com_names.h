#pragma once

#include <string>

namespace ondalis {

// "Com1"/"Com2" → device path. ONDALIS_COM1 / ONDALIS_COM2 override the defaults
// /dev/ttyS0 and /dev/ttyS1. An unknown name maps to an empty path (which never opens).
std::string devicePathFor(const std::string& comName);

}  // namespace ondalis
