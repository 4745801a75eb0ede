#include "rows/row_source.h"

#include <unistd.h>

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QLocalServer>
#include <QLocalSocket>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "support/event_loop.h"
#include "support/stderr_capture.h"
#include "support/temp_dir.h"

namespace ondalis {
namespace {

using test::runUntil;
using test::TempDir;

constexpr int kLimitMs = 20000;  // two shared, busy cores

const std::string kRows[] = {
    "12.345,rx,AA 50 00 64 AA,CommutationPeriod,130.208333,130.2 Hz\n",
    "12.402,tx,AA 54 00 10 AA,VoltageSetpoint,16,\n",
    "12.690,rx,AA 50 00 00 AA,CommutationPeriod,,Division par z\xC3\xA9ro en virgule flottante.\n",
    "12.950,rx,AA 4D 00 E1 AA,BatteryCurrent,0.998757102,0.998757102\n",
};

// Everything a source says, in order.
struct Heard {
    std::vector<std::string> rows;  // as formatRow writes them back
    std::vector<FeedEvent> events;
    std::vector<QByteArray> skipped;
    int connects = 0;
    int disconnects = 0;

    explicit Heard(RowSource& source) {
        QObject::connect(&source, &RowSource::rowRead,
                         [this](const RecordRow& r) { rows.push_back(formatRow(r)); });
        QObject::connect(&source, &RowSource::eventRead,
                         [this](const FeedEvent& e) { events.push_back(e); });
        QObject::connect(&source, &RowSource::lineSkipped,
                         [this](const QByteArray& l) { skipped.push_back(l); });
        QObject::connect(&source, &RowSource::connected, [this] { ++connects; });
        QObject::connect(&source, &RowSource::disconnected, [this] { ++disconnects; });
    }
};

// A source reading `name` in a fresh folder, its signals heard, not started yet.
struct Reading {
    TempDir dir{"ondalis-rows"};
    std::string path;
    RowSource source;
    Heard heard{source};

    Reading(RowSource::Origin origin, const std::string& name)
        : path(dir.path + "/" + name), source(origin, QString::fromStdString(path)) {}
};

// A stand-in for the panel's side of the feed: a real listening socket at `path`.
struct Panel {
    QLocalServer server;
    QLocalSocket* reader = nullptr;

    explicit Panel(const std::string& path) {
        QObject::connect(&server, &QLocalServer::newConnection,
                         [this] { reader = server.nextPendingConnection(); });
        EXPECT_TRUE(server.listen(QString::fromStdString(path))) << path;
    }
    void write(const std::string& text) {
        reader->write(text.data(), qint64(text.size()));
        reader->flush();
    }
};

// A feed source with a panel already listening at its path.
struct Served : Reading {
    Panel panel{path};

    Served() : Reading(RowSource::Origin::Feed, "feed") {}
    // Started, and the panel holding the source's connection.
    bool start() {
        source.start();
        return runUntil([&] { return panel.reader != nullptr; }, kLimitMs);
    }
};

void append(const std::string& path, const std::string& text) {
    std::ofstream(path, std::ios::app | std::ios::binary) << text;
}

TEST(RowSourceFeed, RowsCutAnywhereArriveWholeAndEventsAndGarbageAreToldApart) {
    Served r;
    RowSource& source = r.source;
    Heard& heard = r.heard;
    Panel& panel = r.panel;
    ASSERT_TRUE(r.start());
    ASSERT_TRUE(runUntil([&] { return heard.connects == 1; }, kLimitMs));

    panel.write(feedGreetingLine("0.1.0", "2026-12-16T17:54:04.123Z") + kRecordHeader +
                portOpenLine("COM1", "/dev/pts/3") + kRows[0] + kRows[1].substr(0, 9));
    ASSERT_TRUE(runUntil([&] { return heard.rows.size() == 1; }, kLimitMs));
    // The rest of the row cut above, then a row in single bytes.
    panel.write(kRows[1].substr(9) + "not a row\n# calibration started\n");
    for (char c : kRows[2]) panel.write(std::string(1, c));
    panel.write(kRows[3] + droppedLine(5));
    ASSERT_TRUE(runUntil([&] { return heard.events.size() == 4; }, kLimitMs));

    EXPECT_EQ(heard.rows, std::vector<std::string>(std::begin(kRows), std::end(kRows)));
    ASSERT_EQ(heard.events.size(), 4u);
    EXPECT_EQ(heard.events[0].kind, FeedEvent::Kind::Greeting);
    EXPECT_EQ(heard.events[0].timeZero, "2026-12-16T17:54:04.123Z");
    EXPECT_EQ(heard.events[1].kind, FeedEvent::Kind::PortOpen);
    EXPECT_EQ(heard.events[1].device, "/dev/pts/3");
    EXPECT_EQ(heard.events[2].kind, FeedEvent::Kind::Unknown);
    EXPECT_EQ(heard.events[2].text, "calibration started");
    EXPECT_EQ(heard.events[3].kind, FeedEvent::Kind::Dropped);
    EXPECT_EQ(heard.events[3].count, 5u);
    EXPECT_EQ(heard.skipped, std::vector<QByteArray>{"not a row"});
    EXPECT_EQ(source.skippedLines(), 1u);
}

// No panel yet, then one, then it goes mid-row, then another one serves the same path.
TEST(RowSourceFeed, WaitsForAPanelAndFindsTheNextOneAfterItGoes) {
    Reading r(RowSource::Origin::Feed, "feed");
    RowSource& source = r.source;
    Heard& heard = r.heard;
    source.start();
    EXPECT_FALSE(source.isConnected());

    for (int round = 1; round <= 2; ++round) {
        auto panel = std::make_unique<Panel>(r.path);
        ASSERT_TRUE(runUntil([&] { return heard.connects == round && panel->reader; }, kLimitMs))
            << "round " << round;
        EXPECT_TRUE(source.isConnected());
        panel->write(kRows[round] + kRows[0].substr(0, 20));  // the last row cut short
        ASSERT_TRUE(runUntil([&] { return heard.rows.size() == std::size_t(round); }, kLimitMs));
        panel.reset();  // gone, as a panel killed mid-row
        ASSERT_TRUE(runUntil([&] { return heard.disconnects == round; }, kLimitMs));
        EXPECT_FALSE(source.isConnected());
    }
    EXPECT_EQ(heard.rows, (std::vector<std::string>{kRows[1], kRows[2]}));
    EXPECT_TRUE(heard.skipped.empty());
}

TEST(RowSourceFeed, AnOverlongLineIsSkippedOnceAndTheNextRowRead) {
    Served r;
    ASSERT_TRUE(r.start());
    r.panel.write(std::string(3 * RowSource::kMaxLine, 'x') + "\n" + kRows[0]);
    ASSERT_TRUE(runUntil([&] { return !r.heard.rows.empty(); }, kLimitMs));
    EXPECT_EQ(r.heard.rows, std::vector<std::string>{kRows[0]});
    EXPECT_EQ(r.source.skippedLines(), 1u);
}

// A record still being written: what is there, then each line as it is completed, a file
// that comes later, and one written anew.
TEST(RowSourceFile, FollowsAGrowingRecordAndWaitsForALastLineToEnd) {
    Reading r(RowSource::Origin::File, "run.csv");
    RowSource& source = r.source;
    Heard& heard = r.heard;
    const std::string& file = r.path;
    source.start();
    EXPECT_FALSE(source.isConnected());

    append(file, kRecordHeader + kRows[0] + kRows[1] + kRows[2].substr(0, 30));
    ASSERT_TRUE(runUntil([&] { return heard.rows.size() == 2; }, kLimitMs));
    EXPECT_EQ(heard.connects, 1);
    append(file, kRows[2].substr(30, 10));
    append(file, kRows[2].substr(40) + kRows[3]);
    ASSERT_TRUE(runUntil([&] { return heard.rows.size() == 4; }, kLimitMs));
    EXPECT_EQ(heard.rows, std::vector<std::string>(std::begin(kRows), std::end(kRows)));

    std::ofstream(file, std::ios::trunc) << kRecordHeader << kRows[3];
    ASSERT_TRUE(runUntil([&] { return heard.rows.size() == 5; }, kLimitMs));
    EXPECT_EQ(heard.rows.back(), kRows[3]);
    EXPECT_EQ(heard.disconnects, 1);
    EXPECT_EQ(heard.connects, 2);
    EXPECT_TRUE(heard.events.empty());
    EXPECT_TRUE(heard.skipped.empty());

    // A reader about to draw takes what was appended at once, with no event loop turn.
    append(file, kRows[0]);
    source.readNow();
    ASSERT_EQ(heard.rows.size(), 6u);
    EXPECT_EQ(heard.rows.back(), kRows[0]);
}

// The name is followed, not the file. A record deleted while its writer still holds it, then
// written again under the same name (as one does before reusing a name); a record emptied
// and written anew; another file moved over the name. Each time the rows the old file still
// had come first, then the new file's from its start, and one line says what happened.
TEST(RowSourceFile, FollowsTheNameAcrossAReplaceATruncateAndARename) {
    Reading r(RowSource::Origin::File, "run.csv");
    RowSource& source = r.source;
    Heard& heard = r.heard;
    const std::string& file = r.path;
    const std::string program = QCoreApplication::applicationName().toStdString();
    const auto line = [&](const char* why) {
        return program + ": " + file + " " + why + "; reading it from its start\n";
    };
    // Runs the loop until `done`, and what the source said on standard error meanwhile.
    const auto until = [](auto done) {
        bool ok = false;
        std::string said = test::stderrOf([&] { ok = runUntil(done, kLimitMs); });
        return ok ? said : "(timed out) " + said;
    };

    std::ofstream writer(file, std::ios::binary);  // a panel's record, open for writing
    writer << kRecordHeader << kRows[0] << std::flush;
    source.start();
    ASSERT_EQ(until([&] { return heard.rows.size() == 1; }), "");

    // Deleted: the writer goes on in the file it holds, and so does the source.
    ASSERT_EQ(::unlink(file.c_str()), 0);
    writer << kRows[1] << std::flush;
    ASSERT_EQ(until([&] { return heard.rows.size() == 2; }), "");
    // Written again under its name, the old one's last row still on its way.
    writer << kRows[2] << std::flush;
    writer.close();
    append(file, kRecordHeader + kRows[3]);
    ASSERT_EQ(until([&] { return heard.rows.size() == 4; }), line("is another file now"));
    EXPECT_EQ(heard.disconnects, 1);
    EXPECT_EQ(heard.connects, 2);

    // Emptied and written anew, shorter than it was.
    ASSERT_EQ(::truncate(file.c_str(), 0), 0);
    append(file, kRows[1]);
    ASSERT_EQ(until([&] { return heard.rows.size() == 5; }), line("shrank"));
    EXPECT_EQ(heard.disconnects, 2);
    EXPECT_EQ(heard.connects, 3);

    // Another file moved over the name, longer than the one it replaces.
    const std::string other = r.dir.path + "/other.csv";
    append(other, kRecordHeader + kRows[2] + kRows[0] + kRows[3]);
    ASSERT_EQ(::rename(other.c_str(), file.c_str()), 0);
    ASSERT_EQ(until([&] { return heard.rows.size() == 8; }), line("is another file now"));
    EXPECT_EQ(heard.disconnects, 3);
    EXPECT_EQ(heard.connects, 4);

    EXPECT_EQ(heard.rows, (std::vector<std::string>{kRows[0], kRows[1], kRows[2], kRows[3],
                                                    kRows[1], kRows[2], kRows[0], kRows[3]}));
    EXPECT_TRUE(heard.skipped.empty());
    EXPECT_EQ(source.skippedLines(), 0u);
    // And it goes on following the file now under the name.
    append(file, kRows[1]);
    ASSERT_EQ(until([&] { return heard.rows.size() == 9; }), "");
}

}  // namespace
}  // namespace ondalis
