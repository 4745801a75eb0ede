#include <sys/wait.h>

#include <gtest/gtest.h>

#include <QBuffer>
#include <QImage>
#include <QPainter>
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "columns.h"
#include "live_data.h"
#include "plot_data.h"
#include "rows/feed_lines.h"
#include "rows/record_reader.h"
#include "strip_chart.h"
#include "support/child_process.h"
#include "support/temp_dir.h"

namespace ondalis {
namespace {

std::vector<RecordRow> rowsOf(const std::vector<std::string>& lines) {
    std::vector<RecordRow> rows;
    for (const std::string& l : lines) {
        RecordRow r;
        EXPECT_TRUE(parseRow(l, r)) << l;
        rows.push_back(r);
    }
    return rows;
}

// As the plot reads a record.
PlotData plotData(const std::vector<RecordRow>& rows) {
    PlotData d;
    for (const RecordRow& row : rows) d.add(row);
    d.holdLastCommand();
    return d;
}

// A short run: communication on, voltage mode, a drag of the slide, a phase advance, off.
const std::vector<std::string> kRun = {
    "10.000,tx,AA 50 01 01 AA,CommSwitch,1,",
    "10.500,tx,AA 43 54 20 AA,ModeSelect,T,",
    "10.500,tx,AA 54 00 00 AA,VoltageSetpoint,0,",
    "11.000,rx,AA 50 00 64 AA,CommutationPeriod,130.208333,130.2 Hz",
    "11.010,rx,AA 50 00 00 AA,CommutationPeriod,,Division par z\xC3\xA9ro en virgule flottante.",
    "11.020,rx,37,stray,,",
    "11.030,rx,AA 56 01 E0 AA,BatteryVoltage,23.8125,23.8125",
    "11.040,rx,AA 4D 00 E1 AA,BatteryCurrent,0.998757102,0.998757102",
    "11.050,rx,AA 49 06 40 AA,ModulationIndex,100,100.0%",
    "12.000,tx,AA 54 01 00 AA,VoltageSetpoint,256,",
    "12.200,tx,AA 54 02 00 AA,VoltageSetpoint,512,",
    "12.400,tx,AA 54 02 FF AA,VoltageSetpoint,767,",
    "13.000,rx,AA 50 00 32 AA,CommutationPeriod,260.416667,260.4 Hz",
    "13.030,rx,AA 56 01 C0 AA,BatteryVoltage,22.225,22.225",
    "13.040,rx,AA 4D 01 C2 AA,BatteryCurrent,1.99751420,1.9975142",
    "13.050,rx,AA 49 03 20 AA,ModulationIndex,50,50.0%",
    "14.000,tx,AA 42 2A AB AA,PhaseAdvance,5.00015259,",
    "14.100,rx,AA 42 2A AB AA,PhaseOffset,5.00015259,5.0\xC2\xB0",
    "20.000,tx,AA 50 00 00 AA,CommSwitch,0,",
};

TEST(PlotData, CurvesComeFromTheReadingsAndCommandsFromTheFramesSent) {
    const PlotData d = plotData(rowsOf(kRun));
    EXPECT_EQ(d.start, 10.0);
    EXPECT_EQ(d.end, 20.0);
    // 30 commutations a turn: the shaft turns at a fifth of the electrical frequency.
    EXPECT_EQ(d.shaftSpeed, (QList<QPointF>{{11.0, 130.208333 / 5}, {13.0, 260.416667 / 5}}));
    EXPECT_EQ(d.batteryVoltage, (QList<QPointF>{{11.03, 23.8125}, {13.03, 22.225}}));
    EXPECT_EQ(d.batteryCurrent, (QList<QPointF>{{11.04, 0.998757102}, {13.04, 1.9975142}}));
    EXPECT_EQ(d.modulation, (QList<QPointF>{{11.05, 100}, {13.05, 50}}));
    EXPECT_EQ(d.phaseOffset, (QList<QPointF>{{14.1, 5.00015259}}));
    // The advance sent holds up to the last row before the rows stop for 5.9 s; beyond that
    // gap the controller's setting is not known.
    EXPECT_EQ(d.phaseAdvance, (QList<QPointF>{{14.0, 5.00015259}, {14.1, 5.00015259}}));
    // Wherever the rows stop for longer than kGapSeconds (0.33 s).
    const std::vector<std::pair<double, double>> gaps = {{10.0, 10.5}, {10.5, 11.0},  {11.05, 12.0},
                                                         {12.4, 13.0}, {13.05, 14.0}, {14.1, 20.0}};
    ASSERT_EQ(d.gaps.size(), gaps.size());
    for (std::size_t i = 0; i < gaps.size(); ++i) {
        EXPECT_EQ(d.gaps[i].from, gaps[i].first) << i;
        EXPECT_EQ(d.gaps[i].to, gaps[i].second) << i;
    }

    const struct {
        double time;
        const char* label;
    } marks[] = {
        {10.0, "Comm ON"},
        {10.5, "Mode T"},
        {10.5, "Setpoint 0 (0 %)"},
        {12.4, "Setpoint 767 (75 %)"},  // the drag, as one mark where it ended
        {14.0, "Advance 5.0\u00B0"},
        {20.0, "Comm OFF"},
    };
    ASSERT_EQ(d.commands.size(), std::size(marks));
    for (std::size_t i = 0; i < d.commands.size(); ++i) {
        EXPECT_EQ(d.commands[i].time, marks[i].time) << i;
        EXPECT_EQ(d.commands[i].label, QString(marks[i].label)) << i;
    }
}

// A reading (or with `sent`, a command) at `time`.
RecordRow row(double time, const char* kind = "BatteryVoltage", const char* value = "24",
              bool sent = false) {
    RecordRow r;
    r.time = time;
    r.received = !sent;
    r.bytes = {0xAA, 0x56, 0x01, 0xE0, 0xAA};
    r.kind = kind;
    r.value = value;
    return r;
}

// Rows ("1.05": a reading then) and the source's events ("closed", "open", "lost"), as a plot
// takes them in; an event's time is not known, as in a record.
PlotData taken(const std::vector<std::string>& steps) {
    PlotData d;
    FeedEvent open, closed;
    open.kind = FeedEvent::Kind::PortOpen;
    closed.kind = FeedEvent::Kind::PortClosed;
    open.port = closed.port = "COM1";
    open.device = "/dev/pts/3";
    closed.reason = "menu";
    for (const std::string& s : steps) {
        if (s == "open")
            d.event(open);
        else if (s == "closed")
            d.event(closed);
        else if (s == "lost")
            d.event(kFeedLostMark, "feed lost");
        else
            d.add(row(std::stod(s)));
    }
    return d;
}

TEST(PlotData, TheDataBreaksWhereTheRowsStoppedThePortClosedOrTheFeedWasLost) {
    using Gaps = std::vector<std::pair<double, double>>;
    struct Mark {
        double time;
        const char* label;
    };
    const struct {
        const char* name;
        std::vector<std::string> steps;
        Gaps gaps;
        bool broken;  // no data from the last row on
        std::vector<Mark> marks;
    } cases[] = {
        {"rows a beat apart", {"1", "1.055", "1.11", "1.165"}, {}, false, {}},
        {"rows 0.3 s apart", {"1", "1.3", "1.6"}, {}, false, {}},
        {"rows stopped for 0.4 s", {"1", "1.05", "1.45", "1.5"}, {{1.05, 1.45}}, false, {}},
        {"rows stopped for 32 s, then 45 s",
         {"1", "1.1", "33.1", "33.2", "78.2"},
         {{1.1, 33.1}, {33.2, 78.2}},
         false,
         {}},
        {"the port closed and opened again at once",
         {"1", "1.05", "closed", "open", "1.1"},
         {{1.05, 1.1}},
         false,
         {{1.05, "COM1 closed (menu)"}, {1.1, "COM1 open"}}},
        {"the port closed, no row since",
         {"1", "1.05", "closed"},
         {},
         true,
         {{1.05, "COM1 closed (menu)"}}},
        {"the feed lost, a panel again 10 s later",
         {"1", "lost", "11"},
         {{1, 11}},
         false,
         {{1, "feed lost"}}},
        {"the port closed before the first row",
         {"closed", "open", "1", "1.1"},
         {},
         false,
         {{1, "COM1 closed (menu)"}, {1, "COM1 open"}}},
    };
    for (const auto& c : cases) {
        const PlotData d = taken(c.steps);
        Gaps gaps;
        for (const Gap& g : d.gaps) gaps.emplace_back(g.from, g.to);
        EXPECT_EQ(gaps, c.gaps) << c.name;
        EXPECT_EQ(d.broken, c.broken) << c.name;
        ASSERT_EQ(d.events.size(), c.marks.size()) << c.name;
        for (std::size_t i = 0; i < c.marks.size(); ++i) {
            EXPECT_EQ(d.events[i].time, c.marks[i].time) << c.name << ", mark " << i;
            EXPECT_EQ(d.events[i].label, QString(c.marks[i].label)) << c.name << ", mark " << i;
        }
        // Data at every row and between rows close enough; none inside a gap or past the end.
        for (const std::string& s : c.steps) {
            if (std::isdigit(static_cast<unsigned char>(s[0]))) {
                EXPECT_TRUE(d.hasDataAt(std::stod(s))) << c.name << " at " << s;
            }
        }
        for (const auto& [from, to] : c.gaps) {
            EXPECT_FALSE(d.hasDataAt((from + to) / 2)) << c.name;
            EXPECT_FALSE(d.hasDataAt(std::nextafter(to, from))) << c.name;
        }
        EXPECT_FALSE(d.hasDataAt(d.end + 0.01)) << c.name;
    }
}

// A record's text as ondalis-plot reads it: rows, and the `#` lines as events.
PlotData readRecord(const std::string& text) {
    PlotData d;
    LineReader reader([&](const LineReader::Line& line) {
        if (line.kind == LineKind::Event) d.event(line.event);
        if (line.kind == LineKind::Row) d.add(line.row);
    });
    reader.take(text);
    reader.finish();
    d.holdLastCommand();
    return d;
}

// A protective limit's trip: one red mark with its key, where the panel switched off (its off
// frame's row follows the trip's line), and no break in the curves.
TEST(PlotData, ATripIsAMarkWithItsKeyAtTheOffFramesRow) {
    const std::string on = "1.000,tx,AA 50 01 01 AA,CommSwitch,1,\n";
    const std::string off = ",tx,AA 50 00 00 AA,CommSwitch,0,\n";
    const auto current = [](const char* time, const char* amps) {
        return std::string(time) + ",rx,AA 4D 00 E1 AA,BatteryCurrent," + amps + "," + amps + "\n";
    };
    const std::string overcurrent = "# trip battery_current_a 31.2011719 max 30 for 200ms\n";
    struct Mark {
        double time;
        const char* label;
        const char* reads;  // what the cursor reads on it
    };
    const struct {
        const char* name;
        std::string text;
        std::vector<Mark> marks;
        std::vector<std::pair<double, double>> gaps;
    } cases[] = {
        {"a reading beyond its bound",
         on + current("1.055", "29.5") + current("1.110", "31.2011719") + overcurrent + "1.112" +
             off + current("1.165", "12.0"),
         {{1.112, "trip battery_current_a", "trip battery_current_a 31.2011719 max 30 for 200ms"}},
         {}},
        {"silence: the mark where it acted, after the quiet rows",
         on + current("1.055", "2.0") + "# trip silence 500ms\n" + "1.560" + off,
         {{1.56, "trip silence", "trip silence 500ms"}},
         {{1.055, 1.56}}},
        {"a record that ends before the off frame's row: at the last row",
         on + current("1.055", "31.2011719") + overcurrent,
         {{1.055, "trip battery_current_a", "trip battery_current_a 31.2011719 max 30 for 200ms"}},
         {}},
        {"the port closed before the off frame's row: at the last row, before the close",
         on + current("1.055", "31.2011719") + overcurrent + "# port closed COM1 device lost\n" +
             "# port open COM1 /dev/pts/3\n" + current("9.000", "0"),
         {{1.055, "trip battery_current_a", "trip battery_current_a 31.2011719 max 30 for 200ms"},
          {1.055, "COM1 closed (device lost)", ""},
          {9.0, "COM1 open", ""}},
         {{1.055, 9.0}}},
        {"switched on again, and a second trip",
         on + overcurrent + "1.050" + off + "1.100,tx,AA 50 01 01 AA,CommSwitch,1,\n" +
             "# trip silence 500ms\n1.600" + off,
         {{1.05, "trip battery_current_a", "trip battery_current_a 31.2011719 max 30 for 200ms"},
          {1.6, "trip silence", "trip silence 500ms"}},
         {{1.1, 1.6}}},
    };
    for (const auto& c : cases) {
        const PlotData d = readRecord(std::string(kRecordHeader) + c.text);
        ASSERT_EQ(d.events.size(), c.marks.size()) << c.name;
        for (std::size_t i = 0; i < c.marks.size(); ++i) {
            const CommandMark& m = d.events[i];
            EXPECT_EQ(m.time, c.marks[i].time) << c.name << ", mark " << i;
            EXPECT_EQ(m.label.toStdString(), c.marks[i].label) << c.name << ", mark " << i;
            EXPECT_EQ(m.kind == kTripMark, QString(c.marks[i].label).startsWith("trip "))
                << c.name << ", mark " << i;
            // The cursor on it, or a pixel beside it, reads the whole line; farther, nothing.
            if (m.kind != kTripMark) continue;
            EXPECT_EQ(tripsNear(d, m.time + 0.001, 0.002), QStringList{c.marks[i].reads}) << c.name;
            EXPECT_TRUE(tripsNear(d, m.time + 0.01, 0.002).isEmpty()) << c.name;
        }
        std::vector<std::pair<double, double>> gaps;
        for (const Gap& g : d.gaps) gaps.emplace_back(g.from, g.to);
        EXPECT_EQ(gaps, c.gaps) << c.name;
        EXPECT_FALSE(d.broken) << c.name << ": a trip leaves the readings going";
    }
}

// A test sequence's `# sequence` lines: each a mark at the time it gives, labelled by what it
// says, which the cursor reads whole; a record's picture spans them all (the start before the
// first row, the end after the last), and the rows saved again (Ctrl+E) carry them where they
// were. A trip that stops a sequence still stands at its off frame's row.
TEST(PlotData, ASequencesLinesAreMarksAtTheirOwnTimesAndTheRowsSavedKeepThem) {
    const auto current = [](const char* time, const char* amps) {
        return std::string(time) + ",rx,AA 4D 00 E1 AA,BatteryCurrent," + amps + "," + amps + "\n";
    };
    const std::string pass =
        "expect battery_current_a in 1..3 over 2s: mean 2, min 2, max 2, 20 readings";
    const std::string fail =
        "expect battery_current_a in 3..4 over 2s: mean 2, min 2, max 2, 20 readings";
    struct Mark {
        double time;
        const char* kind;
        std::string label, reads;
    };
    const struct {
        const char* name;
        std::string text;  // after the header
        std::vector<Mark> marks;
        double first, last;  // what a picture of all of it spans
        std::vector<std::pair<double, QString>> events;
    } cases[] = {
        {"a run to its end",
         "# sequence 0.000 - start step-test.seq\n"
         "0.050,tx,AA 50 01 01 AA,CommSwitch,1,\n"
         "# sequence 0.050 2 do switch on\n" +
             current("0.100", "1.5") +
             "# sequence 1.000 4 do voltage 50%\n"
             "1.000,tx,AA 54 02 00 AA,VoltageSetpoint,512,\n" +
             current("1.100", "2") + "# sequence 3.004 6 pass " + pass + "\n" +
             current("3.100", "2") + "# sequence 5.104 7 fail " + fail + "\n" +
             "# sequence 5.110 - end 1 passed, 1 failed\n",
         {{0, kSequenceStartMark, "sequence start", "sequence start: step-test.seq"},
          {0.05, kSequenceDoMark, "switch on", "line 2: switch on"},
          {1.0, kSequenceDoMark, "voltage 50%", "line 4: voltage 50%"},
          {3.004, kSequencePassMark, "6 pass", "line 6 pass: " + pass},
          {5.104, kSequenceFailMark, "7 fail", "line 7 fail: " + fail},
          {5.11, kSequenceEndMark, "sequence end", "sequence end: 1 passed, 1 failed"}},
         0,
         5.11,
         {}},
        {"a trip stops it",
         "# sequence 0.000 - start trip.seq\n"
         "0.050,tx,AA 50 01 01 AA,CommSwitch,1,\n" +
             current("0.100", "29") + current("0.150", "31.2") +
             "# trip battery_current_a 31.2 max 30 for 200ms\n"
             "# sequence 0.151 - stopped trip battery_current_a\n"
             "0.152,tx,AA 50 00 00 AA,CommSwitch,0,\n" +
             current("0.200", "5"),
         {{0, kSequenceStartMark, "sequence start", "sequence start: trip.seq"},
          {0.151, kSequenceStoppedMark, "sequence stopped",
           "sequence stopped: trip battery_current_a"}},
         0,
         0.2,
         {{0.152, "trip battery_current_a"}}},
    };
    for (const auto& c : cases) {
        // As ondalis-plot reads a record for its window.
        PlotData d;
        RowLines lines;
        LineReader reader([&](const LineReader::Line& line) {
            if (line.kind == LineKind::Event) d.event(line.event), lines.event(line.event);
            if (line.kind == LineKind::Row)
                d.add(line.row), lines.append(line.row.time, formatRow(line.row));
        });
        reader.take(kRecordHeader + c.text);
        reader.finish();
        d.holdLastCommand();

        ASSERT_EQ(d.sequence.size(), c.marks.size()) << c.name;
        for (std::size_t i = 0; i < c.marks.size(); ++i) {
            const CommandMark& m = d.sequence[i];
            const Mark& want = c.marks[i];
            EXPECT_EQ(m.time, want.time) << c.name << ", mark " << i;
            EXPECT_EQ(m.kind, want.kind) << c.name << ", mark " << i;
            EXPECT_EQ(m.label.toStdString(), want.label) << c.name << ", mark " << i;
            EXPECT_EQ(m.detail.toStdString(), want.reads) << c.name << ", mark " << i;
            // The cursor on it, or a pixel beside it, reads it alone; farther, nothing.
            const auto near = sequenceNear(d, m.time + 0.001, 0.002);
            EXPECT_EQ(near, std::vector<const CommandMark*>{&m}) << c.name << ", mark " << i;
            EXPECT_TRUE(sequenceNear(d, m.time + 0.01, 0.002).empty()) << c.name << ", " << i;
        }
        std::vector<std::pair<double, QString>> events;
        for (const CommandMark& e : d.events) events.emplace_back(e.time, e.label);
        EXPECT_EQ(events, c.events) << c.name;
        EXPECT_EQ(d.firstTime(), c.first) << c.name;
        EXPECT_EQ(d.lastTime(), c.last) << c.name;
        // Nothing else changes for them: the same curves, gaps and commands as without.
        std::string without;
        std::istringstream in(c.text);
        for (std::string l; std::getline(in, l);)
            if (!l.starts_with("# sequence ")) without += l + "\n";
        const PlotData plain = readRecord(kRecordHeader + without);
        EXPECT_EQ(d.batteryCurrent, plain.batteryCurrent) << c.name;
        EXPECT_EQ(d.commands.size(), plain.commands.size()) << c.name;
        EXPECT_EQ(d.gaps.size(), plain.gaps.size()) << c.name;
        EXPECT_EQ(d.broken, plain.broken) << c.name;

        // Saved whole, the rows are the record again, every line where it was.
        QBuffer whole;
        whole.open(QIODevice::WriteOnly);
        ASSERT_TRUE(lines.write(whole, d.firstTime(), d.lastTime()));
        EXPECT_EQ(whole.data().toStdString(), kRecordHeader + c.text) << c.name;
    }
}

TEST(PlotData, TheAdvanceSentHoldsUpToAGapAndIsNotKnownAfterItUntilTheNextCommand) {
    PlotData d;
    d.add(row(1.0, "PhaseAdvance", "5", true));
    for (double t : {1.0, 1.1, 1.2}) d.add(row(t));
    for (double t : {3.0, 3.1}) d.add(row(t));  // after 1.8 s without a row
    d.add(row(3.15, "PhaseAdvance", "7", true));
    d.add(row(3.3));
    d.holdLastCommand();
    EXPECT_EQ(d.phaseAdvance, (QList<QPointF>{{1.0, 5}, {1.2, 5}, {3.15, 7}, {3.3, 7}}));

    // What the cursor reads there: the advance as sent, none between the gap and the next
    // command, and no reading at all in the gap.
    const SeriesStyle& advance = plotPanels()[3].series[1];
    const SeriesStyle& voltage = plotPanels()[1].series[0];
    ASSERT_EQ(advance.points, &PlotData::phaseAdvance);
    ASSERT_EQ(voltage.points, &PlotData::batteryVoltage);
    const struct {
        double time;
        std::optional<double> reference;
        const SeriesStyle& series;
        const char* reads;
    } reads[] = {
        {1.1, {}, advance, "Phase advance sent: 5 \u00B0"},
        {2.0, {}, advance, "Phase advance sent: no data"},
        {2.0, {}, voltage, "Battery voltage: no data"},
        {3.05, {}, advance, "Phase advance sent: no data"},
        {3.05, {}, voltage, "Battery voltage: 24 V"},
        {3.2, {}, advance, "Phase advance sent: 7 \u00B0"},
        {3.2, 1.1, advance, "\u0394 Phase advance sent: +2 \u00B0"},
        {3.2, 2.5, advance, "Phase advance sent: 7 \u00B0"},  // no difference to a gap
        {2.5, 3.2, advance, "Phase advance sent: no data"},
        {3.4, {}, voltage, "Battery voltage: no data"},  // past the last row
        {0.5, {}, voltage, "Battery voltage: no data"},  // before the first
    };
    for (const auto& r : reads)
        EXPECT_EQ(readoutLine(d, r.series, r.time, r.reference).toStdString(),
                  QString(r.reads).toStdString())
            << r.time;
}

TEST(Columns, ALineBreaksAtAGapWideEnoughToSeeAndNowhereElse) {
    // Readings every 10 ms from 0 s to 4 s and from 6 s to 10 s: no data from 4 s to 6 s.
    QList<QPointF> points;
    for (int i = 0; i <= 1000; ++i)
        if (i <= 400 || i >= 600) points.append({i / 100.0, std::sin(i * 0.1)});
    const Gap gaps[] = {{4.0, 6.0}};
    const QRectF area(0, 0, 400, 200);
    const struct {
        const char* name;
        double from, to;
        int lines;
    } views[] = {
        {"all of it", 0, 10, 2},
        {"the gap in the middle", 3.5, 6.5, 2},
        {"zoomed out: the gap is two pixels", -50, 350, 2},
        {"zoomed out further: the gap falls inside one pixel", -1600, 1600, 1},
        {"before the gap", 1, 3.9, 1},
        {"after the gap", 6.1, 9, 1},
        {"the gap and its ends only", 4.0, 6.0, 2},
        {"inside the gap", 4.5, 5.5, 2},  // the lines in and out of the view do not meet
    };
    for (const auto& v : views) {
        const double width = columnWidth(v.from, v.to, area.width());
        const auto columns = reduceToColumns(points, v.from, v.to, width, gaps);
        ColumnCache cache;
        const auto cached = cache.columns(points, v.from, v.to, width, gaps);
        ASSERT_EQ(cached.size(), columns.size()) << v.name;
        for (std::size_t i = 0; i < columns.size(); ++i)
            EXPECT_EQ(cached[i].joined, columns[i].joined) << v.name << ", column " << i;
        const auto lines = columnsLines(columns, area, v.from, v.to, -1, 1);
        EXPECT_EQ(int(lines.size()), v.lines) << v.name;
        if (lines.size() != 2) continue;
        // Nothing drawn between the last reading before the gap and the first after it.
        const auto x = [&](double t) { return area.left() + (t - v.from) / (v.to - v.from) * 400; };
        for (const QPointF& p : lines[0]) EXPECT_LE(p.x(), x(4.0) + 1e-9) << v.name;
        for (const QPointF& p : lines[1]) EXPECT_GE(p.x(), x(6.0) - 1e-9) << v.name;
    }
}

struct Signal {
    const char* name;
    QList<QPointF> points;
    double from, to;  // the view
};

QList<QPointF> sampled(int n, double span, double (*f)(int, double)) {
    QList<QPointF> points;
    for (int i = 0; i < n; ++i) points.append({i * span / n, f(i, i * span / n)});
    return points;
}

std::vector<Signal> signalTable() {
    std::vector<Signal> table = {
        {"dense sine", sampled(20000, 10, [](int, double t) { return std::sin(t * 3); }), 0, 10},
        {"noise with a spike one sample wide",
         sampled(20000, 10,
                 [](int i, double) { return i == 12345 ? 5.0 : std::sin(i * 12.9898) * 0.2; }),
         0, 10},
        {"square wave",
         sampled(20000, 10, [](int, double t) { return std::fmod(t, 1) < 0.5 ? 1.0 : -1.0; }), 0,
         10},
        {"fewer points than columns", sampled(37, 10, [](int i, double) { return double(i % 5); }),
         0, 10},
        {"a view inside the data",
         sampled(30000, 30, [](int i, double t) { return i == 15001 ? -3.0 : std::cos(t); }), 12.3,
         17.9},
    };
    // Rows do not come evenly: gaps, and bursts of many in one column.
    QList<QPointF> uneven;
    double t = 0;
    for (int i = 0; i < 8000; ++i) {
        t += i % 500 < 20 ? 0.05 : 0.0003;
        uneven.append({t, std::sin(i * 0.37) * (i % 777 == 0 ? 4 : 1)});
    }
    table.push_back({"uneven times", uneven, 0, t});
    return table;
}

QImage drawLines(const std::vector<QPolygonF>& lines) {
    QImage image(400, 200, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter p(&image);
    p.setPen(QPen(Qt::black, 0));
    for (const QPolygonF& line : lines) p.drawPolyline(line);
    return image;
}

// Lit pixels of `a` with no lit pixel of `b` next to them (one pixel either way).
int unmatched(const QImage& a, const QImage& b) {
    const auto lit = [](const QImage& i, int x, int y) {
        return i.valid(x, y) && i.pixel(x, y) != qRgb(255, 255, 255);
    };
    int n = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            if (!lit(a, x, y)) continue;
            bool near = false;
            for (int dy = -1; dy <= 1; ++dy)
                for (int dx = -1; dx <= 1; ++dx) near = near || lit(b, x + dx, y + dy);
            n += !near;
        }
    return n;
}

// Where a scale's ticks go: counted rather than stepped through, so no step, however it
// came to be, keeps a picture from ending.
TEST(StripChart, TicksAreTheStepsMultiplesAndAStepThatCannotMoveStillEnds) {
    const struct {
        double from, to, step;
        std::vector<double> ticks;
    } cases[] = {
        {0, 1, 0.2, {0, 0.2, 0.4, 0.6, 0.8, 1.0}},
        {0.1, 0.95, 0.2, {0.2, 0.4, 0.6, 0.8}},
        {-1, 1, 0.5, {-1, -0.5, 0, 0.5, 1}},
        {10, 20, 5, {10, 15, 20}},
        {3, 3, 1, {3}},
        {1e17, 1e17 + 1, 1, {1e17}},  // a second later is the same number there
        {1e17, 1e17, 0.125, {1e17}},
        {5, 1, 1, {}},
        {0, 1, 0, {}},
        {0, 1, -0.2, {}},
        {0, 1, std::nan(""), {}},
        {0, 1, INFINITY, {}},
        {std::nan(""), 1, 1, {}},
        {0, INFINITY, 1, {}},
        {-INFINITY, 0, 1, {}},
        {0, 1e6, 1, {}},  // too many to draw
        {0, 1e300, 1e-300, {}},
    };
    for (const auto& c : cases) {
        const std::vector<double> got = tickValues(c.from, c.to, c.step);
        ASSERT_EQ(got.size(), c.ticks.size()) << c.from << " " << c.to << " " << c.step;
        for (std::size_t i = 0; i < got.size(); ++i)
            EXPECT_NEAR(got[i], c.ticks[i], 1e-12 * std::max(1.0, std::abs(c.ticks[i])))
                << c.from << " " << c.to << " " << c.step;
    }
    // A scale drawn over 1e17: the tick it has, at once.
    EXPECT_EQ(tickValues(1e17, 1e17 + 16, 1).size(), 17u);
}

TEST(Columns, OneMinMaxPairPerPixelColumnDrawsWhatEveryPointDraws) {
    const QRectF area(0, 0, 400, 200);
    for (const Signal& s : signalTable()) {
        double lo = 1e9, hi = -1e9;
        for (const QPointF& p : s.points) lo = std::min(lo, p.y()), hi = std::max(hi, p.y());
        lo -= 0.1, hi += 0.1;
        const auto columns =
            reduceToColumns(s.points, s.from, s.to, (s.to - s.from) / area.width());
        EXPECT_LE(columns.size(), 403u) << s.name;

        QPolygonF every;
        for (const QPointF& p : s.points)
            every << QPointF((p.x() - s.from) / (s.to - s.from) * area.width(),
                             area.bottom() - (p.y() - lo) / (hi - lo) * area.height());
        const QImage naive = drawLines({every});
        const QImage reduced = drawLines(columnsLines(columns, area, s.from, s.to, lo, hi));
        EXPECT_EQ(unmatched(naive, reduced), 0) << s.name;
        EXPECT_EQ(unmatched(reduced, naive), 0) << s.name;
    }
}

TEST(Columns, ColumnsStayPutAsTheViewScrollsByPartOfOne) {
    const QList<QPointF> points =
        sampled(5000, 10, [](int i, double) { return std::sin(i * 12.9898); });
    const double width = 10.0 / 400;
    const auto a = reduceToColumns(points, 2.0, 8.0, width);
    const auto b = reduceToColumns(points, 2.0 + width / 3, 8.0 + width / 3, width);
    // The same columns but for the ends: only where they sit on the screen moves.
    ASSERT_GT(a.size(), 10u);
    for (std::size_t i = 2; i + 2 < a.size(); ++i) {
        EXPECT_EQ(a[i].time, b[i].time) << i;
        EXPECT_EQ(a[i].lo, b[i].lo) << i;
        EXPECT_EQ(a[i].hi, b[i].hi) << i;
    }
}

// A live view's cache against working every column out again, frame after frame, while the
// curve grows, the view follows, pauses, zooms, pans and the oldest points are forgotten.
TEST(Columns, TheCacheOfALiveViewGivesWhatWorkingItAllOutGives) {
    struct Frame {
        int newPoints;    // appended before the frame, 2 ms apart (a gap of 1 s first when < 0)
        double from, to;  // the view; for a following one (to < 0), from is its width
        int forgetFirst;  // points dropped from the front
    };
    struct Case {
        const char* name;
        std::vector<Frame> frames;
    };
    std::vector<Frame> following, paused, zoomedAndPanned;
    for (int i = 0; i < 200; ++i) following.push_back({7 + i % 5, 3, -1, i % 50 == 49 ? 300 : 0});
    for (int i = 0; i < 60; ++i) paused.push_back({20, 1.0, 3.0, 0});
    // Four seconds of rows first; the last views reach past the newest row.
    zoomedAndPanned.push_back({2000, 0.5, 2.5, 0});
    const double spans[][2] = {{0.6, 2.6}, {0.55, 2.55}, {1.0, 1.5}, {0.2, 4.0}, {0.2, 4.0},
                               {2.0, 2.0}, {3.9, 4.1},   {3.5, 6.0}, {3.4, 5.9}, {3.3, 5.8}};
    for (const auto& r : spans) zoomedAndPanned.push_back({15, r[0], r[1], 0});
    zoomedAndPanned[4].newPoints = -15;    // a gap in the rows too
    following.push_back({-40, 3, -1, 0});  // a pause in the rows: the view runs on past them
    for (int i = 0; i < 30; ++i) following.push_back({9, 3, -1, 0});
    const Case cases[] = {{"following", following},
                          {"paused while rows come", paused},
                          {"zoomed and panned", zoomedAndPanned}};
    for (const Case& c : cases) {
        QList<QPointF> points;
        std::vector<Gap> gaps;
        ColumnCache cache;
        double t = 0;
        int n = 0;
        for (std::size_t f = 0; f < c.frames.size(); ++f) {
            const Frame& fr = c.frames[f];
            if (fr.newPoints < 0) {
                t += 1.0;
                gaps.push_back({points.back().x(), t});
            }
            for (int k = 0; k < std::abs(fr.newPoints); ++k, ++n, t += 0.002)
                points.append({t, std::sin(n * 0.7) + (n % 97 == 0 ? 5 : 0)});
            points.remove(0, std::min<qsizetype>(fr.forgetFirst, points.size() - 1));
            const double to = fr.to < 0 ? t + 0.0137 * (f % 3) : fr.to;
            const double from = fr.to < 0 ? to - fr.from : fr.from;
            const double width = columnWidth(from, to, 640);
            const auto want = reduceToColumns(points, from, to, width, gaps);
            const auto got = cache.columns(points, from, to, width, gaps);
            ASSERT_EQ(got.size(), want.size()) << c.name << ", frame " << f;
            for (std::size_t i = 0; i < want.size(); ++i) {
                const Column& a = got[i];
                const Column& b = want[i];
                ASSERT_TRUE(a.time == b.time && a.first == b.first && a.last == b.last &&
                            a.lo == b.lo && a.hi == b.hi && a.joined == b.joined)
                    << c.name << ", frame " << f << ", column " << i;
            }
        }
    }
}

// Whether a pixel of about this colour is in the rectangle.
bool hasColour(const QImage& image, QRect r, QColor c) {
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x) {
            const QColor p = image.pixelColor(x, y);
            if (std::abs(p.red() - c.red()) + std::abs(p.green() - c.green()) +
                    std::abs(p.blue() - c.blue()) <
                40)
                return true;
        }
    return false;
}

TEST(PlotProgram, DrawsARecordToAPngOfTheSizeAskedWithEachPanelsCurveInItsPlace) {
    char dir[] = "/tmp/ondalis-plot-XXXXXX";
    ASSERT_TRUE(mkdtemp(dir));
    const std::string record = std::string(dir) + "/run.csv", png = std::string(dir) + "/run.png";
    {
        std::ofstream out(record);
        out << "time_s,dir,frame,kind,value,shown\n";
        for (const std::string& l : kRun) out << l << '\n';
    }
    const std::string command = std::string("QT_QPA_PLATFORM=offscreen '") + ONDALIS_PLOT_PATH +
                                "' '" + record + "' -o '" + png + "' --size 800x600 2>/dev/null";
    const int status = std::system(command.c_str());
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    const QImage image(QString::fromStdString(png));
    ASSERT_EQ(image.size(), QSize(800, 600));

    // Four panels of equal height under the heading, their plot areas 72 px in from either
    // side; each holds its own curve and no other's.
    const int top = 28, band = (600 - 28 - 20) / 4;
    const auto plotArea = [&](int i) {
        return QRect(72 + 4, top + i * band + 34 + 4, 800 - 144 - 8, band - 34 - 26 - 8);
    };
    const QColor speed(20, 90, 200), current(220, 60, 40), modulation(90, 90, 90),
        advance(200, 120, 0);
    const QColor curves[] = {speed, current, modulation, advance};
    for (int i = 0; i < 4; ++i) {
        EXPECT_TRUE(hasColour(image, plotArea(i), curves[i])) << "panel " << i;
        if (i != 0) {
            EXPECT_FALSE(hasColour(image, plotArea(i), speed)) << "panel " << i;
        }
    }
    // The end of the slide's drag, at 12.4 s of 10 s to 20 s, crosses every panel.
    const int x = 72 + (800 - 144) * 24 / 100;
    for (int i = 0; i < 4; ++i) {
        const QRect r = plotArea(i);
        EXPECT_TRUE(hasColour(image, QRect(x - 1, r.top(), 3, r.height()), QColor(20, 130, 60)))
            << "panel " << i;
    }
    std::system(("rm -rf '" + std::string(dir) + "'").c_str());
}

TEST(StripChart, ASeriesLyingOnTheEndOfItsScaleStaysInSight) {
    // No current at all: the current lies on the bottom of its scale, the voltage high up.
    PlotData d;
    for (int i = 0; i < 200; ++i) {
        d.add(row(i * 0.05, "BatteryVoltage", "24"));
        d.add(row(i * 0.05 + 0.01, "BatteryCurrent", "0"));
    }
    StripChart chart(d);
    chart.setRange(d.start, d.end);
    const QSize size(800, 600);
    QImage image(size, QImage::Format_RGB32);
    QPainter p(&image);
    chart.paint(p, size);
    p.end();
    // A horizontal line may fall between two rows of pixels: a paler red in both.
    const QRect inside = StripChart::insideArea(1, size);
    const QColor current(220, 60, 40);
    bool seen = false;
    for (int y = inside.top(); y <= inside.bottom(); ++y) {
        const QColor c = image.pixelColor(inside.center().x(), y);
        seen = seen || (c.hsvSaturation() > 80 && std::abs(c.hsvHue() - current.hsvHue()) < 10);
    }
    EXPECT_TRUE(seen);
}

struct Outcome {
    int exit = -1;  // -1: killed, or still running after the deadline
    std::string err;
};

Outcome runPlot(const std::vector<std::string>& args, const std::vector<std::string>& env = {}) {
    test::TempDir dir("ondalis-plot-run");
    test::ChildProcess child;
    child.start(ONDALIS_PLOT_PATH,
                {.args = args, .env = env, .out = dir.path + "/out", .err = dir.path + "/err"});
    const int status = child.waitExit(std::chrono::seconds(20));
    std::ifstream in(dir.path + "/err");
    std::stringstream err;
    err << in.rdbuf();
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, err.str()};
}

std::string written(const std::string& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
    return path;
}

int lines(const std::string& text) {
    return int(std::count(text.begin(), text.end(), '\n'));
}

// The record of a panel whose port was closed for 32 s: a PNG of it shows no curve there.
TEST(PlotProgram, APictureOfARecordShowsNoCurveWhereTheRowsStopped) {
    test::TempDir dir("ondalis-plot");
    std::string text = "time_s,dir,frame,kind,value,shown\n";
    for (int i = 0; i < 300; ++i) {
        const double t = i < 150 ? i * 0.1 : 32 + i * 0.1;  // 0 to 14.9 s, 47 to 61.9 s
        text += QString("%1,rx,AA 50 00 64 AA,CommutationPeriod,%2,\n")
                    .arg(t, 0, 'f', 3)
                    .arg(100 + 50 * std::sin(i * 0.3))
                    .toStdString();
    }
    const std::string png = dir.path + "/run.png";
    const Outcome o =
        runPlot({written(dir.path + "/run.csv", text), "-o", png, "--size", "800x600"});
    ASSERT_EQ(o.exit, 0) << o.err;
    const QImage image(QString::fromStdString(png));
    const QRect inside = StripChart::insideArea(0, QSize(800, 600));
    // Across the width, 0 s to 61.9 s: the gap from 14.9 s to 47 s, a pixel in from its ends.
    const auto x = [&](double t) { return inside.left() + int(t / 61.9 * inside.width()); };
    const QColor speed(20, 90, 200);
    EXPECT_TRUE(hasColour(image, QRect(x(1), inside.top(), x(14) - x(1), inside.height()), speed));
    EXPECT_TRUE(
        hasColour(image, QRect(x(48), inside.top(), x(61) - x(48), inside.height()), speed));
    EXPECT_FALSE(hasColour(
        image, QRect(x(15) + 1, inside.top(), x(47) - x(15) - 2, inside.height()), speed));
}

// Records of 10 s with the switch going off at 6 s: its PNG has the trip's red line through
// every panel where the trip was, over the switch's dashed red off, and nowhere else; a trip
// on the record's last row is held inside the frame.
TEST(PlotProgram, APictureOfARecordMarksATripInRedThroughEveryPanel) {
    test::TempDir dir("ondalis-plot");
    const QSize size(800, 600);
    const QColor trip(230, 0, 0);
    const QRectF top = StripChart::plotArea(0, size);
    const auto x = [&](double t) { return int(std::floor(top.left() + t / 10 * top.width())); };
    const std::string tripLine = "# trip battery_current_a 33 max 30 for 200ms\n";
    const struct {
        const char* name;
        std::optional<double> tripAt;  // 6 s, or the last row's time: 10 s
    } cases[] = {{"a trip at 6 s", 6}, {"no trip", {}}, {"a trip on the last row", 10}};
    for (const auto& c : cases) {
        std::string text = std::string(kRecordHeader) + "0.000,tx,AA 50 01 01 AA,CommSwitch,1,\n";
        for (int i = 1; i <= 200; ++i) {
            const double t = i * 0.05, amps = t < 6 ? t * 5.5 : 33 - (t - 6) * 8;
            if (i == 120) {
                if (c.tripAt == 6) text += tripLine;
                text += "6.000,tx,AA 50 00 00 AA,CommSwitch,0,\n";
            }
            text += QString("%1,rx,AA 4D 00 E1 AA,BatteryCurrent,%2,%2\n")
                        .arg(t, 0, 'f', 3)
                        .arg(amps)
                        .toStdString();
        }
        if (c.tripAt == 10) text += tripLine + "10.000,tx,AA 50 00 00 AA,CommSwitch,0,\n";
        const std::string png = dir.path + "/run.png";
        const Outcome o =
            runPlot({written(dir.path + "/run.csv", text), "-o", png, "--size", "800x600"});
        ASSERT_EQ(o.exit, 0) << c.name << ": " << o.err;
        const QImage image(QString::fromStdString(png));
        for (int i = 0; i < int(plotPanels().size()); ++i) {
            const QRect inside = StripChart::insideArea(i, size);
            // Rows of the panel with the trip's red where it was (a pixel either way), or in
            // the last columns inside for one at the end.
            const int at = std::min(x(c.tripAt.value_or(6)), inside.right() - 1);
            int red = 0;
            for (int y = inside.top(); y <= inside.bottom(); ++y)
                red += hasColour(image, QRect(at - 1, y, 3, 1), trip);
            if (c.tripAt)
                EXPECT_GT(red, inside.height() * 9 / 10) << c.name << ", panel " << i;
            else
                EXPECT_EQ(red, 0) << c.name << ", panel " << i;
            EXPECT_FALSE(hasColour(
                image,
                QRect(inside.left(), inside.top(), x(6) - 8 - inside.left(), inside.height()),
                trip))
                << c.name << ", panel " << i << ": before the trip";
        }
    }
}

// A sequence's record of 10 s: its start before the first row, an instruction that sends
// nothing at 3 s, a pass at 4 s, a failure at 6 s, and its end after the last row. Its PNG has
// the pass's green and the failure's magenta through every panel where they were and nowhere
// before, the start's and the end's grey in the first and last columns inside, and the
// instruction's dark tick at the top of the first panel only.
TEST(PlotProgram, APictureOfARecordMarksASequencesVerdictsThroughEveryPanel) {
    test::TempDir dir("ondalis-plot");
    const QSize size(800, 600);
    const QColor pass(0, 160, 40), fail(210, 0, 160), edge(130, 130, 130), tick(100, 100, 100);
    std::string text = std::string(kRecordHeader) + "# sequence 0.000 - start run.seq\n";
    for (int i = 1; i <= 200; ++i) {
        const double t = i * 0.05;
        if (i == 60) text += "# sequence 3.000 2 do wait 1s\n";
        if (i == 80) text += "# sequence 4.000 3 pass expect shaft_speed_rev_s in 10..30 over 1s\n";
        if (i == 120)
            text += "# sequence 6.000 4 fail expect shaft_speed_rev_s in 40..50 over 2s\n";
        text += QString("%1,rx,AA 50 00 64 AA,CommutationPeriod,%2,\n")
                    .arg(t, 0, 'f', 3)
                    .arg(100 + 20 * std::sin(t))
                    .toStdString();
    }
    text += "# sequence 10.500 - end 1 passed, 1 failed\n";
    const std::string png = dir.path + "/run.png";
    const Outcome o =
        runPlot({written(dir.path + "/run.csv", text), "-o", png, "--size", "800x600"});
    ASSERT_EQ(o.exit, 0) << o.err;
    const QImage image(QString::fromStdString(png));
    // From the start's 0 s to the end's 10.5 s across the width.
    const QRectF top = StripChart::plotArea(0, size);
    const auto x = [&](double t) { return int(std::floor(top.left() + t / 10.5 * top.width())); };
    // How many rows of `r` have the colour within a pixel of column `at`.
    const auto rowsWith = [&](const QRect& r, int at, QColor c) {
        int n = 0;
        for (int y = r.top(); y <= r.bottom(); ++y)
            n += hasColour(image, QRect(at - 1, y, 3, 1), c);
        return n;
    };
    for (int i = 0; i < int(plotPanels().size()); ++i) {
        const QRect inside = StripChart::insideArea(i, size);
        const int most = inside.height() * 9 / 10;
        EXPECT_GT(rowsWith(inside, x(4), pass), most) << "panel " << i;
        EXPECT_GT(rowsWith(inside, x(6), fail), most) << "panel " << i;
        EXPECT_GT(rowsWith(inside, inside.left() + 1, edge), most) << "panel " << i;
        EXPECT_GT(rowsWith(inside, inside.right() - 1, edge), most) << "panel " << i;
        const QRect before(inside.left(), inside.top(), x(4) - 3 - inside.left(), inside.height());
        EXPECT_FALSE(hasColour(image, before, pass)) << "panel " << i;
        EXPECT_FALSE(hasColour(image, before, fail)) << "panel " << i;
        // The tick: in the first panel's top rows, nowhere below them.
        const QRect tickRows(inside.left(), inside.top(), inside.width(), 7);
        EXPECT_EQ(rowsWith(tickRows, x(3), tick), i == 0 ? 7 : 0) << "panel " << i;
        EXPECT_EQ(rowsWith(inside.adjusted(0, 10, 0, 0), x(3), tick), 0) << "panel " << i;
    }
}

TEST(PlotProgram, RefusesAFileWithNoRowToPlotInOneLine) {
    test::TempDir dir("ondalis-plot");
    static const char randomBytes[] = "\x8f\x00\x13,,\xff\xfe\n\x01\x02,rx,zz";
    const struct {
        const char* name;
        std::string text;
    } files[] = {
        {"empty", ""},
        {"header only", "time_s,dir,frame,kind,value,shown\n"},
        {"plain text", "Dear operator,\nplease find the run attached.\n"},
        {"random bytes", std::string(randomBytes, sizeof randomBytes - 1)},
        {"stray bytes only", "time_s,dir,frame,kind,value,shown\n1.0,rx,37,stray,,\n"},
    };
    for (const auto& f : files) {
        const Outcome o =
            runPlot({written(dir.path + "/f.csv", f.text), "-o", dir.path + "/f.png"});
        EXPECT_EQ(o.exit, 1) << f.name;
        EXPECT_NE(o.err.find("holds no row to plot"), std::string::npos) << f.name << ": " << o.err;
        EXPECT_EQ(lines(o.err), 1) << f.name << ": " << o.err;
        EXPECT_FALSE(std::filesystem::exists(dir.path + "/f.png")) << f.name;
    }
}

TEST(PlotProgram, CountsTheLinesItSkipsOnStandardError) {
    test::TempDir dir("ondalis-plot");
    std::string text = "time_s,dir,frame,kind,value,shown\n# port open COM1 /dev/pts/3\n";
    for (const std::string& l : kRun) text += l + "\n";
    text += "garbage\n12.5,xx,AA,Foo,1,\n20.5,rx,AA 5";  // the last row cut short by a crash
    const Outcome o = runPlot({written(dir.path + "/run.csv", text), "-o", dir.path + "/run.png"});
    EXPECT_EQ(o.exit, 0) << o.err;
    EXPECT_NE(o.err.find("skipped 3 lines"), std::string::npos) << o.err;
    EXPECT_TRUE(std::filesystem::exists(dir.path + "/run.png"));
}

// Rows no panel writes, among the rows of a run or alone: skipped and counted, never drawn.
// Times like 1e17 once left a picture's time axis stepping in place for ever.
TEST(PlotProgram, RowsWithTimesOrValuesNoAxisCanTakeAreSkippedAndThePictureEnds) {
    test::TempDir dir("ondalis-plot");
    const std::string hostile =
        "1e17,rx,AA 56 01 E0 AA,BatteryVoltage,23.8125,23.8125\n"
        "1.00000000000000001e17,rx,AA 56 01 E0 AA,BatteryVoltage,23.8125,23.8125\n"
        "nan,rx,AA 56 01 E0 AA,BatteryVoltage,23.8125,23.8125\n"
        "-5,rx,AA 56 01 E0 AA,BatteryVoltage,23.8125,23.8125\n"
        "15.0,rx,AA 56 01 E0 AA,BatteryVoltage,nan,nan\n"
        "15.1,rx,AA 4D 00 E1 AA,BatteryCurrent,-inf,-inf\n"
        "15.2,tx,AA 42 2A AB AA,PhaseAdvance,inf,\n" +
        std::string(8192, 'x') + "\n";
    std::string run = "time_s,dir,frame,kind,value,shown\n";
    for (const std::string& l : kRun) run += l + "\n";
    const struct {
        const char* name;
        std::string text;
        int exit;
        const char* says;
    } files[] = {
        {"among a run's rows", run + hostile, 0, "skipped 8 lines"},
        {"alone", "time_s,dir,frame,kind,value,shown\n" + hostile, 1,
         "holds no row to plot (8 lines skipped"},
    };
    for (const auto& f : files) {
        std::filesystem::remove(dir.path + "/f.png");
        const Outcome o =
            runPlot({written(dir.path + "/f.csv", f.text), "-o", dir.path + "/f.png"});
        EXPECT_EQ(o.exit, f.exit) << f.name << ": " << o.err;
        EXPECT_NE(o.err.find(f.says), std::string::npos) << f.name << ": " << o.err;
        EXPECT_EQ(std::filesystem::exists(dir.path + "/f.png"), f.exit == 0) << f.name;
    }
}

// Finite, but so far apart that their difference is not: the scale still has finite limits
// and the curve is drawn across it (the rows close enough in time to make one curve).
TEST(PlotProgram, ValuesAsFarApartAsADoubleGoesStillGetAScaleAndACurve) {
    test::TempDir dir("ondalis-plot");
    const std::string text =
        "time_s,dir,frame,kind,value,shown\n"
        "1.0,rx,AA 56 01 E0 AA,BatteryVoltage,1.7e308,x\n"
        "1.1,rx,AA 56 01 E0 AA,BatteryVoltage,-1.7e308,x\n"
        "1.2,rx,AA 56 01 E0 AA,BatteryVoltage,1.7e308,x\n";
    const std::string png = dir.path + "/far.png";
    const Outcome o =
        runPlot({written(dir.path + "/far.csv", text), "-o", png, "--size", "800x600"});
    ASSERT_EQ(o.exit, 0) << o.err;
    const QImage image(QString::fromStdString(png));
    ASSERT_EQ(image.size(), QSize(800, 600));
    // The voltage panel, the second of four (as in the picture test above).
    const int top = 28, band = (600 - 28 - 20) / 4;
    const QRect voltagePanel(72 + 4, top + band + 34 + 4, 800 - 144 - 8, band - 34 - 26 - 8);
    // The curve's teal, however much of a pixel its nearly upright line covers: no grey of
    // the grid, no other curve's colour is so much bluer and greener than red.
    bool curve = false;
    for (int y = voltagePanel.top(); y <= voltagePanel.bottom(); ++y)
        for (int x = voltagePanel.left(); x <= voltagePanel.right(); ++x) {
            const QColor p = image.pixelColor(x, y);
            curve = curve || (p.green() > p.red() + 40 && p.blue() > p.red() + 40);
        }
    EXPECT_TRUE(curve);
}

TEST(PlotProgram, RefusesAPictureNameItDoesNotWriteAndSaysWhyAWriteFailed) {
    test::TempDir dir("ondalis-plot");
    std::string text = "time_s,dir,frame,kind,value,shown\n";
    for (const std::string& l : kRun) text += l + "\n";
    const std::string record = written(dir.path + "/run.csv", text);

    const Outcome jpeg = runPlot({record, "-o", dir.path + "/run.jpg"});
    EXPECT_EQ(jpeg.exit, 2);
    EXPECT_NE(jpeg.err.find(".png or .svg"), std::string::npos) << jpeg.err;
    EXPECT_FALSE(std::filesystem::exists(dir.path + "/run.jpg"));

    for (const char* ending : {"png", "svg"}) {
        const Outcome o = runPlot({record, "-o", dir.path + "/no/such/folder/run." + ending});
        EXPECT_EQ(o.exit, 1) << ending;
        EXPECT_NE(o.err.find("No such file or directory"), std::string::npos) << o.err;
    }
}

TEST(PlotProgram, WithoutADisplayOneClearLineAndExitStatus2) {
    test::TempDir dir("ondalis-plot");
    std::string text = "time_s,dir,frame,kind,value,shown\n";
    for (const std::string& l : kRun) text += l + "\n";
    const std::string record = written(dir.path + "/run.csv", text);
    const std::vector<std::string> ways[] = {
        {record}, {"--follow", record}, {"--live", dir.path + "/feed"}, {"--live"}};
    for (const auto& args : ways) {
        const Outcome o = runPlot(args, {"QT_QPA_PLATFORM=", "DISPLAY=", "WAYLAND_DISPLAY="});
        EXPECT_EQ(o.exit, 2) << args[0];
        EXPECT_EQ(lines(o.err), 1) << o.err;
        EXPECT_NE(o.err.find("no display"), std::string::npos) << o.err;
    }
}

TEST(PlotProgram, AnUnknownOptionIsRefusedWithTheHelpHint) {
    const Outcome o = runPlot({"--colour", "run.csv"});
    EXPECT_EQ(o.exit, 2);
    EXPECT_EQ(o.err,
              "ondalis-plot: unknown option 'colour'.\n"
              "Try 'ondalis-plot --help' for more information.\n");
}

}  // namespace
}  // namespace ondalis
