#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <QDir>
#include <QTest>
#include <algorithm>
#include <chrono>
#include <fstream>
#include <iomanip>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "link/posix_serial_port.h"
#include "rows/record_reader.h"
#include "support/child_process.h"
#include "support/eventually.h"
#include "support/pty.h"
#include "support/temp_dir.h"

namespace ondalis {
namespace {

using test::ChildProcess;
using test::eventually;
using test::readFile;
using test::TempDir;

constexpr auto kLimit = test::kProcessLimit;

TEST(RecordedPanel, ARecordThatCannotBeOpenedEndsThePanelWithTheReason) {
    TempDir dir("ondalis-record");
    QDir().mkpath(QString::fromStdString(dir.path + "/config/ondalis"));
    std::ofstream(dir.path + "/config/ondalis/ondalis.conf") << "[record]\ndir=/proc/no-records\n";
    const struct {
        std::vector<std::string> args;
        std::string config;
        std::string message;
    } rows[] = {
        {{"--record", dir.path + "/missing/run.csv"},
         dir.path,
         "ondalis: cannot record to " + dir.path + "/missing/run.csv: No such file or directory\n"},
        {{"--record", dir.path},
         dir.path,
         "ondalis: cannot record to " + dir.path + ": Is a directory\n"},
        {{},
         dir.path + "/config",
         "ondalis: cannot record to the folder /proc/no-records ([record] dir= in " + dir.path +
             "/config/ondalis/ondalis.conf): cannot create it: No such file or directory\n"},
    };
    for (const auto& r : rows) {
        ChildProcess panel;
        panel.start(ONDALIS_PANEL_PATH,
                    {.args = r.args,
                     .env = {"QT_QPA_PLATFORM=offscreen", "XDG_CONFIG_HOME=" + r.config},
                     .out = dir.path + "/out",
                     .err = dir.path + "/err"});
        const int status = panel.waitExit(kLimit);
        ASSERT_NE(status, -1) << "the panel kept running";
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << status;
        const std::string err = readFile(dir.path + "/err");
        EXPECT_NE(err.find(r.message), std::string::npos) << err;
    }
}

// A record is what a run leaves behind: --record never empties one unless told to.
TEST(RecordedPanel, AnEarlierRecordIsKeptUnlessOverwriteIsGiven) {
    TempDir dir("ondalis-record");
    const std::string file = dir.path + "/run.csv";
    const std::string earlier =
        "time_s,dir,frame,kind,value,shown\n0.010,rx,AA 49 00 04 AA,ModulationIndex,0.25,0.3%\n";
    std::ofstream(file) << earlier;
    const std::vector<std::string> env{"QT_QPA_PLATFORM=offscreen", "XDG_CONFIG_HOME=" + dir.path,
                                       "ONDALIS_COM1=/nonexistent/ondalis-com1"};
    ChildProcess refused;
    refused.start(ONDALIS_PANEL_PATH, {.args = {"--record", file},
                                       .env = env,
                                       .out = dir.path + "/out",
                                       .err = dir.path + "/err"});
    const int status = refused.waitExit(kLimit);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << status;
    EXPECT_NE(readFile(dir.path + "/err")
                  .find("ondalis: cannot record to " + file + ": it is not empty (" +
                        std::to_string(earlier.size()) + " bytes); --overwrite replaces it\n"),
              std::string::npos)
        << readFile(dir.path + "/err");
    EXPECT_EQ(readFile(file), earlier);

    // An empty file holds nothing to lose; --overwrite replaces one that is not.
    const std::string empty = dir.path + "/empty.csv";
    std::ofstream{empty};
    for (const auto& args : {std::vector<std::string>{"--record", empty},
                             std::vector<std::string>{"--record", file, "--overwrite"}}) {
        ChildProcess panel;
        panel.start(ONDALIS_RECORD_PANEL_PATH,
                    {.args = args, .env = env, .out = dir.path + "/out", .err = dir.path + "/err"});
        ASSERT_TRUE(eventually([&] { return readFile(dir.path + "/out") == "not open\n"; }))
            << readFile(dir.path + "/out") << readFile(dir.path + "/err");
        EXPECT_EQ(readFile(args[1]), "time_s,dir,frame,kind,value,shown\n");
    }
}

// The folder of the settings file gets one record per opened port; killing the panel
// outright loses none of the rows it had written.
TEST(RecordedPanel, ARecordSurvivesThePanelBeingKilled) {
    TempDir dir("ondalis-record");
    test::Pty com1;
    const std::string records = dir.path + "/records";
    QDir().mkpath(QString::fromStdString(dir.path + "/ondalis"));
    std::ofstream(dir.path + "/ondalis/ondalis.conf") << "[record]\ndir=" << records << "\n";
    ChildProcess panel;
    panel.start(ONDALIS_RECORD_PANEL_PATH,
                {.env = {"QT_QPA_PLATFORM=offscreen", "XDG_CONFIG_HOME=" + dir.path,
                         "ONDALIS_COM1=" + com1.slavePath()},
                 .out = dir.path + "/out",
                 .err = dir.path + "/err"});
    ASSERT_TRUE(eventually([&] { return readFile(dir.path + "/out") == "open\n"; }))
        << readFile(dir.path + "/out") << readFile(dir.path + "/err");
    const QStringList files = QDir(QString::fromStdString(records)).entryList(QDir::Files);
    ASSERT_EQ(files.size(), 1);
    const std::string file = records + "/" + files[0].toStdString();

    constexpr int kFrames = 40;
    for (int i = 0; i < kFrames; ++i) com1.write({0xAA, 0x49, 0x00, std::uint8_t(i), 0xAA});
    const std::string last = "rx,AA 49 00 27 AA,ModulationIndex,2.4375,2.4%\n";
    ASSERT_TRUE(eventually([&] {
        const std::string text = readFile(file);
        return text.size() >= last.size() && text.ends_with(last);
    })) << readFile(file);
    ASSERT_EQ(kill(panel.pid, SIGKILL), 0);
    ASSERT_NE(panel.waitExit(kLimit), -1);

    std::vector<RecordRow> rows;
    std::string error;
    ASSERT_TRUE(readRecord(file, rows, error)) << error;
    ASSERT_EQ(rows.size(), std::size_t(kFrames));
    for (int i = 0; i < kFrames; ++i) {
        EXPECT_EQ(rows[i].bytes,
                  (std::vector<std::uint8_t>{0xAA, 0x49, 0x00, std::uint8_t(i), 0xAA}));
        EXPECT_EQ(rows[i].kind, "ModulationIndex");
    }
}

// A record of irregular timing, played back to a port that the test opens as the panel
// would: the rx bytes come in order, each row at its time after the first.
TEST(Replay, PlaysTheReceivedRowsOfARecordWithTheirTimingThenEnds) {
    TempDir dir("ondalis-record");
    const std::string file = dir.path + "/run.csv";
    struct Row {
        double time;
        const char* line;
    };
    const Row rows[] = {
        {12.500, "rx,AA 49 00 04 AA,ModulationIndex,0.25,0.3%"},
        {12.517, "rx,37,stray,,"},
        {12.520, "rx,AA 50 00 64 AA,CommutationPeriod,130.208333,130.2 Hz"},
        {12.560, "tx,AA 50 01 01 AA,CommSwitch,1,"},
        {12.561, "rx,AA 42 FF 92 AA,PhaseOffset,-0.0503540039,-0.1\xC2\xB0"},
        {12.561, "rx,AA 41 40 00 AA,PhaseIncrement,1.875,1.88\xC2\xB0"},
        {12.690,
         "rx,AA 50 00 00 AA,CommutationPeriod,,Division par z\xC3\xA9ro en virgule flottante."},
        {12.698, "rx,AA 56 01 E0 AA,BatteryVoltage,23.8125,23.8125"},
        {12.950, "rx,AA 4D 00 E1 AA,BatteryCurrent,0.998757102,0.998757102"},
        {13.310, "rx,AA 49 06 40 AA,ModulationIndex,100,100.0%"},
    };
    {
        std::ofstream out(file);
        out << "time_s,dir,frame,kind,value,shown\n";
        for (const Row& r : rows)
            out << std::fixed << std::setprecision(3) << r.time << ',' << r.line << '\n';
        out << "13.320,rx,AA 49 0";  // cut short when the panel was killed: not played
    }
    std::vector<RecordRow> played;
    for (const Row& r : rows) {
        RecordRow row;
        ASSERT_TRUE(parseRow("0," + std::string(r.line), row));
        row.time = r.time;
        if (row.received) played.push_back(row);
    }

    for (const double speed : {1.0, 4.0}) {
        ChildProcess sim;
        const std::string link = dir.path + "/COM1";
        std::vector<std::string> args{"--replay", file, "--link", link};
        if (speed != 1.0) args.insert(args.end(), {"--speed", "4"});
        sim.start(ONDALIS_SIM_PATH,
                  {.args = args, .out = dir.path + "/sim.out", .err = dir.path + "/sim.err"});
        // Opened before the simulator watches for the opening's flush, the replay would never
        // start.
        ASSERT_TRUE(eventually([&] {
            return readFile(dir.path + "/sim.out").find("once the panel opens") !=
                   std::string::npos;
        }));
        // Time passes before the panel comes: the replay waits for it.
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        PosixSerialPort port([&](const std::string&) { return link; });
        port.setComName("Com1");
        ASSERT_EQ(port.OpenPort(), 0);

        std::vector<std::uint8_t> got;
        std::vector<std::chrono::steady_clock::time_point> at;
        const auto end = std::chrono::steady_clock::now() + kLimit;
        std::size_t expectedBytes = 0;
        for (const RecordRow& r : played) expectedBytes += r.bytes.size();
        for (std::uint8_t b; got.size() < expectedBytes && std::chrono::steady_clock::now() < end;)
            if (port.ReadByte(b)) {
                at.push_back(std::chrono::steady_clock::now());
                got.push_back(b);
            }
        std::vector<std::uint8_t> expected;
        std::vector<std::size_t> firstByte;
        for (const RecordRow& r : played) {
            firstByte.push_back(expected.size());
            expected.insert(expected.end(), r.bytes.begin(), r.bytes.end());
        }
        ASSERT_EQ(got, expected) << "speed " << speed;
        // Lateness of each row against the schedule, from the start that fits best: a busy
        // machine may hold back the sender or this reader, never bring a byte early.
        std::vector<double> late;
        for (std::size_t i = 0; i < played.size(); ++i) {
            const double want = (played[i].time - played[0].time) / speed;
            late.push_back(std::chrono::duration<double>(at[firstByte[i]] - at[0]).count() - want);
        }
        const double start = *std::min_element(late.begin(), late.end());
        for (double& l : late) l -= start;
        std::sort(late.begin(), late.end());
        // A few ms as a rule; the margins are for two shared, busy cores, where the median
        // alone has reached 7 ms. A replay that lost the timing is late by whole rows' gaps.
        EXPECT_LT(late[late.size() / 2], 0.030) << "speed " << speed;
        EXPECT_LT(late.back(), 0.150) << "speed " << speed;
        std::printf("replay at speed %g: median lateness %.1f ms, worst %.1f ms\n", speed,
                    late[late.size() / 2] * 1000, late.back() * 1000);
        const int status = sim.waitExit(kLimit);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
            << readFile(dir.path + "/sim.err");
    }
}

// A panel that stops reading before the end has not seen the run: the replay says how much
// it did not take and fails, rather than saying it is done.
TEST(Replay, SaysHowMuchThePanelDidNotTakeAndFails) {
    TempDir dir("ondalis-record");
    const std::string file = dir.path + "/run.csv";
    constexpr int kRows = 20, kRead = 30;
    {
        std::ofstream out(file);
        out << "time_s,dir,frame,kind,value,shown\n";
        for (int i = 0; i < kRows; ++i)
            out << "0." << std::setw(3) << std::setfill('0') << i
                << "0,rx,AA 49 00 04 AA,ModulationIndex,0.25,0.3%\n";
    }
    ChildProcess sim;
    const std::string link = dir.path + "/COM1";
    sim.start(ONDALIS_SIM_PATH, {.args = {"--replay", file, "--link", link},
                                 .out = dir.path + "/sim.out",
                                 .err = dir.path + "/sim.err"});
    // Until it says it waits for the panel, the opening's flush might come before it watches
    // for one, and the replay would never start.
    ASSERT_TRUE(eventually([&] {
        return readFile(dir.path + "/sim.out").find("once the panel opens") != std::string::npos;
    }));
    // Opened as the panel opens it (the flush starts the replay), then read a byte at a
    // time, so that no read ahead takes more than kRead off the line.
    const int fd = ::open(link.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    ::tcflush(fd, TCIFLUSH);
    int got = 0;
    for (std::uint8_t b; got < kRead;) {
        pollfd ready{fd, POLLIN, 0};
        if (::poll(&ready, 1, int(std::chrono::milliseconds(kLimit).count())) != 1 ||
            ::read(fd, &b, 1) != 1)
            break;
        ++got;
    }
    ASSERT_EQ(got, kRead);
    // Then the panel reads no more, its port still open.
    const int status = sim.waitExit(kLimit);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << status;
    EXPECT_EQ(readFile(dir.path + "/sim.err"),
              "ondalis-sim: replay incomplete: the panel did not take 70 of 100 bytes (70 left "
              "unread when it stopped reading for 5 s)\n");
    EXPECT_EQ(readFile(dir.path + "/sim.out").find("replay done"), std::string::npos);
    ::close(fd);
}

// The last row is the panel's only when it has read it: until then the replay keeps the line
// up, however soon after writing it looks. Several runs, since the kernel's hand-over of a
// pty's input is sometimes quick enough to hide a replay that looked too soon.
TEST(Replay, KeepsTheLineUpUntilThePanelHasReadTheLastRow) {
    TempDir dir("ondalis-record");
    const std::string file = dir.path + "/run.csv";
    {
        std::ofstream out(file);
        out << "time_s,dir,frame,kind,value,shown\n"
            << "0.000,rx,AA 49 06 40 AA,ModulationIndex,100,100.0%\n";
    }
    for (int run = 0; run < 3; ++run) {
        ChildProcess sim;
        const std::string link = dir.path + "/COM1";
        sim.start(ONDALIS_SIM_PATH, {.args = {"--replay", file, "--link", link, "--verbose"},
                                     .out = dir.path + "/sim.out",
                                     .err = dir.path + "/sim.err"});
        ASSERT_TRUE(eventually([&] {
            return readFile(dir.path + "/sim.out").find("once the panel opens") !=
                   std::string::npos;
        }));
        const int fd = ::open(link.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
        ASSERT_GE(fd, 0);
        ::tcflush(fd, TCIFLUSH);
        // Written: a replay that took the line for empty would end within moments.
        ASSERT_TRUE(eventually([&] {
            return readFile(dir.path + "/sim.out").find("ModulationIndex") != std::string::npos;
        }));
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        EXPECT_EQ(sim.waitExit(std::chrono::milliseconds(0)), -1) << "run " << run;

        std::uint8_t row[5] = {};
        std::size_t got = 0;
        for (pollfd ready{fd, POLLIN, 0};
             got < sizeof row &&
             ::poll(&ready, 1, int(std::chrono::milliseconds(kLimit).count())) == 1;) {
            const ssize_t n = ::read(fd, row + got, sizeof row - got);
            if (n <= 0) break;
            got += std::size_t(n);
        }
        EXPECT_EQ(got, sizeof row) << "run " << run;
        EXPECT_EQ(std::vector<std::uint8_t>(row, row + got),
                  (std::vector<std::uint8_t>{0xAA, 0x49, 0x06, 0x40, 0xAA}));
        const int status = sim.waitExit(kLimit);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
            << readFile(dir.path + "/sim.err");
        EXPECT_NE(readFile(dir.path + "/sim.out").find("replay done"), std::string::npos);
        ::close(fd);
    }
}

}  // namespace
}  // namespace ondalis
