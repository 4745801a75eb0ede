#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <QAction>
#include <QPlainTextEdit>
#include <cstdlib>
#include <memory>
#include <string>

#include "app/window_fixture.h"
#include "support/sim_process.h"
#include "widgets/t_led_button.h"

namespace ondalis {
namespace {

using test::ModalBoxCounter;
using test::SimProcess;
using test::WatchedPort;

// Generous: CI runs on two shared cores, and maybe under the sanitizers.
constexpr int kLimitMs = 10000;

bool deviceThere(const std::string& link) {
    struct stat st {};
    return stat(link.c_str(), &st) == 0;  // follows the link to the terminal
}

struct TempDir {
    std::string path;
    TempDir() {
        char name[] = "/tmp/ondalis-e2e-XXXXXX";
        if (!mkdtemp(name)) std::abort();
        path = name;
    }
    ~TempDir() { std::system(("rm -rf '" + path + "'").c_str()); }
};

// Pulling the controller's plug is a SIGKILL: its pseudo-terminal goes away under the open
// port and its link is left dangling until a new run replaces it.
TEST(PanelWithSimulator, AKilledControllerIsClosedAndTheSameLinkReopensOnceItRunsAgain) {
    TempDir dir;
    const std::string link = dir.path + "/COM1";
    SimProcess sim;
    sim.start({"--link", link, "--rate", "20"}, dir.path + "/sim1.log");
    ASSERT_TRUE(QTest::qWaitFor([&] { return deviceThere(link); }, kLimitMs));

    auto watched = std::make_unique<WatchedPort>(std::make_unique<PosixSerialPort>(
        [&](const std::string& name) { return name == "Com1" ? link : std::string(); }));
    WatchedPort& port = *watched;
    TForm1 f(std::move(watched));
    ModalBoxCounter boxes;

    f.COM11->trigger();
    ASSERT_TRUE(f.COM11->isChecked());
    QTest::mouseClick(f.Com_ON_OFF, Qt::LeftButton);
    ASSERT_TRUE(f.Com_ON_OFF->ledOn());
    f.Indice_mod->clear();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !f.Indice_mod->toPlainText().isEmpty(); }, kLimitMs))
        << "no telemetry from the simulator";

    ASSERT_EQ(kill(sim.pid, SIGKILL), 0);
    ASSERT_NE(sim.waitExit(std::chrono::milliseconds(kLimitMs)), -1);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !f.COM11->isChecked(); }, kLimitMs));
    EXPECT_FALSE(f.ComPortT1().isOpen());
    EXPECT_FALSE(f.Com_ON_OFF->down());
    EXPECT_FALSE(f.Com_ON_OFF->ledOn());
    EXPECT_EQ(port.callsWhileLost, 0);

    f.COM11->trigger();  // the link points nowhere yet
    EXPECT_FALSE(f.COM11->isChecked());

    SimProcess again;
    again.start({"--link", link, "--rate", "20"}, dir.path + "/sim2.log");
    ASSERT_TRUE(QTest::qWaitFor([&] { return deviceThere(link); }, kLimitMs));
    f.COM11->trigger();
    ASSERT_TRUE(f.COM11->isChecked());
    f.Indice_mod->clear();
    EXPECT_TRUE(QTest::qWaitFor([&] { return !f.Indice_mod->toPlainText().isEmpty(); }, kLimitMs))
        << "no telemetry after the reopen";
    EXPECT_EQ(boxes.seen, 0);
}

}  // namespace
}  // namespace ondalis
