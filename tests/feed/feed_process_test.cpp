// The real panel in its own process, on a pseudo-terminal, its feed read through real sockets.
#include <fcntl.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "feed/feed_client.h"
#include "rows/feed_lines.h"
#include "rows/record_reader.h"
#include "support/child_process.h"
#include "support/eventually.h"
#include "support/pty.h"
#include "support/temp_dir.h"

namespace ondalis {
namespace {

using test::ChildProcess;
using test::eventually;
using test::FeedClient;
using test::readFile;
using test::TempDir;

constexpr auto kLimit = test::kProcessLimit;

bool exists(const std::string& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0;
}

std::vector<std::uint8_t> frame(std::uint8_t letter, int payload) {
    return {0xAA, letter, std::uint8_t(payload >> 8), std::uint8_t(payload), 0xAA};
}

// The lines of a feed after its first two (the greeting and the header).
std::vector<std::string> linesAfterWelcome(const std::string& text) {
    std::vector<std::string> lines;
    for (std::size_t at = 0, nl; (nl = text.find('\n', at)) != std::string::npos; at = nl + 1)
        lines.push_back(text.substr(at, nl - at));
    if (lines.size() >= 2) lines.erase(lines.begin(), lines.begin() + 2);
    return lines;
}

std::vector<RecordRow> rowsOf(const std::vector<std::string>& lines) {
    std::vector<RecordRow> rows;
    for (const std::string& line : lines) {
        RecordRow row;
        FeedEvent event;
        if (parseFeedLine(line, row, event) == LineKind::Row) rows.push_back(row);
    }
    return rows;
}

std::size_t count(const std::string& text, const std::string& part) {
    std::size_t n = 0;
    for (std::size_t at = 0; (at = text.find(part, at)) != std::string::npos; at += part.size())
        ++n;
    return n;
}

// A panel of its own: runtime and settings folders, a pseudo-terminal as COM1, and the panel
// driven through a FIFO (tests/feed/feed_panel.cpp) or the real program.
struct FedPanel {
    TempDir dir{"ondalis-feed"};
    std::string runtime = dir.path + "/run";
    std::string feed = runtime + "/ondalis/feed";
    std::string config = dir.path + "/config";
    std::unique_ptr<test::Pty> com1 = std::make_unique<test::Pty>();
    ChildProcess panel;
    int commands = -1;

    FedPanel() {
        std::filesystem::create_directories(config + "/ondalis");
        std::filesystem::create_directory(runtime);
        std::filesystem::permissions(runtime, std::filesystem::perms::owner_all);
    }
    ~FedPanel() {
        if (commands >= 0) ::close(commands);
    }
    void settings(const std::string& text) const {
        std::ofstream(config + "/ondalis/ondalis.conf") << text;
    }
    std::vector<std::string> env() const {
        return {"QT_QPA_PLATFORM=offscreen", "XDG_RUNTIME_DIR=" + runtime,
                "XDG_CONFIG_HOME=" + config, "ONDALIS_COM1=" + com1->slavePath()};
    }
    std::string out() const { return readFile(dir.path + "/out"); }
    std::string err() const { return readFile(dir.path + "/err"); }

    // The driven panel, up and its window shown.
    void start(std::vector<std::string> args = {}, std::vector<std::string> extraEnv = {}) {
        const std::string fifo = dir.path + "/commands";
        ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
        args.insert(args.begin(), fifo);
        std::vector<std::string> e = env();
        e.insert(e.end(), extraEnv.begin(), extraEnv.end());
        panel.start(ONDALIS_FEED_PANEL_PATH,
                    {.args = args, .env = e, .out = dir.path + "/out", .err = dir.path + "/err"});
        ASSERT_TRUE(eventually([&] { return out().starts_with("ready\n"); })) << out() << err();
        commands = ::open(fifo.c_str(), O_WRONLY | O_CLOEXEC);
        ASSERT_GE(commands, 0);
    }
    // The real program, as a user starts it.
    void startProgram(const std::vector<std::string>& args) {
        panel.start(
            ONDALIS_PANEL_PATH,
            {.args = args, .env = env(), .out = dir.path + "/out", .err = dir.path + "/err"});
    }
    // '1' clicks COM1 in the menu, 's' the communication switch; waits for the panel's word.
    void command(char c, const std::string& answer) {
        const std::size_t before = count(out(), answer);
        ASSERT_EQ(::write(commands, &c, 1), 1);
        ASSERT_TRUE(eventually([&] { return count(out(), answer) > before; }))
            << "no \"" << answer << "\" after '" << c << "': " << out() << err();
    }
};

bool receivedUntil(FeedClient& reader, const std::string& part) {
    return eventually([&] { return reader.pump().find(part) != std::string::npos; });
}

// One run: two readers (one from the start, one joining late), the port opened, rows, the
// switch, the port closed from the menu, opened again, and its device lost; a record of the
// same run beside it.
TEST(PanelFeed, AReaderGetsTheRecordsRowsWithThePortsEventsBetweenThem) {
    FedPanel run;
    const std::string record = run.dir.path + "/run.csv";
    run.start({"--record", record});
    FeedClient early(run.feed);
    const std::string open = portOpenLine("COM1", run.com1->slavePath());
    ASSERT_TRUE(receivedUntil(early, "time_s,dir,frame,kind,value,shown\n"));
    EXPECT_TRUE(early.got.starts_with("# ondalis 0.1.0 feed, time zero ")) << early.got;

    run.command('1', "COM1 open");
    ASSERT_TRUE(receivedUntil(early, open)) << early.got;
    run.com1->write({0x37});  // a stray byte, then whole frames
    for (int i = 0; i < 10; ++i) run.com1->write(frame('I', i * 100));
    ASSERT_TRUE(receivedUntil(early, "ModulationIndex,56.25,56.3%\n")) << early.got;
    run.command('s', "switched");  // CommSwitch goes out
    ASSERT_TRUE(receivedUntil(early, ",CommSwitch,1,\n")) << early.got;

    FeedClient late(run.feed);
    ASSERT_TRUE(receivedUntil(late, open));
    EXPECT_EQ(linesAfterWelcome(late.got),
              std::vector<std::string>{open.substr(0, open.size() - 1)});
    for (int i = 0; i < 5; ++i) run.com1->write(frame('V', 480 + i));
    ASSERT_TRUE(receivedUntil(late, ",BatteryVoltage,24.0109375,24.0109375\n")) << late.got;

    run.command('1', "COM1 closed");
    run.command('1', "COM1 open");
    run.com1->write(frame('P', 100));
    ASSERT_TRUE(receivedUntil(early, ",CommutationPeriod,130.208333,130.2 Hz\n"));
    run.com1->closeMaster();
    const std::string lost = portClosedLine("COM1", kClosedDeviceLost);
    ASSERT_TRUE(receivedUntil(early, lost)) << early.got;
    ASSERT_TRUE(receivedUntil(late, lost)) << late.got;

    // The events, in their places among the rows.
    const std::vector<std::string> lines = linesAfterWelcome(early.got);
    std::vector<std::string> events;
    for (const std::string& l : lines)
        if (l.starts_with('#')) events.push_back(l + '\n');
    EXPECT_EQ(events,
              (std::vector<std::string>{open, portClosedLine("COM1", kClosedByMenu), open, lost}));
    // The late reader's lines are the early one's from where it joined.
    const std::vector<std::string> lateLines = linesAfterWelcome(late.got);
    ASSERT_GE(lines.size(), lateLines.size());
    EXPECT_TRUE(
        std::equal(lateLines.begin() + 1, lateLines.end(), lines.end() - (lateLines.size() - 1)));

    // The rows are the record's, with the same times but for where each clock started.
    ASSERT_EQ(::kill(run.panel.pid, SIGTERM), 0);
    const int status = run.panel.waitExit(kLimit);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status << run.err();
    std::vector<RecordRow> recorded;
    std::string error;
    ASSERT_TRUE(readRecord(record, recorded, error)) << error;
    const std::vector<RecordRow> fed = rowsOf(lines);
    ASSERT_EQ(fed.size(), recorded.size()) << early.got << readFile(record);
    ASSERT_EQ(fed.size(), 1u + 10 + 1 + 5 + 1);
    const double offset = fed[0].time - recorded[0].time;
    for (std::size_t i = 0; i < fed.size(); ++i) {
        EXPECT_EQ(
            formatRow({0, fed[i].received, fed[i].bytes, fed[i].kind, fed[i].value, fed[i].shown}),
            formatRow({0, recorded[i].received, recorded[i].bytes, recorded[i].kind,
                       recorded[i].value, recorded[i].shown}));
        EXPECT_NEAR(fed[i].time - recorded[i].time, offset, 0.0015) << i;
    }
    EXPECT_EQ(fed[0].kind, "stray");
    EXPECT_EQ(fed[11].kind, "CommSwitch");
}

// The line at the panel's full pace: a reader that never reads loses rows and is told, two
// that keep up lose none, and the panel takes every byte (its record holds every frame).
TEST(PanelFeed, AReaderThatNeverReadsHoldsBackNeitherThePanelNorTheOthers) {
    FedPanel run;
    const std::string record = run.dir.path + "/run.csv";
    // The share a reader may hold, small so it fills in seconds at the line's pace.
    run.start({"--record", record}, {"ONDALIS_FEED_HELD=8192"});
    run.command('1', "COM1 open");
    FeedClient sleeper(run.feed), a(run.feed), b(run.feed);
    ASSERT_TRUE(receivedUntil(a, "COM1"));
    ASSERT_TRUE(receivedUntil(b, "COM1"));

    constexpr int kFrames = 1200;
    std::thread line([&] {
        for (int i = 0; i < kFrames; ++i) run.com1->write(frame('I', i % 1601));
    });
    const auto started = std::chrono::steady_clock::now();
    const bool allThere = eventually(
        [&] {
            a.pump();
            b.pump();
            return count(a.got, "ModulationIndex") == kFrames &&
                   count(b.got, "ModulationIndex") == kFrames;
        },
        std::chrono::seconds(60));
    const double took =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    line.join();
    ASSERT_TRUE(allThere) << count(a.got, "ModulationIndex") << " "
                          << count(b.got, "ModulationIndex");
    std::printf("%d frames through the panel in %.1f s: %.0f bytes/s\n", kFrames, took,
                kFrames * 5 / took);

    // Once it reads again, the next event comes after how many rows it missed.
    run.command('1', "COM1 closed");
    const std::string closed = portClosedLine("COM1", kClosedByMenu);
    ASSERT_TRUE(receivedUntil(a, closed));
    ASSERT_TRUE(receivedUntil(sleeper, closed));
    const std::vector<std::string> lines = linesAfterWelcome(sleeper.got);
    ASSERT_GE(lines.size(), 3u);
    RecordRow unused;
    FeedEvent dropped;
    ASSERT_EQ(parseFeedLine(lines[lines.size() - 2], unused, dropped), LineKind::Event);
    ASSERT_EQ(dropped.kind, FeedEvent::Kind::Dropped) << lines[lines.size() - 2];
    const std::vector<RecordRow> got = rowsOf(lines);
    EXPECT_GT(got.size(), 0u);
    EXPECT_EQ(got.size() + dropped.count, std::size_t(kFrames));

    ASSERT_EQ(::kill(run.panel.pid, SIGTERM), 0);
    ASSERT_NE(run.panel.waitExit(kLimit), -1);
    std::vector<RecordRow> recorded;
    std::string error;
    ASSERT_TRUE(readRecord(record, recorded, error)) << error;
    EXPECT_EQ(recorded.size(), std::size_t(kFrames));
    const std::vector<RecordRow> fed = rowsOf(linesAfterWelcome(a.got));
    ASSERT_EQ(fed.size(), recorded.size());
    for (std::size_t i = 0; i < fed.size(); ++i) ASSERT_EQ(fed[i].bytes, recorded[i].bytes) << i;
    for (std::size_t i = 0; i < got.size(); ++i) ASSERT_EQ(got[i].bytes, recorded[i].bytes) << i;
}

// 33 readers, one that writes within bounds, one beyond, one gone mid-row: the panel serves
// the rest, and nothing any of them wrote reaches the line.
TEST(PanelFeed, ReadersBeyondThirtyTwoWritersAndReadersGoneMidRow) {
    FedPanel run;
    run.start();
    run.command('1', "COM1 open");
    std::vector<std::unique_ptr<FeedClient>> readers;
    for (int i = 0; i < 32; ++i) {
        readers.push_back(std::make_unique<FeedClient>(run.feed));
        ASSERT_TRUE(receivedUntil(*readers.back(), "# port open COM1")) << i;
    }
    FeedClient extra(run.feed);
    ASSERT_TRUE(eventually([&] { return extra.pump(), extra.ended; }));
    EXPECT_EQ(extra.got, tooManyReadersLine(32));

    FeedClient& quiet = *readers[0];
    FeedClient& chatty = *readers[1];
    ASSERT_TRUE(quiet.write(std::string(4096, '\xAA')));  // frames' bytes: none may reach the line
    ASSERT_TRUE(chatty.write(std::string(4097, '\xAA')));
    ASSERT_TRUE(eventually([&] { return chatty.pump(), chatty.ended; }));
    run.com1->write(frame('I', 1600));
    const std::string row = ",rx,AA 49 06 40 AA,ModulationIndex,100,100.0%\n";
    ASSERT_TRUE(receivedUntil(*readers[2], row));
    // A reader that reads part of a row and goes.
    char part[5];
    ASSERT_TRUE(eventually([&] {
        return ::recv(readers[3]->fd, part, sizeof part, MSG_DONTWAIT) == ssize_t(sizeof part);
    }));
    readers[3]->close();
    readers[2]->close();

    FeedClient next(run.feed);  // two places are free again
    ASSERT_TRUE(receivedUntil(next, "# port open COM1"));
    run.com1->write(frame('I', 800));
    const std::string second = ",rx,AA 49 03 20 AA,ModulationIndex,50,50.0%\n";
    for (std::size_t i = 4; i < readers.size(); ++i)
        ASSERT_TRUE(receivedUntil(*readers[i], second)) << i;
    ASSERT_TRUE(receivedUntil(quiet, second));
    ASSERT_TRUE(receivedUntil(next, second));
    EXPECT_TRUE(run.com1->readAll(std::chrono::milliseconds(300)).empty());
}

// Ended by a signal, the panel closes as its window would: the port's close reaches the
// readers, then the socket goes.
TEST(PanelFeed, ASignalEndsThePanelInOrderAndRemovesTheSocket) {
    for (const int sig : {SIGTERM, SIGINT, SIGHUP}) {
        FedPanel run;
        run.start();
        run.command('1', "COM1 open");
        FeedClient reader(run.feed);
        ASSERT_TRUE(receivedUntil(reader, "# port open COM1"));
        ASSERT_EQ(::kill(run.panel.pid, sig), 0);
        const int status = run.panel.waitExit(kLimit);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << sig << ": " << status;
        ASSERT_TRUE(eventually([&] { return reader.pump(), reader.ended; }));
        EXPECT_TRUE(reader.got.ends_with(portClosedLine("COM1", kClosedPanelClosing)))
            << reader.got;
        EXPECT_FALSE(exists(run.feed)) << sig;
        EXPECT_TRUE(exists(run.runtime + "/ondalis")) << sig;
    }
}

// With on_close = off, a stopping signal raises the lit switch before the port closes: the
// off frame goes out, and the feed tells it before the close. Without it, nothing is sent.
TEST(PanelFeed, ASignalWithOnCloseOffRaisesTheSwitchFirst) {
    for (const bool offOnClose : {true, false}) {
        SCOPED_TRACE(offOnClose ? "on_close=off" : "as it always was");
        FedPanel run;
        run.start(offOnClose ? std::vector<std::string>{"--limit", "on_close=off"}
                             : std::vector<std::string>{});
        run.command('1', "COM1 open");
        run.command('s', "switched");
        ASSERT_EQ(run.com1->readN(5), (std::vector<std::uint8_t>{0xAA, 0x50, 0x01, 0x01, 0xAA}));
        FeedClient reader(run.feed);
        ASSERT_TRUE(receivedUntil(reader, "# port open COM1"));
        ASSERT_EQ(::kill(run.panel.pid, SIGTERM), 0);
        const int status = run.panel.waitExit(kLimit);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
        const std::vector<std::uint8_t> off{0xAA, 0x50, 0x00, 0x00, 0xAA};
        EXPECT_EQ(run.com1->readAll(), offOnClose ? off : std::vector<std::uint8_t>{});
        ASSERT_TRUE(eventually([&] { return reader.pump(), reader.ended; }));
        const auto sent = reader.got.find(",tx,AA 50 00 00 AA,CommSwitch,0,");
        EXPECT_EQ(sent != std::string::npos, offOnClose) << reader.got;
        if (offOnClose) {
            EXPECT_LT(sent, reader.got.find("# port closed COM1 panel closing"));
        }
    }
}

// Where the feed is, or that there is none, as the command line and the settings ask.
TEST(PanelFeed, TheCommandLineAndTheSettingsFilePlaceOrTurnOffTheFeed) {
    struct Case {
        std::vector<std::string> args;
        std::string settings;
        std::string at;   // under the test's folder; empty: no feed anywhere
        std::string err;  // a line the panel says, if any
    };
    const Case cases[] = {
        {{}, "", "/run/ondalis/feed", ""},
        {{"--no-feed"}, "", "", ""},
        {{}, "[feed]\nenabled=false\n", "", ""},
        {{}, "[feed]\npath=@/else/where\n", "/else/where", ""},
        {{"--feed", "@/given"}, "[feed]\npath=@/else/where\nenabled=false\n", "/given", ""},
        {{}, "[feed]\nenabled=maybe\n", "", "no feed: [feed] enabled=maybe in "},
        {{"--record", "@/run.csv", "--no-limits"},
         "[feed\n",
         "",
         "no feed: cannot tell whether or where to serve it: settings file "},
    };
    for (const Case& c : cases) {
        FedPanel run;
        const auto here = [&](std::string s) {
            if (const std::size_t at = s.find('@'); at != std::string::npos)
                s.replace(at, 1, run.dir.path);
            return s;
        };
        std::vector<std::string> args;
        for (const std::string& a : c.args) args.push_back(here(a));
        run.settings(here(c.settings));
        run.start(args);
        const std::string where = c.settings + (c.args.empty() ? "" : " " + c.args[0]);
        if (!c.at.empty()) {
            const std::string path = run.dir.path + c.at;
            FeedClient reader(path);
            EXPECT_TRUE(receivedUntil(reader, "time_s,dir")) << path;
            struct stat st {};
            ASSERT_EQ(::lstat(path.c_str(), &st), 0);
            EXPECT_EQ(st.st_mode & 0777, 0600u) << path;
            ASSERT_EQ(::lstat(std::filesystem::path(path).parent_path().c_str(), &st), 0);
            EXPECT_EQ(st.st_mode & 0777, 0700u) << path;
        } else {
            EXPECT_FALSE(exists(run.feed)) << where;
            EXPECT_FALSE(exists(run.dir.path + "/else/where")) << where;
        }
        if (!c.err.empty())
            EXPECT_NE(run.err().find("ondalis: " + c.err), std::string::npos) << run.err();
        else
            EXPECT_EQ(run.err().find("ondalis:"), std::string::npos) << run.err();
    }
}

void socketAt(const std::string& path, bool listening) {
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::strncpy(addr.sun_path, path.c_str(), sizeof addr.sun_path - 1);
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    if (listening) {
        ASSERT_EQ(::listen(fd, 4), 0);
    }
    ::close(fd);
}

// One panel per path: a live feed is left to its panel, a stale socket replaced, anything
// else left alone; the program runs in every case.
TEST(PanelFeed, WhatIsAtThePathDecidesWhetherThisPanelServesIt) {
    FedPanel first;
    first.start();
    const struct {
        const char* what;
        std::function<void(const std::string&)> make;
        std::string message;  // "" : served
    } cases[] = {
        {"a stale socket", [](const std::string& p) { socketAt(p, true); }, ""},
        {"a live feed",
         {},
         "ondalis: another panel serves the feed at @; this one runs without a feed (--feed "
         "PATH serves it elsewhere)\n"},
        {"a file", [](const std::string& p) { std::ofstream(p) << "mine\n"; },
         "ondalis: no feed: @ is a file; left alone\n"},
        {"a folder", [](const std::string& p) { std::filesystem::create_directory(p); },
         "ondalis: no feed: @ is a folder; left alone\n"},
    };
    for (const auto& c : cases) {
        FedPanel run;
        std::string path = first.feed;
        if (c.make) {
            path = run.dir.path + "/feed";
            c.make(path);
        }
        run.startProgram({"--feed", path});
        if (c.message.empty()) {
            bool served = false;
            ASSERT_TRUE(eventually([&] {
                const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
                sockaddr_un addr{};
                addr.sun_family = AF_UNIX;
                std::strncpy(addr.sun_path, path.c_str(), sizeof addr.sun_path - 1);
                served = ::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
                ::close(fd);
                return served;
            })) << c.what;
            FeedClient reader(path);
            EXPECT_TRUE(receivedUntil(reader, "time_s,dir")) << c.what;
        } else {
            std::string message = c.message;
            message.replace(message.find('@'), 1, path);
            ASSERT_TRUE(eventually([&] { return run.err().find(message) != std::string::npos; }))
                << c.what << ": " << run.err();
            EXPECT_EQ(count(run.err(), "ondalis:"), 1u) << run.err();
            EXPECT_EQ(::waitpid(run.panel.pid, nullptr, WNOHANG), 0) << c.what << ": it ended";
        }
        if (std::string(c.what) == "a file") {
            EXPECT_EQ(readFile(path), "mine\n");
        }
    }
    // The first panel still serves its readers.
    FeedClient reader(first.feed);
    EXPECT_TRUE(receivedUntil(reader, "time_s,dir"));
}

}  // namespace
}  // namespace ondalis
