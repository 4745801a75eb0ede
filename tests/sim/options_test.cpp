/*
 * Checks how the simulator's command line is read, for the fault cues and the response settings.
 * Each row's words go through parse, which builds a real argc and argv for parseCommandLine. A row
 * then expects either the parsed options or a refusal: exit code 2, the exact error text and
 * nothing on standard output. The error texts are compared in full, so rewording a message means
 * changing it here too.
 */
#include "sim/options.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace ondalis::sim {
namespace {

CommandLine parse(std::vector<std::string> args) {
    // The program name goes in before any pointer is taken, because inserting moves the strings
    // and would leave earlier pointers dangling. args is a copy, which gives argv writable text
    // that lives until the call returns.
    args.insert(args.begin(), "ondalis-sim");
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    // The closing null pointer is part of argv but not of the count, as for main.
    return parseCommandLine(static_cast<int>(argv.size()) - 1, argv.data());
}

TEST(SimOptions, FaultCuesTakeSecondsAndRefuseAnythingElse) {
    const std::string hint = "Try 'ondalis-sim --help' for more information.\n";
    // One message serves a wrong cue name, a missing time and a badly written time alike.
    const std::string wants =
        "ondalis-sim: --fault wants overcurrent@T or mute@T, T in seconds (e.g. mute@2.5)\n" + hint;
    struct Row {
        std::vector<std::string> args;
        // Seconds for each cue; nullopt where the cue was not given.
        std::optional<double> overcurrent, mute;
        std::string err;  // empty for a command line that runs
    };
    // A time is digits with an optional fraction, and a point needs digits on both sides: "007.50"
    // is 7.5, while ".5" and "5." are refused. Signs, exponents, hex, "inf" and "nan" are refused
    // too, though strtod would take them. 400 nines are well formed but exceed the largest double,
    // about 1.8e308. Different cues may be combined, but the same cue twice is an error even with
    // equal times. The clash with --replay is found in either order.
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
        // A refused row ends here, so its nullopt times are placeholders that are not compared
        // with the options.
        if (!r.err.empty()) {
            EXPECT_EQ(c.exitCode, 2) << args;
            EXPECT_EQ(c.err, r.err) << args;
            EXPECT_EQ(c.out, "") << args;
            continue;
        }
        EXPECT_FALSE(c.exitCode) << args << c.err;
        // Compared exactly, which works because times such as 0.25 and 10.125 have exact binary
        // forms.
        EXPECT_EQ(c.options.overcurrentAt, r.overcurrent) << args;
        EXPECT_EQ(c.options.muteAt, r.mute) << args;
    }
}

TEST(SimOptions, ResponseTakesTauZetaAndGainInOneArgumentOrAsWordsOfTheirOwn) {
    const std::string hint = "Try 'ondalis-sim --help' for more information.\n";
    // Given when tau or zeta is missing, even if the value is empty or just a comma. gain may be
    // left out and is then 50.
    const std::string wants =
        "ondalis-sim: --response wants tau=T and zeta=Z, e.g. --response tau=0.3,zeta=0.5\n" + hint;
    // The range messages also answer a value that is not a plain number, such as ".3", "1e-1" or
    // an empty one.
    const std::string tauRange =
        "ondalis-sim: --response: tau wants seconds from 0.001 to 100, e.g. tau=0.3\n" + hint;
    const std::string zetaRange =
        "ondalis-sim: --response: zeta wants a damping ratio from 0 to 10, e.g. zeta=0.5\n" + hint;
    const std::string gainRange =
        "ondalis-sim: --response: gain wants rev/s from 1 to 500, e.g. gain=50\n" + hint;
    // Builds the refusal for a word whose name is not exactly tau, zeta or gain, or that has no
    // '='. The word is quoted as typed.
    const auto notA = [&](const std::string& word) {
        return "ondalis-sim: --response takes tau=T, zeta=Z and gain=G, not '" + word + "'\n" +
               hint;
    };
    struct Row {
        std::vector<std::string> args;
        std::optional<Response> response;  // as read; nothing for a command line without one
        std::string err;                   // empty for a command line that runs
    };
    // Commas and spaces both separate pairs, in any order, so "tau=0,3" reads as tau=0 and a stray
    // 3, and the range error for tau comes first. A semicolon does not separate: "1;zeta=1" is
    // taken as tau's value and refused. Limits are inclusive: tau 0.001 and 100 pass, 0.0009 and
    // 101 do not. After --response, further words with '=' are taken as pairs, so "Tau=2" is
    // refused as an unknown pair but "extra" as an unexpected argument. Without --response, even
    // "zeta=1" is unexpected.
    const Row rows[] = {
        {{}, std::nullopt, ""},
        {{"--response", "tau=0.3,zeta=0.5"}, Response{0.3, 0.5, 50.0}, ""},
        {{"--response", "zeta=0.5,tau=0.3"}, Response{0.3, 0.5, 50.0}, ""},
        {{"--response", "tau=0.3 zeta=0.5"}, Response{0.3, 0.5, 50.0}, ""},
        {{"--response", " tau=2, zeta=1 ,gain=20 "}, Response{2.0, 1.0, 20.0}, ""},
        {{"--response", "tau=0.3", "zeta=0.5"}, Response{0.3, 0.5, 50.0}, ""},
        {{"--response", "tau=0.3", "zeta=0.5", "gain=12.5", "--rate", "20"},
         Response{0.3, 0.5, 12.5},
         ""},
        {{"--response=tau=1,zeta=0"}, Response{1.0, 0.0, 50.0}, ""},
        {{"--response", "tau=0.001,zeta=10,gain=1"}, Response{0.001, 10.0, 1.0}, ""},
        {{"--response", "tau=100,zeta=1.5,gain=500"}, Response{100.0, 1.5, 500.0}, ""},
        {{"--response", "tau=0.3"}, std::nullopt, wants},
        {{"--response", "zeta=0.5,gain=20"}, std::nullopt, wants},
        {{"--response", ""}, std::nullopt, wants},
        {{"--response", ","}, std::nullopt, wants},
        {{"--response"}, std::nullopt, "ondalis-sim: missing value after '--response'.\n" + hint},
        {{"--response", "tau=0.0009,zeta=1"}, std::nullopt, tauRange},
        {{"--response", "tau=0,zeta=1"}, std::nullopt, tauRange},
        {{"--response", "tau=101,zeta=1"}, std::nullopt, tauRange},
        {{"--response", "tau=-1,zeta=1"}, std::nullopt, tauRange},
        {{"--response", "tau=.3,zeta=1"}, std::nullopt, tauRange},
        {{"--response", "tau=0,3 zeta=1"}, std::nullopt, tauRange},
        {{"--response", "tau=1e-1,zeta=1"}, std::nullopt, tauRange},
        {{"--response", "tau=0.3s,zeta=1"}, std::nullopt, tauRange},
        {{"--response", "tau=,zeta=1"}, std::nullopt, tauRange},
        {{"--response", "tau=nan,zeta=1"}, std::nullopt, tauRange},
        {{"--response", "tau=1,zeta=10.5"}, std::nullopt, zetaRange},
        {{"--response", "tau=1,zeta=-0.5"}, std::nullopt, zetaRange},
        {{"--response", "tau=1,zeta=1,gain=0"}, std::nullopt, gainRange},
        {{"--response", "tau=1,zeta=1,gain=501"}, std::nullopt, gainRange},
        {{"--response", "tau=1,zeta=1,damping=2"}, std::nullopt, notA("damping=2")},
        {{"--response", "tau=1", "zeta=1", "Tau=2"}, std::nullopt, notA("Tau=2")},
        {{"--response", "tau", "zeta=1"}, std::nullopt, notA("tau")},
        {{"--response", "tau=1;zeta=1"}, std::nullopt, tauRange},
        {{"--response", "tau=1,zeta=1,tau=2"},
         std::nullopt,
         "ondalis-sim: --response gives tau twice\n" + hint},
        {{"--response", "tau=1,zeta=1", "--response", "tau=2,zeta=1"},
         std::nullopt,
         "ondalis-sim: --response is given twice\n" + hint},
        // Only the pairs may stand on their own; any other bare argument is still refused.
        {{"--response", "tau=1", "zeta=1", "extra"},
         std::nullopt,
         "ondalis-sim: unexpected argument 'extra'.\n" + hint},
        {{"zeta=1"}, std::nullopt, "ondalis-sim: unexpected argument 'zeta=1'.\n" + hint},
        {{"--replay", "run.csv", "--response", "tau=1,zeta=1"},
         std::nullopt,
         "ondalis-sim: --replay plays the record as it was: no --response with it\n" + hint},
    };
    for (const Row& r : rows) {
        std::string args;
        for (const auto& a : r.args) args += a + " ";
        const CommandLine c = parse(r.args);
        // As for the fault cues, the expected message decides which kind of row this is.
        if (!r.err.empty()) {
            EXPECT_EQ(c.exitCode, 2) << args;
            EXPECT_EQ(c.err, r.err) << args;
            EXPECT_EQ(c.out, "") << args;
            continue;
        }
        ASSERT_FALSE(c.exitCode) << args << c.err;
        // Fatal, because the lines below dereference both optionals; a mismatch must stop the test
        // first.
        ASSERT_EQ(c.options.response.has_value(), r.response.has_value()) << args;
        if (!r.response) continue;
        // Exact comparison: the text "0.3" has to convert to the same double as the literal 0.3 in
        // the row.
        EXPECT_EQ(c.options.response->tau, r.response->tau) << args;
        EXPECT_EQ(c.options.response->zeta, r.response->zeta) << args;
        EXPECT_EQ(c.options.response->gain, r.response->gain) << args;
    }
    // The rest of the command line is read as before around it.
    const CommandLine c = parse({"--response", "tau=0.3", "zeta=0.5", "--rate", "20"});
    // Gathering loose pairs has to stop at the next option; otherwise --rate or its 20 would be
    // swallowed or refused.
    EXPECT_EQ(c.options.rate, 20u);
}

}  // namespace
}  // namespace ondalis::sim
