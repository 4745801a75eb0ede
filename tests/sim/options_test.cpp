#include "sim/options.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace ondalis::sim {
namespace {

CommandLine parse(std::vector<std::string> args) {
    args.insert(args.begin(), "ondalis-sim");
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    return parseCommandLine(static_cast<int>(argv.size()) - 1, argv.data());
}

TEST(SimOptions, FaultCuesTakeSecondsAndRefuseAnythingElse) {
    const std::string hint = "Try 'ondalis-sim --help' for more information.\n";
    const std::string wants =
        "ondalis-sim: --fault wants overcurrent@T or mute@T, T in seconds (e.g. mute@2.5)\n" + hint;
    struct Row {
        std::vector<std::string> args;
        std::optional<double> overcurrent, mute;
        std::string err;  // empty for a command line that runs
    };
    const Row rows[] = {
        {{"--fault", "overcurrent@3"}, 3.0, std::nullopt, ""},
        {{"--fault", "mute@2.5"}, std::nullopt, 2.5, ""},
        {{"--fault=mute@0"}, std::nullopt, 0.0, ""},
        {{"--fault", "mute@0.25", "--fault", "overcurrent@10.125"}, 10.125, 0.25, ""},
        {{"--fault", "overcurrent@007.50", "--rate", "20"}, 7.5, std::nullopt, ""},
        {{"--fault", "mute@-1"}, std::nullopt, std::nullopt, wants},
        {{"--fault", "mute@"}, std::nullopt, std::nullopt, wants},
        {{"--fault", "mute"}, std::nullopt, std::nullopt, wants},
        {{"--fault", "mute@.5"}, std::nullopt, std::nullopt, wants},
        {{"--fault", "mute@5."}, std::nullopt, std::nullopt, wants},
        {{"--fault", "mute@2,5"}, std::nullopt, std::nullopt, wants},
        {{"--fault", "mute@1.2.3"}, std::nullopt, std::nullopt, wants},
        {{"--fault", "mute@1e3"}, std::nullopt, std::nullopt, wants},
        {{"--fault", "mute@inf"}, std::nullopt, std::nullopt, wants},
        {{"--fault", "mute@nan"}, std::nullopt, std::nullopt, wants},
        {{"--fault", "mute@2s"}, std::nullopt, std::nullopt, wants},
        {{"--fault", "mute@ 2"}, std::nullopt, std::nullopt, wants},
        {{"--fault", "mute@+2"}, std::nullopt, std::nullopt, wants},
        {{"--fault", "mute@0x10"}, std::nullopt, std::nullopt, wants},
        {{"--fault", "mute@" + std::string(400, '9')}, std::nullopt, std::nullopt, wants},
        {{"--fault", "Mute@2"}, std::nullopt, std::nullopt, wants},
        {{"--fault", "overcurrent"}, std::nullopt, std::nullopt, wants},
        {{"--fault", "undervoltage@2"}, std::nullopt, std::nullopt, wants},
        {{"--fault", "@2"}, std::nullopt, std::nullopt, wants},
        {{"--fault", "mute@2@3"}, std::nullopt, std::nullopt, wants},
        {{"--fault", ""}, std::nullopt, std::nullopt, wants},
        {{"--fault"},
         std::nullopt,
         std::nullopt,
         "ondalis-sim: missing value after '--fault'.\n" + hint},
        {{"--fault", "mute@1", "--fault", "mute@2"},
         std::nullopt,
         std::nullopt,
         "ondalis-sim: --fault mute is given twice\n" + hint},
        {{"--fault", "overcurrent@1", "--fault", "overcurrent@1"},
         std::nullopt,
         std::nullopt,
         "ondalis-sim: --fault overcurrent is given twice\n" + hint},
        {{"--replay", "run.csv", "--fault", "mute@1"},
         std::nullopt,
         std::nullopt,
         "ondalis-sim: --replay plays the record as it was: no --rate or fault options with "
         "it\n" +
             hint},
        {{"--fault", "overcurrent@1", "--replay", "run.csv"},
         std::nullopt,
         std::nullopt,
         "ondalis-sim: --replay plays the record as it was: no --rate or fault options with "
         "it\n" +
             hint},
    };
    for (const Row& r : rows) {
        std::string args;
        for (const auto& a : r.args) args += a + " ";
        const CommandLine c = parse(r.args);
        if (!r.err.empty()) {
            EXPECT_EQ(c.exitCode, 2) << args;
            EXPECT_EQ(c.err, r.err) << args;
            EXPECT_EQ(c.out, "") << args;
            continue;
        }
        EXPECT_FALSE(c.exitCode) << args << c.err;
        EXPECT_EQ(c.options.overcurrentAt, r.overcurrent) << args;
        EXPECT_EQ(c.options.muteAt, r.mute) << args;
    }
}

}  // namespace
}  // namespace ondalis::sim
