#pragma once

#include <string>
#include <vector>

#include "support/child_process.h"

#ifndef ONDALIS_SIM_PATH
#error "a test that runs the simulator defines ONDALIS_SIM_PATH"
#endif

namespace ondalis::test {

// The simulator, its standard output and error both to `log`.
struct SimProcess : ChildProcess {
    void start(const std::vector<std::string>& args, const std::string& log) {
        ChildProcess::start(ONDALIS_SIM_PATH, {.args = args, .out = log});
    }
};

}  // namespace ondalis::test
