#pragma once

#include <functional>
#include <string>

namespace ondalis {

// Where "Com1"/"Com2" point and why.
struct PortMapping {
    std::string path;  // empty: no device (never opens)
    // The source in words for the terminal: "option --com1", "environment ONDALIS_COM1",
    // "settings file /home/…/ondalis.conf", "default: …".
    std::string origin;
    // Why there is no device although the source is known, for the failed open's line.
    std::string refusal;
};

// "Com1"/"Com2" → device, asked at each open so that a changed setting needs no restart.
using PortResolver = std::function<PortMapping(const std::string& comName)>;

}  // namespace ondalis
