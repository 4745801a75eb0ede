/*
 * Finds a port name in a two-row table and returns the device its environment variable gives, or
 * the row's fallback when that is unset or empty. The match is exact: "com1" finds nothing.
 */
#include "link/com_names.h"

#include <cstdlib>

namespace ondalis {

std::string devicePathFor(const std::string& comName) {
    struct Entry {
        const char* name;
        const char* variable;
        const char* fallback;
    };
    static constexpr Entry kEntries[] = {
        {"Com1", "ONDALIS_COM1", "/dev/ttyS0"},
        {"Com2", "ONDALIS_COM2", "/dev/ttyS1"},
    };
    for (const Entry& e : kEntries) {
        if (comName != e.name) continue;
        const char* set = std::getenv(e.variable);
        return (set && *set) ? std::string(set) : std::string(e.fallback);
    }
    return {};
}

}  // namespace ondalis
