#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <QAction>
#include <QFile>
#include <cstdlib>
#include <memory>
#include <string>

#include "app/window_fixture.h"
#include "support/event_loop.h"
#include "support/sim_process.h"
#include "support/temp_dir.h"
#include "timing/display_clock.h"
#include "widgets/control_gestures.h"
#include "widgets/t_led_button.h"
#include "widgets/t_memo.h"
#include "widgets/t_meter_270.h"
#include "widgets/t_poti_slide.h"

namespace ondalis {
namespace {

using test::ModalBoxCounter;
using test::SimProcess;
using test::TempDir;
using test::WatchedPort;

// Generous: CI runs on two shared cores, and maybe under the sanitizers. Coasting down by
// 5 rev/s alone takes 6 to 8 s of the simulator's time.
constexpr int kLimitMs = 30000;

bool deviceThere(const std::string& link) {
    struct stat st {};
    return stat(link.c_str(), &st) == 0;  // follows the link to the terminal
}

// A descriptor the test holds open and never uses.
struct HeldOpen {
    int fd;
    explicit HeldOpen(const std::string& path)
        : fd(open(path.c_str(), O_RDONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC)) {}
    ~HeldOpen() {
        if (fd >= 0) close(fd);
    }
};

// Pulling the controller's plug is a SIGKILL: its pseudo-terminal goes away under the open
// port and its link is left dangling until a new run replaces it.
TEST(PanelWithSimulator, AKilledControllerIsClosedAndTheSameLinkReopensOnceItRunsAgain) {
    TempDir dir("ondalis-e2e");
    const std::string link = dir.path + "/COM1";
    SimProcess sim;
    sim.start({"--link", link, "--rate", "20"}, dir.path + "/sim1.log");
    ASSERT_TRUE(QTest::qWaitFor([&] { return deviceThere(link); }, kLimitMs));
    // Once the controller is gone its terminal's number would be free for the next
    // pseudo-terminal anyone opens, and the dangling link would name that one. Held open
    // here, the terminal keeps its number and the link points nowhere until replaced.
    const HeldOpen oldTerminal(link);
    ASSERT_GE(oldTerminal.fd, 0);

    auto watched = std::make_unique<WatchedPort>(std::make_unique<PosixSerialPort>(
        [&](const std::string& name) { return name == "Com1" ? link : std::string(); }));
    WatchedPort& port = *watched;
    DisplayClock clock;
    TForm1 f(std::move(watched), clock);
    ModalBoxCounter boxes;

    f.ui().COM11->trigger();
    ASSERT_TRUE(f.ui().COM11->isChecked());
    QTest::mouseClick(f.ui().Com_ON_OFF, Qt::LeftButton);
    ASSERT_TRUE(f.ui().Com_ON_OFF->ledOn());
    f.ui().Indice_mod->clear();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !f.ui().Indice_mod->text().isEmpty(); }, kLimitMs))
        << "no telemetry from the simulator";

    ASSERT_EQ(kill(sim.pid, SIGKILL), 0);
    ASSERT_NE(sim.waitExit(std::chrono::milliseconds(kLimitMs)), -1);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !f.ui().COM11->isChecked(); }, kLimitMs));
    EXPECT_FALSE(f.ComPortT1().isOpen());
    EXPECT_FALSE(f.ui().Com_ON_OFF->down());
    EXPECT_FALSE(f.ui().Com_ON_OFF->ledOn());
    EXPECT_EQ(port.callsWhileLost, 0);

    f.ui().COM11->trigger();  // the link points nowhere yet
    EXPECT_FALSE(f.ui().COM11->isChecked());

    SimProcess again;
    again.start({"--link", link, "--rate", "20"}, dir.path + "/sim2.log");
    ASSERT_TRUE(QTest::qWaitFor([&] { return deviceThere(link); }, kLimitMs));
    f.ui().COM11->trigger();
    ASSERT_TRUE(f.ui().COM11->isChecked());
    f.ui().Indice_mod->clear();
    EXPECT_TRUE(QTest::qWaitFor([&] { return !f.ui().Indice_mod->text().isEmpty(); }, kLimitMs))
        << "no telemetry after the reopen";
    EXPECT_EQ(boxes.seen, 0);
}

// The frames the simulator's protocol monitor logged, without their time stamps.
QStringList framesReceived(const std::string& log) {
    QFile file(QString::fromStdString(log));
    if (!file.open(QIODevice::ReadOnly)) return {};
    QStringList frames;
    for (const QString& line : QString::fromUtf8(file.readAll()).split('\n')) {
        const qsizetype space = line.indexOf(' ');
        bool stamped = false;
        line.left(space).toDouble(&stamped);
        if (stamped) frames << line.mid(space + 1);
    }
    return frames;
}

void click(QWidget* w) {
    test::pressAt(*w, w->rect().center());
    test::releaseAt(*w, w->rect().center());
}

TEST(PanelWithSimulator, DrivesTheMotorAndShowsItTurningThenCoasting) {
    TempDir dir("ondalis-e2e");
    const std::string link = dir.path + "/COM1";
    const std::string log = dir.path + "/sim.log";
    SimProcess sim;
    sim.start({"--link", link, "--verbose", "--rate", "10"}, log);
    ASSERT_TRUE(test::runUntil([&] { return deviceThere(link); }, kLimitMs));
    DisplayClock clock;
    TForm1 form(std::make_unique<PosixSerialPort>([&](const std::string&) { return link; }),
                clock);

    form.ui().COM11->trigger();
    ASSERT_TRUE(form.ui().COM11->isChecked());
    // At rest the controller reports the longest period: the speed shown stays near zero.
    ASSERT_TRUE(test::runUntil([&] { return form.ui().Tours_par_S->value() > 0; }, kLimitMs));
    EXPECT_LT(form.ui().Tours_par_S->value(), 0.1);

    click(form.ui().Com_ON_OFF);
    click(form.ui().LedButton_T);
    TPotiSlide& slide = *form.ui().Consigne_T;
    test::pressAt(slide, {slide.width() / 2, slide.yForValue(36)});
    test::releaseAt(slide, {slide.width() / 2, slide.yForValue(36)});

    ASSERT_TRUE(test::runUntil([&] { return form.ui().Tours_par_S->value() > 40; }, kLimitMs))
        << "speed reached " << form.ui().Tours_par_S->value();
    // 10 cm wheel: km/h = rev/s x 0.1 m x pi x 3.6.
    EXPECT_NEAR(form.ui().Vitesse->value(), form.ui().Tours_par_S->value() * 0.1 * 3.14159265 * 3.6,
                0.5);
    const QStringList driving{"CommSwitch on", "ModeSelect voltage", "VoltageSetpoint 0 (0.0 %)",
                              "VoltageSetpoint 1023 (100.0 %)"};
    EXPECT_EQ(framesReceived(log), driving);

    // Switched off, the motor coasts: the speed shown falls, and the controller heard one frame.
    click(form.ui().Com_ON_OFF);
    const double running = form.ui().Tours_par_S->value();
    ASSERT_TRUE(
        test::runUntil([&] { return form.ui().Tours_par_S->value() < running - 5; }, kLimitMs));
    EXPECT_EQ(framesReceived(log), driving + QStringList{"CommSwitch off"});
}

}  // namespace
}  // namespace ondalis
