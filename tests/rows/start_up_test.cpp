// Whatever stops the panel before its window shows ends it with one line saying why and
// status 1, never with an uncaught exception and a core. The timer for its beat is such a
// thing: with few file descriptors allowed, the system has none left to give.
#include <sys/wait.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "support/child_process.h"
#include "support/event_loop.h"
#include "support/eventually.h"
#include "support/pty.h"
#include "support/temp_dir.h"

namespace ondalis {
namespace {

using test::ChildProcess;

TEST(StartUp, NoTimerForTheBeatEndsThePanelWithOneLine) {
#ifdef ONDALIS_UNDER_SANITIZERS
    GTEST_SKIP() << "the sanitizers' runtime misbehaves without descriptors of its own";
#endif
    const test::TempDir dir("ondalis-start");
    const std::string out = dir.path + "/out";
    // Standard error on a terminal, as when started from one: the line alone, no
    // notification, which with no descriptors left would fail in its own way.
    test::Pty terminal;
    bool timerFailed = false;
    // Each limit a little higher: the descriptors run out at one step of the start or
    // another (which, varies a little from run to run), the beat's timer among them, until
    // the window shows with room to spare (about a dozen here; more where Qt opens more).
    for (int limit = 5, shown = 0; limit <= 48 && !(timerFailed && shown >= 2); ++limit) {
        SCOPED_TRACE("at most " + std::to_string(limit) + " descriptors");
        ChildProcess panel;
        panel.start(
            "/bin/sh",
            {.args = {"-c", "ulimit -n " + std::to_string(limit) + " && exec \"$0\" --no-feed",
                      ONDALIS_RECORD_PANEL_PATH},
             .env = {"QT_QPA_PLATFORM=offscreen", "XDG_CONFIG_HOME=" + dir.path,
                     "XDG_RUNTIME_DIR=" + dir.path, "ONDALIS_COM1=/nonexistent/ondalis-com1"},
             .out = out,
             .err = terminal.slavePath()});
        int status = -1;
        ASSERT_TRUE(test::runUntil(
            [&] {
                if (waitpid(panel.pid, &status, WNOHANG) != panel.pid)
                    return test::readFile(out).ends_with("open\n");
                panel.pid = -1;
                return true;
            },
            30000));
        if (panel.pid > 0) {  // the window showed
            ++shown;
            continue;
        }
        const auto bytes = terminal.readAll(std::chrono::milliseconds(200));
        const std::string said(bytes.begin(), bytes.end());
        EXPECT_EQ(said.find("terminate called"), std::string::npos) << said;
        const auto line = said.find("ondalis: cannot start: no timer for the beat: ");
        if (line == std::string::npos) continue;
        timerFailed = true;
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << status;
        EXPECT_EQ(said.substr(line),
                  "ondalis: cannot start: no timer for the beat: Too many open "
                  "files\n");
    }
    EXPECT_TRUE(timerFailed) << "no limit found at which the timer was refused";
}

// Each way the panel can be stopped before its window shows, in an environment as bare as a
// fresh session's (no XDG_RUNTIME_DIR): one line on standard error, nothing else from Qt.
TEST(StartUp, EachFailureBeforeTheWindowIsOneLineAndAStatus) {
    const test::TempDir dir("ondalis-start");
    struct Row {
        const char* what;
        std::vector<std::string> args, env;
        std::string conf;  // ondalis.conf, when there is one
        std::string line;
        int status;
    };
    const std::string conf = dir.path + "/config/ondalis";
    const Row rows[] = {
        {"no display",
         {},
         {},
         "",
         "ondalis: no display to show the panel on: neither DISPLAY nor "
         "WAYLAND_DISPLAY is set (nor QT_QPA_PLATFORM)\n",
         2},
        {"a platform Qt lacks", {}, {"QT_QPA_PLATFORM=bogus"}, "", "", 2},
        {"a record that cannot be made",
         {"--record", dir.path + "/missing/run.csv"},
         {"QT_QPA_PLATFORM=offscreen"},
         "",
         "ondalis: cannot record to " + dir.path + "/missing/run.csv: No such file or directory\n",
         1},
        {"a folder for records that cannot be made",
         {},
         {"QT_QPA_PLATFORM=offscreen"},
         "[record]\ndir=/proc/no-records\n",
         "ondalis: cannot record to the folder /proc/no-records ([record] dir= in " + conf +
             "/ondalis.conf): cannot create it: No such file or directory\n",
         1},
        {"a malformed settings file", {}, {"QT_QPA_PLATFORM=offscreen"}, "[record\n", "", 1},
        {"a limit that cannot be read, before anything opens",
         {"--limit", "silence=soon", "--record", dir.path + "/limited.csv"},
         {"QT_QPA_PLATFORM=offscreen"},
         "",
         "ondalis: --limit 'silence=soon': silence: a duration is a number and ms or s, e.g. "
         "200ms or 0.5s: 'soon'\n",
         1},
        {"a rule in the file that cannot be read",
         {},
         {"QT_QPA_PLATFORM=offscreen"},
         "[limits]\nbattery_current_a = max 30 for ever\n",
         "ondalis: " + conf +
             "/ondalis.conf:2: [limits] battery_current_a: a duration is a number and ms or s, "
             "e.g. 200ms or 0.5s: 'ever'\n",
         1},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        std::filesystem::remove_all(dir.path + "/config");
        if (!r.conf.empty()) {
            std::filesystem::create_directories(conf);
            std::ofstream(conf + "/ondalis.conf") << r.conf;
        }
        std::vector<std::string> env{"HOME=" + dir.path, "XDG_CONFIG_HOME=" + dir.path + "/config",
                                     "PATH=/usr/bin:/bin"};
        env.insert(env.end(), r.env.begin(), r.env.end());
        const std::string out = dir.path + "/out", err = dir.path + "/err";
        ChildProcess panel;
        panel.start(ONDALIS_PANEL_PATH,
                    {.args = r.args, .env = env, .inheritEnv = false, .out = out, .err = err});
        const int status = panel.waitExit(test::kProcessLimit);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == r.status) << status;
        const std::string said = test::readFile(err);
        if (!r.line.empty()) {
            EXPECT_EQ(said, r.line);
        }
        EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;
        EXPECT_EQ(said.rfind("ondalis: ", 0), 0u) << said;
    }
    EXPECT_FALSE(std::filesystem::exists(dir.path + "/limited.csv")) << "nothing opened";
}

}  // namespace
}  // namespace ondalis
