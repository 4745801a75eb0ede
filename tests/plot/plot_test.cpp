#include <sys/wait.h>

#include <gtest/gtest.h>

#include <QImage>
#include <QtCharts/QLineSeries>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "plot_data.h"
#include "record/record_reader.h"
#include "record_chart.h"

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

TEST(PlotData, DecimationKeepsEachBucketsLowestAndHighestInTimeOrder) {
    QList<QPointF> points;
    for (int i = 0; i < 1000; ++i)
        points.append({i / 100.0, i % 7 == 0 ? -1.0 : i % 13 == 0 ? 9.0 : 1.0});
    const QList<QPointF> few = decimate(points, 0, 10, 10);
    EXPECT_LE(few.size(), 20);
    for (qsizetype i = 1; i < few.size(); ++i) EXPECT_LT(few[i - 1].x(), few[i].x());
    for (int b = 0; b < 10; ++b) {
        double lo = 1e9, hi = -1e9;
        for (const QPointF& p : few)
            if (p.x() >= b && p.x() < b + 1) lo = std::min(lo, p.y()), hi = std::max(hi, p.y());
        EXPECT_EQ(lo, -1.0) << b;
        EXPECT_EQ(hi, 9.0) << b;
    }
    EXPECT_EQ(decimate(points.mid(0, 15), 0, 10, 10), points.mid(0, 15)) << "few points stay";
}

TEST(RecordChart, FourPanelsWithTheirCurves) {
    RecordChart chart(plotData(rowsOf(kRun)), "run");
    const std::vector<std::vector<QString>> expected = {
        {"Shaft speed (rev/s)"},
        {"Battery voltage (V)", "Battery current (A)"},
        {"Modulation index (%)"},
        {"Phase offset (\u00B0)", "Phase advance sent (\u00B0)"},
    };
    ASSERT_EQ(chart.panels().size(), 4);
    for (int i = 0; i < 4; ++i) {
        std::vector<QString> names;
        for (QAbstractSeries* s : chart.panels()[i]->series()) names.push_back(s->name());
        EXPECT_EQ(names, expected[i]) << i;
    }
    const auto* speed = static_cast<QLineSeries*>(chart.panels()[0]->series()[0]);
    EXPECT_EQ(speed->points(), plotData(rowsOf(kRun)).shaftSpeed);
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

}  // namespace
}  // namespace ondalis
