// The panel playing a step test against the simulated controller whose shaft answers as a
// textbook second-order system: the figures it judges are the formula's.
#include <sys/stat.h>
#include <sys/wait.h>

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "support/child_process.h"
#include "support/sim_process.h"
#include "support/temp_dir.h"

#if !defined(ONDALIS_PANEL_PATH) || !defined(ONDALIS_PLOT_PATH)
#error "the sequence tests run the panel and the plot: define ONDALIS_PANEL_PATH, ONDALIS_PLOT_PATH"
#endif

namespace ondalis {
namespace {

std::string slurp(const std::string& path) {
    std::ostringstream s;
    s << std::ifstream(path).rdbuf();
    return s.str();
}

bool there(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0;
}

// tau 1 s, zeta 0.5: rise (10-90 %) 1.6376 s, overshoot 16.30 %, settling (2 %) 8.0763 s.
// The panel stamps a reading when its beat reads it, up to 55 ms after it came: slow enough a
// response keeps that well inside the 5 %.
constexpr double kRise = 1.6376, kOvershoot = 16.30, kSettle = 8.0763;

// The figures of the step from 51 to 102 counts in `ondalis-plot --steps --csv`'s output:
// speed rise, overshoot, settle.
std::vector<double> plottedStep(const std::string& csv) {
    std::istringstream lines(csv);
    for (std::string line; std::getline(lines, line);) {
        std::vector<std::string> cells;
        std::istringstream fields(line);
        for (std::string cell; std::getline(fields, cell, ',');) cells.push_back(cell);
        if (cells.size() >= 7 && cells[1] == "voltage" && cells[2] == "51" && cells[3] == "102")
            return {std::stod(cells[4]), std::stod(cells[5]), std::stod(cells[6])};
    }
    return {};
}

TEST(SequenceWithSimulator, AStepTestJudgesTheFormulasFiguresWithinFivePercent) {
    test::TempDir dir("ondalis-seq");
    const std::string link = dir.path + "/COM1";
    test::SimProcess sim;
    sim.start({"--link", link, "--response", "tau=1,zeta=0.5"}, dir.path + "/sim.log");
    for (int i = 0; i < 300 && !there(link); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    ASSERT_TRUE(there(link)) << slurp(dir.path + "/sim.log");

    // 2.5 rev/s, settled, then a step to 5 rev/s held long enough for its last fifth to be
    // settled too; then an expectation that fails.
    const std::string file = dir.path + "/step.seq";
    std::ofstream(file)
        << "port COM1\n"
           "switch on\n"
           "mode voltage\n"
           "voltage 5%\n"
           "wait 14s\n"
           "voltage 10%\n"
           "expect step shaft_speed_rev_s rise <= 2s overshoot <= 20% settle <= 9s\n"
           "wait 15s\n"
           "expect shaft_speed_rev_s in 0..1 over 1s\n"
           "switch off\n";
    const std::string record = dir.path + "/run.csv";
    test::ChildProcess panel;
    panel.start(ONDALIS_PANEL_PATH,
                {.args = {"--com1", link, "--no-feed", "--no-limits", "--sequence", file,
                          "--record", record, "--exit-when-done"},
                 .env = {"QT_QPA_PLATFORM=offscreen"},
                 .out = dir.path + "/out",
                 .err = dir.path + "/err"});
    const int status = panel.waitExit(std::chrono::seconds(120));
    ASSERT_NE(status, -1) << "still playing after 120 s";
    const std::string out = slurp(dir.path + "/out");
    // A failed expectation is status 1.
    ASSERT_TRUE(WIFEXITED(status)) << out << slurp(dir.path + "/err");
    EXPECT_EQ(WEXITSTATUS(status), 1) << out << slurp(dir.path + "/err");

    std::smatch m;
    ASSERT_TRUE(std::regex_search(
        out, m,
        std::regex(R"(step\.seq:7: pass: expect step shaft_speed_rev_s [^:]*: rise ([0-9.]+) s, )"
                   R"(overshoot ([0-9.]+) %, settle ([0-9.]+) s, from ([0-9.]+) to ([0-9.]+), )")))
        << out;
    EXPECT_NEAR(std::stod(m[1]), kRise, kRise * 0.05) << m[0];
    EXPECT_NEAR(std::stod(m[2]), kOvershoot, kOvershoot * 0.05) << m[0];
    EXPECT_NEAR(std::stod(m[3]), kSettle, kSettle * 0.05) << m[0];
    EXPECT_NEAR(std::stod(m[4]), 2.5, 0.05) << m[0];
    EXPECT_NEAR(std::stod(m[5]), 5.0, 0.05) << m[0];
    EXPECT_NE(out.find("step.seq:9: FAIL: expect shaft_speed_rev_s in 0..1 over 1s: mean 4.9"),
              std::string::npos)
        << out;
    EXPECT_NE(out.find("sequence " + file + ": 1 passed, 1 failed\n"), std::string::npos) << out;

    // The record holds the run's frames and the sequence's lines between them.
    const std::string rows = slurp(record);
    for (const std::string& line : std::vector<std::string>{
             "- start " + file, " 6 do voltage 10%", " 7 pass expect step shaft_speed_rev_s",
             " 9 fail expect shaft_speed_rev_s in 0..1 over 1s", " 10 do switch off",
             "- end 1 passed, 1 failed"})
        EXPECT_NE(rows.find(line), std::string::npos) << line;
    EXPECT_NE(rows.find(",tx,AA 54 00 66 AA,VoltageSetpoint,102,"), std::string::npos);

    // The plot finds the same figures in the record, with the same code.
    test::ChildProcess plot;
    plot.start(ONDALIS_PLOT_PATH,
               {.args = {"--steps", record, "--csv"}, .out = dir.path + "/steps"});
    const int plotted = plot.waitExit(std::chrono::seconds(60));
    ASSERT_TRUE(WIFEXITED(plotted) && WEXITSTATUS(plotted) == 0) << slurp(dir.path + "/steps");
    const std::vector<double> figures = plottedStep(slurp(dir.path + "/steps"));
    ASSERT_EQ(figures.size(), 3u) << slurp(dir.path + "/steps");
    EXPECT_NEAR(figures[0], kRise, kRise * 0.05);
    EXPECT_NEAR(figures[1], kOvershoot, kOvershoot * 0.05);
    EXPECT_NEAR(figures[2], kSettle, kSettle * 0.05);
}

}  // namespace
}  // namespace ondalis
