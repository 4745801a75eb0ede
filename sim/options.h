#pragma once

#include <optional>
#include <string>

#include "cli/messages.h"
#include "sim/response.h"
#include "sim/telemetry.h"

namespace ondalis::sim {

// The simulator as its messages name it.
inline constexpr cli::Program kSim("ondalis-sim");

// What the command line asks of the simulator.
struct Options {
    std::string link;    // --link, or the default when neither it nor --device is given
    std::string device;  // --device
    unsigned rate = 10;  // frames of each kind per second
    bool verbose = false;
    std::string replay;  // --replay FILE
    double speed = 1.0;
    Faults faults;
    // --fault KIND@T: seconds from the start of the run, the origin of --verbose's times.
    std::optional<double> overcurrentAt;
    std::optional<double> muteAt;
    // --response: the shaft answers as this second-order system rather than as the motor.
    std::optional<Response> response;
};

// The options, or the end of the program here: --help, --version or a mistake, with what it
// prints and its status.
struct CommandLine {
    Options options;
    std::optional<int> exitCode;
    std::string out;  // for standard output
    std::string err;  // for standard error
};

// main()'s arguments, the program's name first. Only parses.
CommandLine parseCommandLine(int argc, char** argv);

}  // namespace ondalis::sim
