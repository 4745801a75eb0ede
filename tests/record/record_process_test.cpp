/*
 * Runs the panel as separate processes and checks what they leave behind: exit status and stderr
 * when a record cannot be opened, and the record file after a SIGKILL. Process sends the child's
 * output to files, which the tests poll with eventually() and readFile() to follow how far it has
 * come. A TempDir holds the settings, output and records of one test, so it has to outlive the
 * Process writing there.
 */
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <QDir>
#include <QTest>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "record/record_reader.h"
#include "support/pty.h"

namespace ondalis {
namespace {

// Generous: two shared cores, maybe under the sanitizers.
constexpr auto kLimit = std::chrono::seconds(20);

// A file that does not exist yet reads as an empty string, so a poller can call this before the
// child has created it.
std::string readFile(const std::string& path) {
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

struct TempDir {
    std::string path;
    TempDir() {
        char name[] = "/tmp/ondalis-record-XXXXXX";
        if (!mkdtemp(name)) std::abort();
        path = name;
    }
    ~TempDir() { std::system(("rm -rf '" + path + "'").c_str()); }
};

// A program of ours with its own environment, stdout and stderr to files; killed if a
// failed test leaves it running.
struct Process {
    // Positive while there is a child to reap; at -1 the destructor does nothing.
    pid_t pid = -1;
    ~Process() {
        if (pid > 0) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
    }
    void start(const char* program, const std::vector<std::string>& args,
               const std::vector<std::string>& env, const std::string& out,
               const std::string& err) {
        std::vector<char*> argv{const_cast<char*>(program)};
        for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        std::vector<std::string> envText = env;
        for (char** e = environ; *e; ++e) envText.push_back(*e);  // the first name wins
        // Pointers are taken only once envText is complete, since a push_back could move the
        // strings they point into.
        std::vector<char*> envp;
        for (auto& e : envText) envp.push_back(e.data());
        envp.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                         0644);
        posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                         0644);
        // Keeps descriptors the test has open out of the child; 1 and 2, opened just above, lie
        // below the limit and stay.
        posix_spawn_file_actions_addclosefrom_np(&actions, 3);
        ASSERT_EQ(posix_spawn(&pid, program, &actions, nullptr, argv.data(), envp.data()), 0);
        posix_spawn_file_actions_destroy(&actions);
    }
    // The wait status, or -1 if it did not end in time.
    int waitExit() {
        int status = 0;
        const auto end = std::chrono::steady_clock::now() + kLimit;
        while (waitpid(pid, &status, WNOHANG) != pid) {
            // pid is kept on a timeout, so the destructor still kills the child.
            if (std::chrono::steady_clock::now() > end) return -1;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        // The child is reaped and its number may be reused, so the destructor must not signal it.
        pid = -1;
        return status;
    }
};

template <typename Pred>
bool eventually(Pred done) {
    const auto end = std::chrono::steady_clock::now() + kLimit;
    while (!done()) {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

TEST(RecordedPanel, ARecordThatCannotBeOpenedEndsThePanelWithTheReason) {
    TempDir dir;
    QDir().mkpath(QString::fromStdString(dir.path + "/config/ondalis"));
    std::ofstream(dir.path + "/config/ondalis/ondalis.ini") << "[record]\ndir=/proc/no-records\n";
    // The first two rows point XDG_CONFIG_HOME at a folder without ondalis/ondalis.ini, so the
    // command line alone names the record; the third passes no arguments and finds the file
    // written above.
    const struct {
        std::vector<std::string> args;
        std::string config;
        std::string message;
    } rows[] = {
        {{"--record", dir.path + "/missing/run.csv"}, dir.path,
         "ondalis: cannot record to " + dir.path + "/missing/run.csv: No such file or directory\n"},
        {{"--record", dir.path}, dir.path,
         "ondalis: cannot record to " + dir.path + ": Is a directory\n"},
        {{}, dir.path + "/config",
         "ondalis: cannot record to the folder /proc/no-records ([record] dir= in " + dir.path +
             "/config/ondalis/ondalis.ini): cannot create it\n"},
    };
    for (const auto& r : rows) {
        Process panel;
        panel.start(ONDALIS_PANEL_PATH, r.args,
                    {"QT_QPA_PLATFORM=offscreen", "XDG_CONFIG_HOME=" + r.config},
                    dir.path + "/out", dir.path + "/err");
        const int status = panel.waitExit();
        ASSERT_NE(status, -1) << "the panel kept running";
        // WIFEXITED tells a panel that returned 1 from one that a signal ended.
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << status;
        const std::string err = readFile(dir.path + "/err");
        EXPECT_NE(err.find(r.message), std::string::npos) << err;
    }
}

// The folder of the settings file gets one record per opened port; killing the panel
// outright loses none of the rows it had written.
TEST(RecordedPanel, ARecordSurvivesThePanelBeingKilled) {
    TempDir dir;
    test::Pty com1;
    const std::string records = dir.path + "/records";
    QDir().mkpath(QString::fromStdString(dir.path + "/ondalis"));
    std::ofstream(dir.path + "/ondalis/ondalis.ini") << "[record]\ndir=" << records << "\n";
    // Declared after dir and com1, so destroyed first: a failed assertion kills the panel before
    // its port and folder go away.
    Process panel;
    panel.start(ONDALIS_RECORD_PANEL_PATH, {},
                {"QT_QPA_PLATFORM=offscreen", "XDG_CONFIG_HOME=" + dir.path,
                 "ONDALIS_COM1=" + com1.slavePath()},
                dir.path + "/out", dir.path + "/err");
    ASSERT_TRUE(eventually([&] { return readFile(dir.path + "/out") == "open\n"; }))
        << readFile(dir.path + "/out") << readFile(dir.path + "/err");
    const QStringList files = QDir(QString::fromStdString(records)).entryList(QDir::Files);
    ASSERT_EQ(files.size(), 1);
    const std::string file = records + "/" + files[0].toStdString();

    constexpr int kFrames = 40;
    for (int i = 0; i < kFrames; ++i) com1.write({0xAA, 0x49, 0x00, std::uint8_t(i), 0xAA});
    // The row of the final frame: i = 39 is 0x27, and 39 / 16 = 2.4375. Seeing it, newline
    // included, shows that the panel has written its last row before the kill.
    const std::string last = "rx,AA 49 00 27 AA,ModulationIndex,2.4375,2.4%\n";
    ASSERT_TRUE(eventually([&] {
        const std::string text = readFile(file);
        return text.size() >= last.size() && text.ends_with(last);
    })) << readFile(file);
    ASSERT_EQ(kill(panel.pid, SIGKILL), 0);
    // Reaps the killed panel, so the file is read when its writer is gone.
    ASSERT_NE(panel.waitExit(), -1);

    std::vector<RecordRow> rows;
    std::string error;
    ASSERT_TRUE(readRecord(file, rows, error)) << error;
    ASSERT_EQ(rows.size(), std::size_t(kFrames));
    // The counter byte differs in each frame, so a lost, repeated or reordered row shows up at its
    // index.
    for (int i = 0; i < kFrames; ++i) {
        EXPECT_EQ(rows[i].bytes, (std::vector<std::uint8_t>{0xAA, 0x49, 0x00, std::uint8_t(i), 0xAA}));
        EXPECT_EQ(rows[i].kind, "ModulationIndex");
    }
}

}  // namespace
}  // namespace ondalis
