// ondalis-sim: a simulated motor controller for the Ondalis panel, on a pseudo-terminal or
// a serial device.
#include <cstdio>
#include <system_error>

#include "cli/quit_signals.h"
#include "sim/line.h"
#include "sim/options.h"
#include "sim/replay.h"
#include "sim/simulation.h"

using namespace ondalis;
using namespace ondalis::sim;

int main(int argc, char** argv) {
    const CommandLine command = parseCommandLine(argc, argv);
    // Set when the command line already settles the outcome: both texts are printed and no line is
    // opened.
    if (command.exitCode) {
        std::fputs(command.out.c_str(), stdout);
        std::fputs(command.err.c_str(), stderr);
        return *command.exitCode;
    }
    const Options& options = command.options;
    // Line buffering lets each message appear at once even when the output is a pipe; it has to be
    // set before the first write to stdout.
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    Replay replay;
    replay.speed = options.speed;
    // Loaded before the line is set up, so a replay that cannot be read ends the run without a
    // link being published.
    if (!options.replay.empty()) {
        std::string error;
        if (!loadReplay(options.replay, replay, error))
            return kSim.fail("cannot replay " + options.replay + ": " + error);
    }

    const cli::QuitSignals quitSignals;
    const auto& stop = cli::QuitSignals::requested();
    int status = 0;
    try {
        // Scoped to the try block, so once set up it is taken down before the code after the block
        // runs, also when the run throws.
        const Line line(options);
        status = options.replay.empty()
                     ? simulate(line.fd(), options, stop)
                     : playReplay(line.fd(), line.slave(), replay, options.verbose, stop);
    } catch (const Line::LinkTaken& taken) {
        return kSim.fail(taken.link + " belongs to a running simulator (process " + taken.owner +
                         "); give this one another path with --link PATH");
    } catch (const std::system_error& e) {
        return kSim.fail(e.what());
    }
    // Said once the link is gone.
    if (options.replay.empty() && status == 0) std::printf("ondalis-sim: stopped\n");
    return status;
}
