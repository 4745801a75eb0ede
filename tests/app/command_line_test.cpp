/*
 * Checks the panel's command line at two levels. The plain tests call the parser in this process
 * and compare the fields of the CommandLine it returns. The fixture tests start the built panel as
 * a child process, wait for it to end and compare its exit status and what it wrote. All runs
 * within one fixture test share one temporary directory, which holds the device tree, the settings
 * and the captured output, so files written before a run are what that run finds.
 */
#include <sys/wait.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "app/command_line.h"
#include "support/child_process.h"
#include "support/temp_dir.h"

#ifndef ONDALIS_PANEL_PATH
#error "the command-line tests run the panel: define ONDALIS_PANEL_PATH"
#endif

namespace ondalis {
namespace {

namespace fs = std::filesystem;

// The program name goes in front, as in argv, so parse({"--no-feed"}) hands over {"ondalis",
// "--no-feed"} and the first word under test is never taken for the name.
CommandLine parse(std::vector<QString> args) {
    QStringList list{"ondalis"};
    for (const QString& a : args) list << a;
    return parseCommandLine(list);
}

TEST(CommandLine, PortsAndQtsOwnOptionsPassMistakesEndWithStatus2) {
    struct Row {
        std::vector<QString> args;
        // Without a value the parser asks for no exit. --list-ports is such a case: it sets
        // listPorts and leaves the listing to the caller.
        std::optional<int> exit;
        std::string com1, com2, err;
        bool list = false;
        // The words kept for Qt, in their order and without the program name. A value such as
        // "offscreen" must stay behind its option.
        QStringList forQt = {};
    };
    // The leading newline ends the message it is appended to, so a mistake prints two lines.
    const std::string hint = "\nTry 'ondalis --help' for more information.\n";
    const Row rows[] = {
        {{}, std::nullopt, "", "", ""},
        {{"--com1", "/dev/ttyUSB0", "--com2=/dev/ttyACM0"},
         std::nullopt,
         "/dev/ttyUSB0",
         "/dev/ttyACM0",
         ""},
        {{"-platform", "offscreen", "-style=fusion", "-reverse", "--com2", "/dev/b"},
         std::nullopt,
         "",
         "/dev/b",
         "",
         false,
         {"-platform", "offscreen", "-style=fusion", "-reverse"}},
        // Any single-dash word may be Qt's: Qt says, once it has taken its own.
        {{"-testability", "-com1", "/dev/a"}, std::nullopt, "/dev/a", "", "", false,
         {"-testability"}},
        {{"--overwrite"}, 2, "", "", "ondalis: --overwrite goes with --record FILE." + hint},
        {{"--exit-when-done"}, 2, "", "",
         "ondalis: --exit-when-done goes with --sequence FILE." + hint},
        {{"--list-ports", "--com1", "/dev/a"}, std::nullopt, "/dev/a", "", "", true},
        {{"--frobnicate"}, 2, "", "", "ondalis: unknown option 'frobnicate'." + hint},
        {{"--com1"}, 2, "", "", "ondalis: missing value after '--com1'." + hint},
        {{"/dev/ttyUSB0"}, 2, "", "", "ondalis: unexpected argument '/dev/ttyUSB0'." + hint},
        {{"--feed", "/tmp/f", "--no-feed"}, 2, "", "",
         "ondalis: --feed and --no-feed contradict each other." + hint},
    };
    for (const Row& r : rows) {
        const CommandLine c = parse(r.args);
        const std::string what = QStringList(r.args.begin(), r.args.end()).join(' ').toStdString();
        EXPECT_EQ(c.exitCode, r.exit) << what;
        EXPECT_EQ(c.ports.com1, r.com1) << what;
        EXPECT_EQ(c.ports.com2, r.com2) << what;
        EXPECT_EQ(c.listPorts, r.list) << what;
        EXPECT_EQ(c.err, r.err) << what;
        // Mistakes go to err alone; a row that put text in out would fail here.
        EXPECT_EQ(c.out, "") << what;
        EXPECT_EQ(c.forQt, r.forQt) << what;
    }
    // What Qt leaves of the words set aside for it is a mistake.
    const auto left = [](QStringList args) {
        // parseWhatQtLeft also expects the program name as the first word.
        args.prepend("ondalis");
        return parseWhatQtLeft(args);
    };
    // The second pass still accepts the panel's own options, so it is a full parse and not just a
    // report of leftovers.
    EXPECT_EQ(left({"--com1", "/dev/a"}).ports.com1, "/dev/a");
    // The message names the bare option: the dash and "=3" are dropped.
    EXPECT_EQ(left({"-frobnicate=3"}).err, "ondalis: unknown option 'frobnicate'." + hint);
    EXPECT_EQ(left({"/dev/a"}).err, "ondalis: unexpected argument '/dev/a'." + hint);
}

// The panel run as a program, in a bare environment: no display, an empty home, and an empty
// device tree standing in for a machine without serial hardware.
struct Outcome {
    // Stays -1 if the child never started. An exit gives 0 to 255 and a signal 128 or more, so -1
    // matches neither.
    int status = -1;
    std::string out, err;
};

class Program : public ::testing::Test {
protected:
    void SetUp() override {
        fs::create_directories(root_ + "/devices");
        fs::create_directories(root_ + "/config");
    }

    // The caller's variables come first and the fixed ones are appended. With inheritEnv off, a
    // DISPLAY set where the tests run does not reach the panel, which the no-display tests depend
    // on.
    Outcome run(const std::vector<std::string>& args, std::vector<std::string> env = {}) {
        test::ChildProcess panel;
        env.insert(env.end(), {"PATH=/usr/bin:/bin", "HOME=" + root_,
                               "XDG_CONFIG_HOME=" + root_ + "/config",
                               "ONDALIS_DEVICE_ROOT=" + root_ + "/devices", "LANG=C.UTF-8"});
        panel.start(
            ONDALIS_PANEL_PATH,
            {.args = args,
             .env = env,
             .inheritEnv = false,
             .out = root_ + "/out",
             .err = root_ + "/err"});
        if (panel.pid < 0) return {};  // start() has said why
        // A window would wait for a user: kill it after a generous while rather than hang.
        int status = panel.waitExit(std::chrono::seconds(30));
        // Here -1 means still running. The status from kill() replaces it, so the decoding below
        // works for both ways out.
        if (status == -1) {
            status = panel.kill();
            ADD_FAILURE() << "still running after 30 s";
        }
        // An exit with 2 gives 2; an end by signal 9 gives 128 + 9 = 137, as a shell reports it.
        return {WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status),
                slurp(root_ + "/out"), slurp(root_ + "/err")};
    }

    // An empty or absent file inserts nothing and sets failbit on s, yet s.str() still returns "",
    // so a silent run compares equal to "".
    static std::string slurp(const std::string& path) {
        std::ostringstream s;
        s << std::ifstream(path).rdbuf();
        return s.str();
    }

    // Must be declared before root_: members are initialised in order of declaration, and root_
    // copies dir_.path.
    const test::TempDir dir_{"ondalis-cli"};
    const std::string root_ = dir_.path;
};

TEST(CommandLine, TheFeedIsPlacedOrTurnedOff) {
    const CommandLine placed = parse({"--feed", "/tmp/elsewhere/feed"});
    EXPECT_EQ(placed.feed.path, "/tmp/elsewhere/feed");
    EXPECT_FALSE(placed.feed.off);
    const CommandLine off = parse({"--no-feed"});
    EXPECT_TRUE(off.feed.path.isEmpty());
    EXPECT_TRUE(off.feed.off);
    EXPECT_FALSE(parse({}).feed.off);
}

TEST_F(Program, ListPortsOnAMachineWithoutSerialHardwareSaysSoAndExits0) {
    const Outcome r = run({"--list-ports"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out,
              "No serial hardware found: no UART, no USB serial adapter, no ACM device.\n"
              "COM1: /dev/ttyS0 (default: no UART behind /dev/ttyS0 and nothing in "
              "/dev/serial/by-id): does not exist\n"
              "COM2: /dev/ttyS1 (default: no UART behind /dev/ttyS1 and no second device in "
              "/dev/serial/by-id): does not exist\n");
    EXPECT_EQ(r.err, "");
}

TEST_F(Program, ListPortsNamesEachMappingsSource) {
    fs::create_directories(root_ + "/config/ondalis");
    // The temporary stream is destroyed at the end of the statement, which flushes and closes the
    // file before the panel reads it.
    std::ofstream(root_ + "/config/ondalis/ondalis.conf") << "[ports]\nCOM2=/dev/ttyACM3\n";
    // COM1 comes from the option and COM2 from the file, so one listing shows both kinds of
    // source.
    const Outcome r = run({"--com1", "/dev/ttyUSB1", "--list-ports"});
    EXPECT_EQ(r.status, 0);
    EXPECT_NE(r.out.find("COM1: /dev/ttyUSB1 (option --com1): does not exist\n"),
              std::string::npos)
        << r.out;
    EXPECT_NE(r.out.find("COM2: /dev/ttyACM3 (settings file " + root_ +
                         "/config/ondalis/ondalis.conf): does not exist\n"),
              std::string::npos)
        << r.out;
    // A path that is there is listed without a word; a malformed file maps to no device.
    fs::create_directories(root_ + "/devices/dev");
    // Opening the stream creates an empty file. The panel looks for /dev/ttyUSB1 below
    // ONDALIS_DEVICE_ROOT, and existing there is enough to drop "does not exist".
    std::ofstream(root_ + "/devices/dev/ttyUSB1");
    // Opening truncates the file, so the earlier COM2 line is gone and only the unclosed section
    // header is left.
    std::ofstream(root_ + "/config/ondalis/ondalis.conf") << "[ports\n";
    const Outcome again = run({"--com1", "/dev/ttyUSB1", "--list-ports"});
    EXPECT_NE(again.out.find("COM1: /dev/ttyUSB1 (option --com1)\n"), std::string::npos)
        << again.out;
    EXPECT_NE(again.out.find("COM2: no device (settings file " + root_ +
                             "/config/ondalis/ondalis.conf: the file is malformed (line 1: "
                             "\"[ports\"); no default device is used)\n"),
              std::string::npos)
        << again.out;
}

TEST_F(Program, HelpAndVersionNeedNoDisplay) {
    const Outcome help = run({"--help"});
    EXPECT_EQ(help.status, 0);
    // A search from position 0 backwards can match at the very start only, so this demands a
    // prefix.
    EXPECT_EQ(help.out.rfind("Usage: ondalis [options]\n", 0), 0u) << help.out;
    for (const char* option : {"--com1 <device>", "--com2 <device>", "--list-ports", "--version",
                               "ondalis.conf", "ONDALIS_COM1"})
        EXPECT_NE(help.out.find(option), std::string::npos) << option;
    EXPECT_EQ(help.out.find("platform"), std::string::npos) << "Qt's own options stay hidden";

    const Outcome version = run({"--version"});
    EXPECT_EQ(version.status, 0);
    EXPECT_EQ(version.out, "ondalis " ONDALIS_PROJECT_VERSION "\n");
}

// Checked whole before anything opens: no record, no display needed, nothing on the line.
TEST_F(Program, ASequenceThatIsNotRightEndsWithStatus2BeforeAnythingOpens) {
    const std::string file = root_ + "/bad.seq";
    std::ofstream(file) << "port COM1\nvoltage 50%\n";
    const std::string record = root_ + "/run.csv";
    const Outcome r = run({"--sequence", file, "--record", record, "--exit-when-done"});
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "ondalis: " + file +
                         ":2: a voltage setpoint goes out in voltage mode only (the slide sends "
                         "nothing in another): 'mode voltage' before it\n");
    EXPECT_FALSE(fs::exists(record));
    const Outcome missing = run({"--sequence", root_ + "/none.seq"});
    EXPECT_EQ(missing.status, 2);
    EXPECT_EQ(missing.err,
              "ondalis: cannot read " + root_ + "/none.seq: No such file or directory\n");
}

TEST_F(Program, AnUnknownOptionEndsWithStatus2AndNoWindow) {
    // There is no display here either, yet the message is about the option: the arguments are
    // judged first.
    const Outcome r = run({"--frobnicate"});
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err,
              "ondalis: unknown option 'frobnicate'.\n"
              "Try 'ondalis --help' for more information.\n");
    // A single-dash word Qt does not take either, once Qt has looked.
    const std::string hint = "\nTry 'ondalis --help' for more information.\n";
    struct Row {
        std::vector<std::string> args;
        std::string err;
    };
    const Row rows[] = {
        {{"-reverse", "-frobnicate"}, "ondalis: unknown option 'frobnicate'." + hint},
        {{"-style", "fusion", "-reverse", "/dev/ttyUSB0"},
         "ondalis: unexpected argument '/dev/ttyUSB0'." + hint},
    };
    for (const Row& row : rows) {
        // The offscreen platform lets Qt start without a display and take its own words, after
        // which the rest is judged.
        const Outcome q = run(row.args, {"QT_QPA_PLATFORM=offscreen"});
        EXPECT_EQ(q.status, 2);
        // A search, not equality, leaves room for other lines on the error stream.
        EXPECT_NE(q.err.find(row.err), std::string::npos) << q.err;
    }
}

TEST_F(Program, WithoutADisplayOneLineAndStatus2) {
    const Outcome r = run({});
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err,
              "ondalis: no display to show the panel on: neither DISPLAY nor WAYLAND_DISPLAY is "
              "set (nor QT_QPA_PLATFORM)\n");
}

}  // namespace
}  // namespace ondalis
