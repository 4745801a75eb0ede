#pragma once

#include <functional>
#include <string>

namespace ondalis {

// Where "Com1"/"Com2" found their device, in the order they are asked: the first one set wins.
enum class PortSource { Option, Environment, File, Default };

struct PortMapping {
    std::string path;  // empty: no device (never opens)
    PortSource source = PortSource::Default;
    // The source in words for the terminal: "option --com1", "environment ONDALIS_COM1",
    // "settings file /home/…/ondalis.conf", "default: …".
    std::string origin;
};

// "Com1"/"Com2" → device, asked at each open so that a changed setting needs no restart.
using PortResolver = std::function<PortMapping(const std::string& comName)>;

}  // namespace ondalis
