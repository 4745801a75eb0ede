#include <gtest/gtest.h>

#include <QApplication>
#include <QBuffer>
#include <QElapsedTimer>
#include <QFile>
#include <QLocalServer>
#include <QLocalSocket>
#include <QScreen>
#include <QTest>
#include <cmath>
#include <fstream>
#include <memory>
#include <string>

#include "live_data.h"
#include "plot_window.h"
#include "rows/feed_lines.h"
#include "strip_chart.h"
#include "support/event_loop.h"
#include "support/temp_dir.h"
#include "view_model.h"

namespace ondalis {
namespace {

using test::runUntil;
using test::TempDir;

constexpr int kLimitMs = 20000;  // two shared, busy cores

TEST(View, FollowsTheNewestDataUntilPausedThenHoldsWhatWasShown) {
    View v;
    v.window = 30;
    EXPECT_EQ(shownRange(v, 100).from, 70);
    EXPECT_EQ(shownRange(v, 100).to, 100);
    v = togglePause(v, 100);
    // Rows keep coming while paused: the view stays where it was.
    EXPECT_EQ(shownRange(v, 250).from, 70);
    EXPECT_EQ(shownRange(v, 250).to, 100);
    v = togglePause(v, 250);
    EXPECT_FALSE(v.paused);
    EXPECT_EQ(shownRange(v, 250).from, 220);
}

TEST(View, WheelZoomsAndDragPansOnlyWhilePausedAndHomeGoesBackToTheEdge) {
    const struct {
        const char* gesture;
        View (*apply)(View);
        double from, to;
    } cases[] = {
        {"zoom in two notches at 80", [](View v) { return zoom(v, 80, 2); }, 80 - 10 / 1.5625,
         80 + 20 / 1.5625},
        {"zoom out one notch at the middle", [](View v) { return zoom(v, 85, -1); }, 85 - 18.75,
         85 + 18.75},
        {"pan to later", [](View v) { return pan(v, 12); }, 82, 112},
        {"pan to earlier", [](View v) { return pan(v, -40); }, 30, 60},
        {"zoom in far stops at a millisecond", [](View v) { return zoom(v, 70, 200); }, 70, 70.001},
    };
    View paused = togglePause(View{}, 100);
    for (const auto& c : cases) {
        const View v = c.apply(paused);
        EXPECT_NEAR(shownRange(v, 500).from, c.from, 1e-9) << c.gesture;
        EXPECT_NEAR(shownRange(v, 500).to, c.to, 1e-9) << c.gesture;
        // Following, the same gesture changes nothing; Home follows again.
        EXPECT_EQ(shownRange(c.apply(View{}), 500).from, 470) << c.gesture;
        EXPECT_EQ(shownRange(home(v), 500).from, 470) << c.gesture;
    }
}

TEST(View, AClickSetsTheReferenceAndAClickOnItClearsIt) {
    View v = pointAt(View{}, 12.5);
    EXPECT_EQ(v.cursor, 12.5);
    v = clickAt(v, 12.5, 0.1);
    EXPECT_EQ(v.reference, 12.5);
    v = pointAt(v, 14.0);
    EXPECT_EQ(v.reference, 12.5) << "moving the mouse keeps it";
    v = clickAt(v, 14.0, 0.1);
    EXPECT_EQ(v.reference, 14.0) << "a click elsewhere moves it";
    v = clickAt(v, 14.05, 0.1);
    EXPECT_FALSE(v.reference);
    EXPECT_FALSE(pointAt(v, std::nullopt).cursor);
}

const char kHeader[] = "time_s,dir,frame,kind,value,shown\n";
const char kSpeed[] = "1.000,rx,AA 50 00 64 AA,CommutationPeriod,130.208333,130.2 Hz\n";
const char kVolts[] = "1.010,rx,AA 56 01 E0 AA,BatteryVoltage,23.8125,23.8125\n";
const char kSetpoint[] = "1.500,tx,AA 54 01 00 AA,VoltageSetpoint,256,\n";
const char kSpeed2[] = "2.000,rx,AA 50 00 32 AA,CommutationPeriod,260.416667,260.4 Hz\n";

void append(const std::string& path, const std::string& text) {
    std::ofstream(path, std::ios::app | std::ios::binary) << text;
}

TEST(LiveData, AFollowedFileGivesItsCurvesAndCountsWhatIsNotARow) {
    TempDir dir("ondalis-plot-live");
    const std::string path = dir.path + "/run.csv";
    LiveData live(RowSource::Origin::File, QString::fromStdString(path), 3600);
    live.start();  // the file is not there yet: it waits
    append(path, std::string(kHeader) + kSpeed + "# a note\nnot a row at all\n" + kVolts +
                     kSetpoint + "2.000,rx,AA 50 00");  // the last row still being written
    ASSERT_TRUE(runUntil([&] { return live.rows() == 3 && live.skipped() == 1; }, kLimitMs))
        << live.rows() << " rows, " << live.skipped() << " skipped";
    EXPECT_EQ(live.data().shaftSpeed, (QList<QPointF>{{1.0, 130.208333 / 5}}));
    EXPECT_EQ(live.data().batteryVoltage, (QList<QPointF>{{1.01, 23.8125}}));
    ASSERT_EQ(live.data().commands.size(), 1u);
    EXPECT_EQ(live.data().commands[0].label, "Setpoint 256 (25 %)");

    append(path, std::string(kSpeed2).substr(17));  // the rest of the cut row
    ASSERT_TRUE(runUntil([&] { return live.rows() == 4; }, kLimitMs));
    EXPECT_EQ(live.data().shaftSpeed,
              (QList<QPointF>{{1.0, 130.208333 / 5}, {2.0, 260.416667 / 5}}));
    EXPECT_EQ(live.skipped(), 1u);
    EXPECT_TRUE(live.status().startsWith("following ")) << live.status().toStdString();
}

// A stand-in for the panel's end of the feed, on a real socket: greets each reader as the
// panel does, then writes what it is given.
struct Panel {
    QLocalServer server;
    QLocalSocket* reader = nullptr;

    Panel(const std::string& path, const char* timeZero) {
        QObject::connect(&server, &QLocalServer::newConnection, [this, timeZero] {
            reader = server.nextPendingConnection();
            write(std::string("# ondalis 0.1.0 feed, time zero ") + timeZero + "\n" + kHeader +
                  "# port open COM1 /dev/pts/3\n");
        });
        EXPECT_TRUE(server.listen(QString::fromStdString(path))) << path;
    }
    void write(const std::string& text) {
        reader->write(text.data(), qint64(text.size()));
        reader->flush();
    }
};

TEST(LiveData, TheFeedWaitsForThePanelAndKeepsItsRowsAcrossARestart) {
    TempDir dir("ondalis-plot-feed");
    const std::string path = dir.path + "/feed";
    LiveData live(RowSource::Origin::Feed, QString::fromStdString(path), 3600);
    live.start();
    ASSERT_TRUE(runUntil([&] { return live.status().startsWith("waiting for the panel"); }));

    auto panel = std::make_unique<Panel>(path, "2026-12-16T17:54:04.000Z");
    ASSERT_TRUE(runUntil([&] { return panel->reader && live.connected(); }, kLimitMs));
    panel->write(std::string(kSpeed) + "garbage\n# dropped 7\n" + kVolts);
    ASSERT_TRUE(runUntil([&] { return live.rows() == 2; }, kLimitMs));
    EXPECT_EQ(live.dropped(), 7u);
    EXPECT_EQ(live.skipped(), 1u);
    EXPECT_TRUE(live.status().contains("port COM1 open, /dev/pts/3"))
        << live.status().toStdString();

    // The panel quits, and another starts ten seconds after the first: its rows count from
    // its own time zero, and go on after the first panel's on the same axis.
    panel->write("1.2");  // a row cut off by the panel going
    panel.reset();
    ASSERT_TRUE(runUntil([&] { return !live.connected(); }, kLimitMs));
    EXPECT_EQ(live.data().shaftSpeed.size(), 1) << "what it has stays";
    panel = std::make_unique<Panel>(path, "2026-12-16T17:54:14.000Z");
    ASSERT_TRUE(runUntil([&] { return panel->reader && live.connected(); }, kLimitMs));
    panel->write(kSpeed2);
    ASSERT_TRUE(runUntil([&] { return live.rows() == 3; }, kLimitMs));
    EXPECT_EQ(live.data().shaftSpeed,
              (QList<QPointF>{{1.0, 130.208333 / 5}, {12.0, 260.416667 / 5}}));
}

// A trip on the feed: a mark with its key at its off frame's row, which follows its line; the
// rows saved with Ctrl+E carry the line again, just before that row.
TEST(LiveData, ATripOnTheFeedIsAMarkAtItsOffFramesRowAndTheSavedRowsKeepIt) {
    TempDir dir("ondalis-plot-trip");
    const std::string path = dir.path + "/feed";
    LiveData live(RowSource::Origin::Feed, QString::fromStdString(path), 3600);
    live.start();
    Panel panel(path, "2026-12-16T17:54:04.000Z");
    ASSERT_TRUE(runUntil([&] { return panel.reader && live.connected(); }, kLimitMs));
    const std::string trip = "# trip battery_current_a 31.2011719 max 30 for 200ms\n";
    const std::string off = "1.020,tx,AA 50 00 00 AA,CommSwitch,0,\n";
    panel.write(std::string(kSpeed) + kVolts + trip);
    ASSERT_TRUE(runUntil([&] { return live.data().events.size() == 2; }, kLimitMs));
    // Until its off frame's row comes, at the last row.
    EXPECT_EQ(live.data().events[1].time, 1.01);
    panel.write(off + kSpeed2);
    ASSERT_TRUE(runUntil([&] { return live.rows() == 4; }, kLimitMs));
    ASSERT_EQ(live.data().events.size(), 2u) << "the port's, the trip's";
    const CommandMark& mark = live.data().events[1];
    EXPECT_EQ(mark.kind, kTripMark);
    EXPECT_EQ(mark.label, "trip battery_current_a");
    EXPECT_EQ(mark.time, 1.02);
    EXPECT_FALSE(live.data().broken);
    ASSERT_EQ(live.data().shaftSpeed.size(), 2);

    const auto saved = [&](double from, double to) {
        QBuffer out;
        out.open(QIODevice::WriteOnly);
        EXPECT_TRUE(live.lines().write(out, from, to));
        return out.data().toStdString();
    };
    const std::string around = saved(1.015, 1.5);
    EXPECT_NE(around.find(std::string(kHeader) + trip + off), std::string::npos) << around;
    EXPECT_EQ(saved(1.5, 2.5).find("# trip"), std::string::npos);
}

// A test sequence on the feed: a mark at the time its line gives, on the rows' axis even for a
// panel that started later; the rows saved with Ctrl+E carry its lines where they were.
TEST(LiveData, ASequenceOnTheFeedIsMarkedAtItsTimesAndTheSavedRowsKeepIt) {
    TempDir dir("ondalis-plot-sequence");
    const std::string path = dir.path + "/feed";
    LiveData live(RowSource::Origin::Feed, QString::fromStdString(path), 3600);
    live.start();
    auto panel = std::make_unique<Panel>(path, "2026-12-16T17:54:04.000Z");
    ASSERT_TRUE(runUntil([&] { return panel->reader && live.connected(); }, kLimitMs));
    const std::string start = "# sequence 0.900 - start step-test.seq\n";
    const std::string pass = "# sequence 1.005 4 pass expect shaft_speed_rev_s in 20..30 over 1s\n";
    panel->write(start + kSpeed + pass + kVolts);
    ASSERT_TRUE(runUntil([&] { return live.rows() == 2; }, kLimitMs));
    ASSERT_EQ(live.data().sequence.size(), 2u);
    EXPECT_EQ(live.data().sequence[0].time, 0.9);
    EXPECT_EQ(live.data().sequence[0].label, "sequence start");
    EXPECT_EQ(live.data().sequence[1].time, 1.005);
    EXPECT_EQ(live.data().sequence[1].label, "4 pass");
    EXPECT_TRUE(live.data().events.size() == 1) << "the port's alone";

    QBuffer out;
    out.open(QIODevice::WriteOnly);
    ASSERT_TRUE(live.lines().write(out, 0, 2));
    EXPECT_NE(out.data().toStdString().find(std::string(kHeader) + start + kSpeed + pass + kVolts),
              std::string::npos)
        << out.data().toStdString();

    // Another panel ten seconds later: its sequence's times go on the same axis as its rows.
    panel.reset();
    ASSERT_TRUE(runUntil([&] { return !live.connected(); }, kLimitMs));
    panel = std::make_unique<Panel>(path, "2026-12-16T17:54:14.000Z");
    ASSERT_TRUE(runUntil([&] { return panel->reader && live.connected(); }, kLimitMs));
    panel->write(std::string("# sequence 1.500 - stopped operator\n") + kSpeed2);
    ASSERT_TRUE(runUntil([&] { return live.rows() == 3; }, kLimitMs));
    ASSERT_EQ(live.data().sequence.size(), 3u);
    EXPECT_EQ(live.data().sequence[2].time, 11.5);
    EXPECT_EQ(live.data().sequence[2].kind, kSequenceStoppedMark);
    EXPECT_EQ(live.data().shaftSpeed.back().x(), 12.0);
}

// A panel whose time zero is now: its rows' times as its clock has them.
struct TimedPanel : Panel {
    QElapsedTimer clock;
    explicit TimedPanel(const std::string& path) : Panel(path, zeroNow()) { clock.start(); }
    static const char* zeroNow() {
        static std::string zero;
        zero = isoUtc(std::chrono::system_clock::now());
        return zero.c_str();
    }
    double now() const { return clock.elapsed() / 1000.0; }
    // A reading now.
    void reading() {
        write(QString("%1,rx,AA 56 01 E0 AA,BatteryVoltage,23.8125,23.8125\n")
                  .arg(now(), 0, 'f', 3)
                  .toStdString());
    }
};

// With the port closed or the panel gone, the plot's time goes on and shows no data there; the
// curve breaks between the last row before and the first after; each event is a mark.
TEST(LiveData, APortClosedOrAPanelGoneIsAGapThatGrowsWithTheTimeAndIsMarked) {
    TempDir dir("ondalis-plot-gap");
    const std::string path = dir.path + "/feed";
    LiveData live(RowSource::Origin::Feed, QString::fromStdString(path), 3600);
    live.start();
    auto panel = std::make_unique<TimedPanel>(path);
    ASSERT_TRUE(runUntil([&] { return panel->reader && live.connected(); }, kLimitMs));
    panel->reading();
    ASSERT_TRUE(runUntil([&] { return live.rows() == 1; }, kLimitMs));
    const double lastRow = live.data().end;
    EXPECT_FALSE(live.data().broken);

    panel->write("# port closed COM1 menu\n");
    ASSERT_TRUE(runUntil([&] { return live.data().broken; }, kLimitMs));
    // The right edge moves on past the last row: no line runs on to it.
    ASSERT_TRUE(runUntil([&] { return live.edge() > lastRow + 2 * kGapSeconds; }, kLimitMs));
    const SeriesStyle& voltage = plotPanels()[1].series[0];
    EXPECT_EQ(readoutLine(live.data(), voltage, live.edge(), {}), "Battery voltage: no data");
    EXPECT_EQ(readoutLine(live.data(), voltage, lastRow, {}), "Battery voltage: 23.8125 V");

    // Open again, at once: the curve breaks all the same.
    panel->write("# port open COM1 /dev/pts/3\n");
    panel->reading();
    ASSERT_TRUE(runUntil([&] { return live.rows() == 2; }, kLimitMs));
    ASSERT_EQ(live.data().gaps.size(), 1u);
    EXPECT_EQ(live.data().gaps[0].from, lastRow);
    EXPECT_EQ(live.data().gaps[0].to, live.data().end);
    const auto& marks = live.data().events;
    // The greeting's port, the close, the open again.
    ASSERT_EQ(marks.size(), 3u);
    EXPECT_EQ(marks[1].label, "COM1 closed (menu)");
    EXPECT_EQ(marks[2].label, "COM1 open");
    EXPECT_TRUE(lastRow <= marks[1].time && marks[1].time <= marks[2].time &&
                marks[2].time <= live.data().end)
        << marks[1].time << " " << marks[2].time;

    // The panel goes: a mark, and no data from its last row on.
    panel.reset();
    ASSERT_TRUE(runUntil([&] { return !live.connected(); }, kLimitMs));
    EXPECT_TRUE(live.data().broken);
    EXPECT_EQ(live.data().events.back().label, "feed lost");
    const double gone = live.data().end;
    ASSERT_TRUE(runUntil([&] { return live.edge() > gone + 2 * kGapSeconds; }, kLimitMs));
}

// Rows that stop while the port stays open (a silent line) are a gap too, once longer than
// kGapSeconds: the time goes on without them.
TEST(LiveData, RowsThatStopAreAGapOnceLongerThanAFewBeats) {
    TempDir dir("ondalis-plot-quiet");
    const std::string path = dir.path + "/feed";
    LiveData live(RowSource::Origin::Feed, QString::fromStdString(path), 3600);
    live.start();
    TimedPanel panel(path);
    ASSERT_TRUE(runUntil([&] { return panel.reader && live.connected(); }, kLimitMs));
    panel.reading();
    ASSERT_TRUE(runUntil([&] { return live.rows() == 1; }, kLimitMs));
    const double lastRow = live.data().end;
    ASSERT_TRUE(runUntil([&] { return live.edge() > lastRow + 2 * kGapSeconds; }, kLimitMs));
    EXPECT_FALSE(live.data().broken) << "nothing said the port closed";
    // The next row, seen against the time that went by, leaves a gap behind.
    ASSERT_TRUE(runUntil([&] { return panel.now() > lastRow + 2 * kGapSeconds; }, kLimitMs));
    panel.reading();
    ASSERT_TRUE(runUntil([&] { return live.rows() == 2; }, kLimitMs));
    ASSERT_EQ(live.data().gaps.size(), 1u);
    EXPECT_EQ(live.data().gaps[0].from, lastRow);
}

// The rows saved and the picture's heading say when the time zero was, as the feed said it:
// the saved rows read back with their greeting, as a saved feed does.
TEST(PlotWindow, TheRowsAndThePictureSavedSayWhenTheTimeZeroWas) {
    TempDir dir("ondalis-plot-zero");
    const std::string path = dir.path + "/feed";
    LiveData live(RowSource::Origin::Feed, QString::fromStdString(path), 3600);
    PlotWindow window(live, 30, "Live");
    window.resize(900, 760);
    live.start();
    Panel panel(path, "2026-12-16T17:54:04.125Z");
    ASSERT_TRUE(runUntil([&] { return panel.reader && live.connected(); }, kLimitMs));
    panel.write(std::string(kSpeed) + kVolts);
    ASSERT_TRUE(runUntil([&] { return live.rows() == 2; }, kLimitMs));
    EXPECT_EQ(live.timeZero(), "2026-12-16T17:54:04.125Z");
    EXPECT_EQ(window.title(), "Live \u00B7 time zero 2026-12-16T17:54:04.125Z");

    QTest::keyClick(&window, Qt::Key_Space);  // paused: all the rows in the range shown
    QString error;
    const QString rows = QString::fromStdString(dir.path + "/rows.csv");
    ASSERT_TRUE(window.exportRows(rows, error)) << error.toStdString();
    QFile file(rows);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll().toStdString(),
              std::string("# ondalis 0.1.0 feed, time zero 2026-12-16T17:54:04.125Z\n") + kHeader +
                  kSpeed + kVolts);

    const QString png = QString::fromStdString(dir.path + "/plot.png");
    ASSERT_TRUE(window.savePicture(png, error)) << error.toStdString();
    EXPECT_EQ(QImage(png).text("Title"), window.title());
}

TEST(PlotWindow, TheKeyHintsWrapToTheWindowsWidthBetweenTheirItems) {
    const QFontMetrics metrics(QApplication::font());
    const QString all = kKeysHelp;
    for (const int width : {300, 600, 884, 2000}) {
        const QStringList lines = keyHintLines(metrics, width);
        for (const QString& line : lines)
            EXPECT_LE(metrics.horizontalAdvance(line), width)
                << width << ": " << line.toStdString();
        // Cut between items only: the lines are the whole text again.
        if (width >= 600) {
            EXPECT_EQ(lines.join(" \u00B7 "), all) << width;
        }
        if (width == 2000) {
            EXPECT_EQ(lines.size(), 1);
        }
    }
}

TEST(RowLines, TheRowsOfATimeRangeAreWrittenAsARecord) {
    RowLines lines;
    for (int i = 0; i < 10; ++i) lines.append(i, std::to_string(i) + ".000,rx,37,stray,,\n");
    lines.dropBefore(3);
    QBuffer out;
    out.open(QIODevice::WriteOnly);
    ASSERT_TRUE(lines.write(out, 4.5, 6));
    EXPECT_EQ(out.data().toStdString(),
              std::string(kHeader) + "5.000,rx,37,stray,,\n6.000,rx,37,stray,,\n");
    EXPECT_EQ(lines.size(), 7u);
}

TEST(PlotWindow, SpacePausesWhileRowsKeepComingAndCtrlEWritesTheRowsShown) {
    TempDir dir("ondalis-plot-window");
    const std::string path = dir.path + "/run.csv";
    append(path, std::string(kHeader) + kSpeed + kVolts + kSetpoint);
    LiveData live(RowSource::Origin::File, QString::fromStdString(path), 3600);
    PlotWindow window(live, 0.3, "test");
    window.resize(800, 600);
    window.show();
    live.start();
    ASSERT_TRUE(runUntil([&] { return live.rows() == 3; }, kLimitMs));
    QTest::keyClick(&window, Qt::Key_Space);
    ASSERT_TRUE(window.view().paused);
    const TimeRange held = window.shown();
    EXPECT_NEAR(held.to - held.from, 0.3, 1e-9);

    append(path, kSpeed2);
    ASSERT_TRUE(runUntil([&] { return live.rows() == 4; }, kLimitMs)) << "rows still arrive";
    EXPECT_EQ(window.shown().from, held.from) << "the paused view holds";

    // 1.0 and 1.01 fall out of the last 0.3 s before the pause; the command at 1.5 is in it.
    QString error;
    const QString rows = QString::fromStdString(dir.path + "/rows.csv");
    ASSERT_TRUE(window.exportRows(rows, error)) << error.toStdString();
    QFile file(rows);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll().toStdString(), std::string(kHeader) + kSetpoint);

    QTest::keyClick(&window, Qt::Key_Home);
    EXPECT_FALSE(window.view().paused);
    EXPECT_GE(window.shown().to, 2.0) << "back at the newest row";
}

// A following view moves the picture it has and draws only what is new: after many such
// frames it shows what drawing it all anew shows, the time scale's labels under the panels
// too, also where one curve's readings come fewer and further apart than another's.
TEST(PlotWindow, AFollowingViewScrolledFrameByFrameShowsWhatAWholeRedrawShows) {
    const struct {
        const char* name;
        int modulationEvery;  // of the speed's readings
    } cases[] = {{"readings as many", 1}, {"modulation a third as often", 3}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir("ondalis-plot-scroll");
        const std::string path = dir.path + "/run.csv";
        append(path, kHeader);
        LiveData live(RowSource::Origin::File, QString::fromStdString(path), 3600);
        PlotWindow window(live, 3.0, "test");
        window.resize(800, 600);
        window.show();
        live.start();
        // Speed and modulation swing fast enough that the scales stay put over the 3 s shown;
        // a command mark scrolls with them.
        const auto row = [](double t, const char* kind, double v) {
            const std::string frame = std::string(kind) == "VoltageSetpoint" ? "tx,AA 54 01 00 AA,"
                                      : std::string(kind) == "ModulationIndex"
                                          ? "rx,AA 49 06 40 AA,"
                                          : "rx,AA 50 00 64 AA,";
            return QString("%1,%2%3,%4,\n")
                .arg(t, 0, 'f', 3)
                .arg(frame.c_str(), kind)
                .arg(v)
                .toStdString();
        };
        quint64 rows = 0;
        double t = 1.0;
        int n = 0;
        for (int step = 0; step < 40; ++step) {
            std::string text;
            for (int k = 0; k < 2; ++k, t += 0.05, ++n) {
                text += row(t, "CommutationPeriod", 200 + 150 * std::sin(6.2832 * t)), ++rows;
                if (n % c.modulationEvery == 0)
                    text += row(t, "ModulationIndex", 50 + 30 * std::sin(4.4 * t)), ++rows;
            }
            if (step == 12) text += row(t - 0.05, "VoltageSetpoint", 256), ++rows;
            append(path, text);
            const double newest = t - 0.05;
            ASSERT_TRUE(runUntil(
                [&] { return live.rows() == rows && window.drawnEdge() >= newest; }, kLimitMs))
                << "step " << step;
        }
        // The view runs on a moment past the last row, then stops: its last frame drawn.
        ASSERT_TRUE(runUntil(
            [&] {
                const double edge = live.edge();
                return edge >= t - 0.05 + 0.15 - 1e-9 && window.drawnEdge() == edge;
            },
            kLimitMs));

        const QImage onScreen = window.screen()->grabWindow(window.winId()).toImage();
        const QImage redrawn = window.grab().toImage();
        const QRect chart(QPoint(0, 0), window.chartSize());
        ASSERT_TRUE(chart.contains(StripChart::timeScaleBand(chart.size())));
        int differ = 0;
        for (int y = chart.top(); y <= chart.bottom(); ++y)
            for (int x = chart.left(); x <= chart.right(); ++x)
                differ += onScreen.pixel(x, y) != redrawn.pixel(x, y);
        EXPECT_EQ(differ, 0);
    }
}

}  // namespace
}  // namespace ondalis
