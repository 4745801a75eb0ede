/*
 * Drives the feed from both ends in one process: a server listens at a path inside a temporary
 * folder, clients connect to it, and the text each client gathers is compared with what was
 * published. Waits go through runUntil, which polls a condition while both ends make progress. A
 * test listens first, connects, waits until the reader is counted and only then publishes, because
 * a row is delivered only to readers already present. The later tests cover what already occupies
 * the path, and the panel's own feed, which turns frames and stray bytes into rows.
 */
#include "feed/feed_server.h"

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "feed/feed_client.h"
#include "feed/panel_feed.h"
#include "rows/feed_lines.h"
#include "support/event_loop.h"
#include "support/temp_dir.h"

namespace ondalis {
namespace {

using test::FeedClient;
using test::runUntil;
using test::TempDir;

// Ceiling in milliseconds for a single wait, so a condition that never comes true fails the test
// instead of hanging it.
constexpr int kLimitMs = 20000;
// A remark line, then the column names; the six columns match the six fields that row() writes.
const std::string kWelcome = "# hello\ntime_s,dir,frame,kind,value,shown\n";

// Only the time differs between rows: row(7) begins "7.000,rx,". The text therefore identifies the
// row, and order or gaps can be checked by plain comparison.
std::string row(int i) {
    return std::to_string(i) + ".000,rx,AA 49 00 01 AA,ModulationIndex,0.0625,0.1%\n";
}

// Also checks the contract of listen() on each call: the reason is empty exactly when the claim is
// Serving.
FeedServer::Claim claim(FeedServer& server) {
    std::string why;
    const auto c = server.listen(why);
    EXPECT_EQ(c == FeedServer::Claim::Serving, why.empty()) << why;
    return c;
}

// Waits on length, then compares the whole text. Because the wait uses >=, surplus bytes end it
// and fail the comparison at once, rather than running into the time limit.
bool received(FeedClient& c, const std::string& text) {
    return runUntil([&] { return c.pump().size() >= text.size(); }, kLimitMs) && c.got == text;
}

// lstat does not follow a symbolic link, so the mode is that of the entry itself; the mask drops
// the file type bits.
int mode(const std::string& path) {
    struct stat st {};
    EXPECT_EQ(::lstat(path.c_str(), &st), 0) << path;
    return st.st_mode & 0777;
}

TEST(FeedServer, AReaderGetsTheWelcomeTheOpenPortThenOnlyWhatComesAfter) {
    TempDir dir("ondalis-feed");
    const std::string path = dir.path + "/run/ondalis/feed";
    FeedServer server(path, kWelcome);
    ASSERT_EQ(claim(server), FeedServer::Claim::Serving);
    // The test never creates run/ondalis, so listen() has to make the missing folders, with the
    // last one open to its owner only.
    EXPECT_EQ(mode(dir.path + "/run/ondalis"), 0700);
    EXPECT_EQ(mode(path), 0600);

    FeedClient early(path);
    // A connect can succeed while the connection is still queued for accepting. Without this wait
    // the event below could be published before the server knows the reader.
    ASSERT_TRUE(runUntil([&] { return server.readerCount() == 1; }, kLimitMs));
    const std::string open = portOpenLine("COM1", "/dev/pts/3");
    server.publishEvent(open);
    // The event reaches the readers present now; the state line is kept for those who come later.
    // Early must see the open line once, not twice, and late gets it straight after the welcome,
    // without row(1).
    server.setStateLine(open);
    server.publishRow(row(1));
    FeedClient late(path);
    ASSERT_TRUE(runUntil([&] { return server.readerCount() == 2; }, kLimitMs));
    server.publishRow(row(2));
    EXPECT_TRUE(received(early, kWelcome + open + row(1) + row(2))) << early.got;
    EXPECT_TRUE(received(late, kWelcome + open + row(2))) << late.got;
}

// The one that never reads loses rows once its share is held, and is told how many when it
// has room again; the one that keeps up loses nothing.
TEST(FeedServer, AReaderThatDoesNotReadLosesRowsAndIsToldTheOthersLoseNone) {
    TempDir dir("ondalis-feed");
    const std::string path = dir.path + "/feed";
    // Each reader may have 64 KiB held for it. The first 20000 rows come to about 1.1 MB, at 52 to
    // 56 bytes a row, far beyond that share.
    FeedServer server(path, kWelcome, {.readers = 32, .held = 64 * 1024, .input = 4096});
    ASSERT_EQ(claim(server), FeedServer::Claim::Serving);
    FeedClient keeping(path), sleeping(path);
    ASSERT_TRUE(runUntil([&] { return server.readerCount() == 2; }, kLimitMs));

    // Beyond what the kernel and the held share together take; then, while it reads again,
    // rows until it has room and hears of its loss.
    int rows = 0;
    std::string all = kWelcome;
    const auto publish = [&] {
        server.publishRow(row(rows));
        all += row(rows++);
        // Emptied after each row, so this reader's backlog never builds up towards its share.
        keeping.pump();
    };
    while (rows < 20000) publish();
    ASSERT_TRUE(runUntil(
        [&] {
            publish();
            // Finds the first loss notice, then requires a row after it, which shows that delivery
            // resumed and did not just end with the notice.
            const std::size_t told = sleeping.pump().find("# dropped ");
            return told != std::string::npos &&
                   sleeping.got.find(",rx,", told) != std::string::npos;
        },
        kLimitMs));
    const std::string closed = portClosedLine("COM1", kClosedByMenu);
    server.publishEvent(closed);
    EXPECT_TRUE(received(keeping, all + closed));
    // The closing line is the last thing published, so a text ending in it is complete and can be
    // parsed below without a cut-off tail.
    ASSERT_TRUE(runUntil([&] { return sleeping.pump().ends_with(closed); }, kLimitMs));

    // The rows it got are in order, a run of them missing where it was told so.
    std::size_t at = 0, got = 0;
    std::uint64_t lost = 0;
    // Number of the row expected next. A row moves it on by one and a loss notice by its count:
    // after rows 0 to 1199 and a notice of 500 it is 1700, and the next row must be row(1700).
    int next = 0;
    ASSERT_TRUE(sleeping.got.starts_with(kWelcome));
    at = kWelcome.size();
    for (std::size_t nl; (nl = sleeping.got.find('\n', at)) != std::string::npos; at = nl + 1) {
        const std::string line = sleeping.got.substr(at, nl - at);
        RecordRow r;
        FeedEvent e;
        const LineKind kind = parseFeedLine(line, r, e);
        if (kind == LineKind::Event && e.kind == FeedEvent::Kind::Dropped) {
            lost += e.count;
            next += int(e.count);
        } else if (kind == LineKind::Row) {
            ASSERT_EQ(line + '\n', row(next)) << "after " << got << " rows";
            ++next;
            ++got;
        } else {
            ASSERT_EQ(line + '\n', closed);
        }
    }
    // Rows received plus rows reported lost must equal rows published, so a loss nobody was told
    // of fails here. The two checks after it make sure that both kinds really occurred.
    EXPECT_EQ(next, rows);
    EXPECT_GT(lost, 0u);
    EXPECT_GT(got, 0u);
}

TEST(FeedServer, ReadersBeyondTheMostAreToldAndClosed) {
    TempDir dir("ondalis-feed");
    const std::string path = dir.path + "/feed";
    FeedServer server(path, kWelcome, {.readers = 3, .held = 1 << 20, .input = 4096});
    ASSERT_EQ(claim(server), FeedServer::Claim::Serving);
    std::vector<std::unique_ptr<FeedClient>> readers;
    for (int i = 0; i < 4; ++i) readers.push_back(std::make_unique<FeedClient>(path));
    FeedClient& fourth = *readers.back();
    // The comma operator discards what pump() returns and leaves ended as the condition; pumping
    // is what lets the client notice the close.
    ASSERT_TRUE(runUntil([&] { return fourth.pump(), fourth.ended; }, kLimitMs));
    // The refusal is all it gets, with no welcome before it.
    EXPECT_EQ(fourth.got, tooManyReadersLine(3));
    EXPECT_EQ(server.readerCount(), 3);
    // One leaves; the next one is served.
    readers.front()->close();
    server.publishRow(row(1));
    // The place must be free before the next client connects, or it could be turned away as a
    // fourth reader.
    ASSERT_TRUE(runUntil([&] { return server.readerCount() == 2; }, kLimitMs));
    FeedClient next(path);
    ASSERT_TRUE(runUntil([&] { return server.readerCount() == 3; }, kLimitMs));
    EXPECT_TRUE(received(next, kWelcome));
}

// What a reader writes goes nowhere; past 4 KiB the reader is closed. One that only shuts its
// sending side goes on reading.
TEST(FeedServer, WhatAReaderWritesIsDiscardedAndTooMuchClosesIt) {
    TempDir dir("ondalis-feed");
    const std::string path = dir.path + "/feed";
    FeedServer server(path, kWelcome);
    ASSERT_EQ(claim(server), FeedServer::Claim::Serving);
    FeedClient quiet(path), chatty(path), halfClosed(path);
    ASSERT_TRUE(runUntil([&] { return server.readerCount() == 3; }, kLimitMs));
    ASSERT_TRUE(quiet.write(std::string(4096, 'q')));
    ASSERT_TRUE(halfClosed.write("bye\n"));
    ::shutdown(halfClosed.fd, SHUT_WR);
    // One byte more than quiet wrote: 4096 is still accepted, 4097 closes the reader.
    ASSERT_TRUE(chatty.write(std::string(4097, 'c')));
    ASSERT_TRUE(runUntil([&] { return chatty.pump(), chatty.ended; }, kLimitMs));
    EXPECT_EQ(server.readerCount(), 2);
    server.publishRow(row(7));
    EXPECT_TRUE(received(quiet, kWelcome + row(7)));
    // The server sees end of input on this connection but must not take that for a reader that has
    // left.
    EXPECT_TRUE(received(halfClosed, kWelcome + row(7)));
}

TEST(FeedServer, AReaderKilledMidRowIsForgottenAndTheOthersGoOn) {
    TempDir dir("ondalis-feed");
    const std::string path = dir.path + "/feed";
    FeedServer server(path, kWelcome);
    ASSERT_EQ(claim(server), FeedServer::Claim::Serving);
    FeedClient stays(path);
    auto killed = std::make_unique<FeedClient>(path);
    ASSERT_TRUE(runUntil([&] { return server.readerCount() == 2; }, kLimitMs));
    // Smaller than what is queued for this reader, so unread bytes remain when it closes. On Linux
    // the other end of a Unix stream socket then gets a connection reset, not a plain end of file.
    char part[7];
    server.publishRow(row(1));
    ASSERT_TRUE(runUntil([&] { return ::recv(killed->fd, part, sizeof part, MSG_DONTWAIT) > 0; },
                         kLimitMs));  // a piece of the row read, the rest left unread
    killed.reset();
    ASSERT_TRUE(runUntil([&] { return server.readerCount() == 1; }, kLimitMs));
    server.publishRow(row(2));
    EXPECT_TRUE(received(stays, kWelcome + row(1) + row(2)));
}

// One case of the table below: what make puts at the path, the claim listen() must return and what
// must be left afterwards. With leftAlone the same entry must survive; without it the path must be
// empty once the server is gone.
struct Occupant {
    const char* what;
    std::function<void(const std::string& path)> make;
    FeedServer::Claim claim;
    const char* message;  // part of the one line that says why
    bool leftAlone;
};

// One panel per path; a socket that nobody listens on is replaced, anything else is left as
// it was.
TEST(FeedServer, WhatIsAlreadyAtThePathDecidesWhetherThereIsAFeed) {
    TempDir dir("ondalis-feed");
    // Declared outside the table so that the live panel outlives the make call that starts it.
    std::unique_ptr<FeedServer> other;
    // Closing a bound Unix socket does not remove its file, which is how a stale socket comes
    // about. Giving the file to another user needs the privilege to change ownership.
    const auto socketAt = [](const std::string& path, bool listening, uid_t owner) {
        const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un addr{};
        addr.sun_family = AF_UNIX;
        std::strncpy(addr.sun_path, path.c_str(), sizeof addr.sun_path - 1);
        ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
        ASSERT_EQ(::chown(path.c_str(), owner, owner), 0);
        if (listening) {
            ASSERT_EQ(::listen(fd, 4), 0);
        }
        ::close(fd);  // listening or not, closed: nobody listens any more
    };
    const Occupant occupants[] = {
        {"nothing", [](const std::string&) {}, FeedServer::Claim::Serving, "", false},
        {"a stale socket", [&](const std::string& p) { socketAt(p, true, ::getuid()); },
         FeedServer::Claim::Serving, "", false},
        {"a live panel",
         [&](const std::string& p) {
             other = std::make_unique<FeedServer>(p, kWelcome);
             std::string why;
             ASSERT_EQ(other->listen(why), FeedServer::Claim::Serving) << why;
         },
         FeedServer::Claim::Busy, "another panel serves the feed at ", true},
        {"a file", [](const std::string& p) { std::ofstream(p) << "keep me\n"; },
         FeedServer::Claim::Refused, " is a file; left alone", true},
        {"a folder", [](const std::string& p) { std::filesystem::create_directory(p); },
         FeedServer::Claim::Refused, " is a folder; left alone", true},
        {"another user's socket", [&](const std::string& p) { socketAt(p, false, 12345); },
         FeedServer::Claim::Refused, " is a socket of another user; left alone", true},
    };
    int n = 0;
    for (const Occupant& o : occupants) {
        const std::string path = dir.path + "/feed" + std::to_string(n++);
        o.make(path);
        struct stat before {};
        const bool existed = ::lstat(path.c_str(), &before) == 0;
        {
            // The inner scope destroys the server before the path is looked at again, so the
            // checks below see what it leaves behind.
            FeedServer server(path, kWelcome);
            std::string why;
            EXPECT_EQ(server.listen(why), o.claim) << o.what << ": " << why;
            // An empty message is found in any text, so this says nothing for the cases that are
            // served.
            EXPECT_NE(why.find(o.message), std::string::npos) << o.what << ": " << why;
            if (o.claim != FeedServer::Claim::Serving) {
                EXPECT_NE(why.find(path), std::string::npos) << why;
            }
            EXPECT_EQ(why.find('\n'), std::string::npos) << why;
            if (o.claim == FeedServer::Claim::Serving) {
                FeedClient reader(path);
                EXPECT_TRUE(received(reader, kWelcome)) << o.what;
            }
        }
        struct stat after {};
        if (o.leftAlone) {
            ASSERT_EQ(::lstat(path.c_str(), &after), 0) << o.what;
            // Same inode and owner: the entry was neither replaced nor handed over. For the live
            // panel this means a second server does not take away the first one's socket.
            EXPECT_TRUE(existed && after.st_ino == before.st_ino && after.st_uid == before.st_uid)
                << o.what;
        } else {
            EXPECT_NE(::lstat(path.c_str(), &after), 0) << o.what << ": not removed at the end";
        }
        // Only now, because a server removes its socket when it goes, and the check above needs
        // the live panel's socket still there.
        other.reset();
    }
}

TEST(FeedServer, AFolderOfAnotherUserIsNotServedFrom) {
    TempDir dir("ondalis-feed");
    const std::string folder = dir.path + "/ondalis-1000";
    std::filesystem::create_directory(folder);
    ASSERT_EQ(::chown(folder.c_str(), 12345, 12345), 0);
    FeedServer server(folder + "/feed", kWelcome);
    std::string why;
    EXPECT_EQ(server.listen(why), FeedServer::Claim::Refused);
    // Comparing the whole line shows that ownership is the reason, not some other failure to set
    // up the socket.
    EXPECT_EQ(why, "no feed: the folder " + folder + " belongs to another user");
}

// With no reader the feed makes no row at all; a reader gets the rows of what happened once
// it came: a frame whose bytes straddle its coming is written whole, a stray byte read
// before it is not.
TEST(PanelFeed, RowsAreMadeOnlyForAReaderAndOnlyOfWhatItCouldHaveSeen) {
    TempDir dir("ondalis-feed");
    const std::string path = dir.path + "/feed";
    PanelFeed feed(path, "0.1.0");
    std::string why;
    ASSERT_EQ(feed.listen(why), FeedServer::Claim::Serving) << why;
    const auto now = [] { return std::chrono::steady_clock::now(); };
    const Frame frame{0xAA, 0x49, 0x00, 0x04, 0xAA};
    const ReceivedFrame received{frame, decodeTelemetry(0x49, 0x00, 0x04), now()};
    const LineTime beforeTheReader = now();
    feed.strayByte(0x11, beforeTheReader);
    feed.frameReceived(received);
    feed.frameSent({{0xAA, 0x54}, Gesture::VoltageSlide, now()});

    FeedClient reader(path);
    ASSERT_TRUE(runUntil([&] { return feed.server().readerCount() == 1; }, kLimitMs));
    // PanelFeed writes its own opening text, so the length is taken from what arrived, not from
    // kWelcome.
    const std::size_t welcome = reader.pump().size();
    // Handed over while the reader is present but stamped earlier: the time of the byte decides,
    // not the time of the call.
    feed.strayByte(0x22, beforeTheReader);
    feed.frameReceived({frame, received.reading, now()});
    // Serves as an end mark: once its row has arrived, rows made before it have arrived too.
    feed.strayByte(0x33, now());
    ASSERT_TRUE(
        runUntil([&] { return reader.pump().find(",33,") != std::string::npos; }, kLimitMs));
    const std::string rows = reader.got.substr(welcome);
    EXPECT_EQ(rows.find(",11,"), std::string::npos);
    EXPECT_EQ(rows.find(",22,"), std::string::npos);
    EXPECT_EQ(rows.find("AA 54"), std::string::npos);
    EXPECT_NE(rows.find(",rx,AA 49 00 04 AA,ModulationIndex,0.25,0.3%\n"), std::string::npos);
    // The frame and the byte 33, nothing else. The frame sent in before the reader came has the
    // same bytes as the later one, so only this count shows that it made no row.
    EXPECT_EQ(std::count(rows.begin(), rows.end(), '\n'), 2) << rows;
}

}  // namespace
}  // namespace ondalis
