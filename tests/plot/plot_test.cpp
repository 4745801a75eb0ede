#include <sys/wait.h>

#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "columns.h"
#include "plot_data.h"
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
    EXPECT_EQ(d.phaseAdvance, (QList<QPointF>{{14.0, 5.00015259}, {20.0, 5.00015259}}));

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

QImage drawLine(const QPolygonF& line) {
    QImage image(400, 200, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter p(&image);
    p.setPen(QPen(Qt::black, 0));
    p.drawPolyline(line);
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
        const QImage naive = drawLine(every);
        const QImage reduced = drawLine(columnsLine(columns, area, s.from, s.to, lo, hi));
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
    following.push_back({-40, 3, -1, 0});  // a pause in the rows: the view runs on past them
    for (int i = 0; i < 30; ++i) following.push_back({9, 3, -1, 0});
    const Case cases[] = {{"following", following},
                          {"paused while rows come", paused},
                          {"zoomed and panned", zoomedAndPanned}};
    for (const Case& c : cases) {
        QList<QPointF> points;
        ColumnCache cache;
        double t = 0;
        int n = 0;
        for (std::size_t f = 0; f < c.frames.size(); ++f) {
            const Frame& fr = c.frames[f];
            if (fr.newPoints < 0) t += 1.0;
            for (int k = 0; k < std::abs(fr.newPoints); ++k, ++n, t += 0.002)
                points.append({t, std::sin(n * 0.7) + (n % 97 == 0 ? 5 : 0)});
            points.remove(0, std::min<qsizetype>(fr.forgetFirst, points.size() - 1));
            const double to = fr.to < 0 ? t + 0.0137 * (f % 3) : fr.to;
            const double from = fr.to < 0 ? to - fr.from : fr.from;
            const double width = columnWidth(from, to, 640);
            const auto want = reduceToColumns(points, from, to, width);
            const auto got = cache.columns(points, from, to, width);
            ASSERT_EQ(got.size(), want.size()) << c.name << ", frame " << f;
            for (std::size_t i = 0; i < want.size(); ++i) {
                const Column& a = got[i];
                const Column& b = want[i];
                ASSERT_TRUE(a.time == b.time && a.first == b.first && a.last == b.last &&
                            a.lo == b.lo && a.hi == b.hi)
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
// and the curve is drawn across it.
TEST(PlotProgram, ValuesAsFarApartAsADoubleGoesStillGetAScaleAndACurve) {
    test::TempDir dir("ondalis-plot");
    const std::string text =
        "time_s,dir,frame,kind,value,shown\n"
        "1.0,rx,AA 56 01 E0 AA,BatteryVoltage,1.7e308,x\n"
        "2.0,rx,AA 56 01 E0 AA,BatteryVoltage,-1.7e308,x\n"
        "3.0,rx,AA 56 01 E0 AA,BatteryVoltage,1.7e308,x\n";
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
