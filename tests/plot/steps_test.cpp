#include <sys/wait.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "link/frame.h"
#include "rows/recorder.h"
#include "support/child_process.h"
#include "support/step_curves.h"
#include "support/temp_dir.h"
#include "telemetry/decoding.h"

namespace ondalis {
namespace {

struct Ran {
    int exit = -1;  // -1: killed, or still running after the deadline
    std::string out, err;
};

std::string contents(const std::string& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

Ran runPlot(const std::vector<std::string>& args) {
    test::TempDir dir("ondalis-plot-steps-run");
    test::ChildProcess child;
    child.start(ONDALIS_PLOT_PATH,
                {.args = args, .out = dir.path + "/out", .err = dir.path + "/err"});
    const int status = child.waitExit(std::chrono::seconds(20));
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, contents(dir.path + "/out"),
            contents(dir.path + "/err")};
}

// A setpoint sent, and the levels the shaft speed (rev/s) and the battery current (A) then go
// to, each along its own second-order curve.
struct Command {
    double time;
    bool voltage;  // else the phase advance
    double value;  // counts, or degrees
    double speed, current;
};

constexpr double kStartSpeed = 1.0, kStartCurrent = 0.5, kEnd = 41;
const test::Response kSpeedCurve = test::secondOrder(0.3, 0.5);
const test::Response kCurrentCurve = test::secondOrder(0.4, 0.4);

// Where a reading stands at `t`: each command's step on the curve from where the last left it
// (long settled: they are ten seconds apart).
double level(const std::vector<Command>& commands, double t, double start, double Command::*to,
             const test::Response& curve) {
    double settled = start, now = start;
    for (const Command& c : commands) {
        if (c.time > t) break;
        now = settled + (c.*to - settled) * curve(t - c.time);
        settled = c.*to;
    }
    return now;
}

LineTime at(LineTime zero, double seconds) {
    return zero +
           std::chrono::duration_cast<LineTime::duration>(std::chrono::duration<double>(seconds));
}

// The record the panel would write of `commands` sent and the controller answering: the
// frames each side sent, the readings as the panel decodes them (a period's counts and the
// current's come out in steps of their own), written by the record's own code. A speed
// reading every 0.1 s from 0.037 s, a current reading every 0.1 s from 0.081 s.
std::string record(const std::vector<Command>& commands) {
    std::string text;
    const LineTime zero = std::chrono::steady_clock::now();
    Recorder recorder([&](const std::string& line) { text += line; }, zero);
    const auto receive = [&](Inbound letter, double value, double t) {
        const Kind* kind = findKind(Direction::Received, std::uint8_t(letter));
        const Frame f = makeFrame16(std::uint8_t(letter), kind->payload(value));
        recorder.frameReceived({f, decodeTelemetry(f[1], f[2], f[3]), at(zero, t)});
    };
    std::size_t next = 0;
    for (int i = 0; i < int(kEnd * 10); ++i) {
        const double speedAt = i / 10.0 + 0.037, currentAt = i / 10.0 + 0.081;
        while (next < commands.size() && commands[next].time <= speedAt) {
            const Command& c = commands[next++];
            const Kind* kind = findKind(c.voltage ? "VoltageSetpoint" : "PhaseAdvance");
            const Frame f = makeFrame16(kind->letter, kind->payload(c.value));
            recorder.frameSent({{f.begin(), f.end()},
                                c.voltage ? Gesture::VoltageSlide : Gesture::PhaseAdvance,
                                at(zero, c.time)});
        }
        const double speed = level(commands, speedAt, kStartSpeed, &Command::speed, kSpeedCurve);
        receive(Inbound::CommutationPeriod, speed * kPolePairs, speedAt);
        const double current =
            level(commands, currentAt, kStartCurrent, &Command::current, kCurrentCurve);
        receive(Inbound::BatteryCurrent, current, currentAt);
    }
    return text;
}

std::vector<std::string> split(const std::string& line, const std::regex& between) {
    std::vector<std::string> cells;
    std::sregex_token_iterator it(line.begin(), line.end(), between, -1), end;
    for (; it != end; ++it) cells.push_back(*it);
    return cells;
}

std::vector<std::string> linesOf(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string l; std::getline(in, l);) lines.push_back(l);
    return lines;
}

// A voltage step before any reading (no figures), two voltage steps, a voltage setpoint sent
// again unchanged (no step), a first phase advance and a last voltage step down: each step's
// figures, in the table and in CSV, are those of the curves the readings were made from.
TEST(PlotSteps, EachSetpointChangeOfARecordWithTheFiguresOfTheCurvesItWasMadeFrom) {
    const std::vector<Command> commands = {
        {0.0, true, 100, kStartSpeed, kStartCurrent},
        {1.0, true, 400, 2.5, 4.0},
        {11.0, true, 200, 1.5, 2.0},
        {16.0, true, 200, 1.5, 2.0},
        {21.0, false, 5.0, 3.0, 3.5},
        {31.0, true, 100, 1.2, 1.0},
    };
    const struct {
        double time;
        const char* setpoint;
        const char* from;  // as the table says it
        const char* to;
        bool figures;
        double speed, current;  // the final values
    } want[] = {
        {0.0, "voltage", "-", "100", false, 0, 0},
        {1.0, "voltage", "100", "400", true, 2.5, 4.0},
        {11.0, "voltage", "400", "200", true, 1.5, 2.0},
        {21.0, "advance", "-", "5.0\u00B0", true, 3.0, 3.5},
        {31.0, "voltage", "200", "100", true, 1.2, 1.0},
    };
    const test::ExactFigures speed = test::exactFigures(kSpeedCurve, 10);
    const test::ExactFigures current = test::exactFigures(kCurrentCurve, 10);

    test::TempDir dir("ondalis-plot-steps");
    const std::string file = dir.path + "/run.csv";
    std::ofstream(file) << record(commands);
    const Ran table = runPlot({"--steps", file});
    const Ran csv = runPlot({file, "--steps", "--csv"});
    ASSERT_EQ(table.exit, 0) << table.err;
    ASSERT_EQ(csv.exit, 0) << csv.err;
    EXPECT_EQ(table.err, "");
    EXPECT_EQ(csv.err, "");

    // The table: two heading lines, then a step a line; its columns two spaces apart at least.
    const std::vector<std::string> rows = linesOf(table.out);
    ASSERT_EQ(rows.size(), 2 + std::size(want)) << table.out;
    EXPECT_NE(rows[0].find("Shaft speed (rev/s)"), std::string::npos) << rows[0];
    EXPECT_NE(rows[0].find("Battery current (A)"), std::string::npos) << rows[0];
    EXPECT_EQ(
        split(rows[1], std::regex(" {2,}")),
        (std::vector<std::string>{"time s", "setpoint", "step", "rise s", "overshoot %", "settle s",
                                  "final", "rise s", "overshoot %", "settle s", "final"}));
    // CSV: its header, then a step a line.
    const std::vector<std::string> lines = linesOf(csv.out);
    ASSERT_EQ(lines.size(), 1 + std::size(want)) << csv.out;
    EXPECT_EQ(lines[0],
              "time_s,setpoint,from,to,speed_rise_s,speed_overshoot_pct,speed_settle_s,"
              "speed_final_rev_s,current_rise_s,current_overshoot_pct,current_settle_s,"
              "current_final_a");

    for (std::size_t i = 0; i < std::size(want); ++i) {
        const auto& w = want[i];
        std::vector<std::string> cells = split(rows[2 + i], std::regex(" {2,}"));
        if (!cells.empty() && cells[0].empty()) cells.erase(cells.begin());  // right-aligned
        const std::vector<std::string> values = split(lines[1 + i] + ",", std::regex(","));
        ASSERT_EQ(cells.size(), 11u) << rows[2 + i];
        ASSERT_EQ(values.size(), 12u) << lines[1 + i];
        EXPECT_EQ(cells[1], w.setpoint);
        EXPECT_EQ(cells[2], std::string(w.from) + " \u2192 " + w.to);
        EXPECT_EQ(values[1], w.setpoint);
        EXPECT_EQ(values[2], w.from == std::string("-") ? "" : w.from);
        EXPECT_NEAR(std::stod(values[3]), std::stod(w.to), 0.001) << lines[1 + i];
        EXPECT_NEAR(std::stod(cells[0]), w.time, 1e-9);
        EXPECT_NEAR(std::stod(values[0]), w.time, 1e-9);
        // The figures in the table's columns 3 to 10 and CSV's 4 to 11, speed then current.
        const struct {
            const char* what;
            double want;
            double share;
        } figures[] = {
            {"speed rise", speed.rise, 0.05},
            {"speed overshoot", speed.overshoot, 0.05},
            {"speed settling", speed.settle, 0.05},
            {"speed final", w.speed, 0.05},
            {"current rise", current.rise, 0.05},
            {"current overshoot", current.overshoot, 0.05},
            {"current settling", current.settle, 0.05},
            {"current final", w.current, 0.05},
        };
        for (std::size_t k = 0; k < std::size(figures); ++k) {
            const std::string in = "step " + std::to_string(i) + ", " + figures[k].what;
            if (!w.figures) {
                EXPECT_EQ(cells[3 + k], "-") << in;
                EXPECT_EQ(values[4 + k], "") << in;
                continue;
            }
            const double tolerance = figures[k].want * figures[k].share;
            EXPECT_NEAR(std::stod(cells[3 + k]), figures[k].want, tolerance) << in << " (table)";
            EXPECT_NEAR(std::stod(values[4 + k]), figures[k].want, tolerance) << in << " (CSV)";
        }
    }
}

TEST(PlotSteps, ARecordWithoutAChangeSaysSoAndMistakesGetTheirExitStatus) {
    test::TempDir dir("ondalis-plot-steps");
    const std::string quiet = dir.path + "/quiet.csv";
    std::ofstream(quiet) << std::string(kRecordHeader)
                         << "0.037,rx,AA 50 00 64 AA,CommutationPeriod,130.208333,130.2 Hz\n"
                            "0.100,tx,AA 50 01 01 AA,CommSwitch,1,\n"
                            "garbage\n";
    const std::string header =
        "time_s,setpoint,from,to,speed_rise_s,speed_overshoot_pct,speed_settle_s,"
        "speed_final_rev_s,current_rise_s,current_overshoot_pct,current_settle_s,"
        "current_final_a\n";
    const std::string none = quiet + ": no setpoint change";
    const std::string skipped = "ondalis-plot: " + quiet + ": skipped 1 line that is not a row\n";
    const std::string help = "Try 'ondalis-plot --help' for more information.\n";
    const struct {
        std::vector<std::string> args;
        int exit;
        std::string out;  // standard output starts with it
        std::string err;  // standard error starts with it
    } cases[] = {
        {{"--steps", quiet}, 0, none, skipped},
        // CSV stays CSV: the header alone, and the line on standard error.
        {{"--steps", quiet, "--csv"}, 0, header, skipped + none},
        {{"--steps", dir.path + "/none.csv"},
         1,
         "",
         "ondalis-plot: cannot read " + dir.path + "/none.csv: No such file or directory\n"},
        {{"--steps"}, 2, "", "ondalis-plot: one record file expected.\n" + help},
        {{"--steps", quiet, quiet}, 2, "", "ondalis-plot: one record file expected.\n" + help},
        {{"--csv", quiet}, 2, "", "ondalis-plot: --csv goes with --steps.\n" + help},
        {{"--steps", quiet, "-o", dir.path + "/run.png"},
         2,
         "",
         "ondalis-plot: --steps and -o contradict each other.\n" + help},
        {{"--steps", "--live", quiet},
         2,
         "",
         "ondalis-plot: --steps and --live contradict each other.\n" + help},
    };
    for (const auto& c : cases) {
        std::string args;
        for (const auto& a : c.args) args += " " + a;
        const Ran r = runPlot(c.args);
        EXPECT_EQ(r.exit, c.exit) << args << ": " << r.err;
        EXPECT_EQ(r.out.substr(0, c.out.size()), c.out) << args;
        EXPECT_EQ(r.err.substr(0, c.err.size()), c.err) << args;
        EXPECT_EQ(r.out.empty(), c.out.empty()) << args << ": " << r.out;
    }
    EXPECT_FALSE(std::filesystem::exists(dir.path + "/run.png"));
}

}  // namespace
}  // namespace ondalis
