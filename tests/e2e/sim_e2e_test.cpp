#include <gtest/gtest.h>

#include <QAction>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include "app/form1.h"
#include "link/posix_serial_port.h"
#include "support/event_loop.h"
#include "widgets/control_gestures.h"
#include "widgets/t_led_button.h"
#include "widgets/t_meter_270.h"
#include "widgets/t_poti_slide.h"

namespace ondalis {
namespace {

// The simulated motor controller on a pseudo-terminal, as a separate process, with its
// protocol monitor on standard output.
struct Simulator {
    QTemporaryDir dir;
    QString link = dir.filePath("COM1");
    QProcess process;

    Simulator() {
        process.start(ONDALIS_SIM_PATH, {"--link", link, "--verbose", "--rate", "10"});
        EXPECT_TRUE(process.waitForStarted());
        EXPECT_TRUE(test::runUntil([&] { return QFileInfo::exists(link); }, 5000));
    }
    ~Simulator() {
        process.terminate();
        process.waitForFinished(5000);
    }

    // The frames it received so far, without their time stamps.
    QStringList received() {
        QStringList frames;
        monitor += QString::fromUtf8(process.readAllStandardOutput());
        static const QRegularExpression stamped(R"(^\d+\.\d+ (.*)$)");
        for (const QString& line : monitor.split('\n')) {
            const auto m = stamped.match(line);
            if (m.hasMatch()) frames << m.captured(1);
        }
        return frames;
    }

    QString monitor;
};

void click(QWidget* w) {
    test::pressAt(*w, w->rect().center());
    test::releaseAt(*w, w->rect().center());
}

TEST(EndToEnd, PanelDrivesTheSimulatedMotorAndShowsItTurning) {
    Simulator sim;
    TForm1 form(std::make_unique<PosixSerialPort>(
        [&](const std::string&) { return sim.link.toStdString(); }));

    form.COM11->trigger();
    ASSERT_TRUE(form.COM11->isChecked());
    // At rest the controller reports the longest period: the speed stays near zero.
    ASSERT_TRUE(test::runUntil([&] { return form.Tours_par_S->value() > 0; }, 5000));
    EXPECT_LT(form.Tours_par_S->value(), 0.1);

    click(form.Com_ON_OFF);
    click(form.LedButton_T);
    TPotiSlide& slide = *form.Consigne_T;
    test::pressAt(slide, {slide.width() / 2, slide.yForValue(36)});
    test::releaseAt(slide, {slide.width() / 2, slide.yForValue(36)});

    ASSERT_TRUE(test::runUntil([&] { return form.Tours_par_S->value() > 40; }, 10000))
        << "speed reached " << form.Tours_par_S->value();
    EXPECT_GT(form.Vitesse->value(), 40 * 0.1 * 3.14159 * 3.6 * 0.99);
    EXPECT_EQ(sim.received(),
              (QStringList{"CommSwitch on", "ModeSelect voltage", "VoltageSetpoint 0 (0.0 %)",
                           "VoltageSetpoint 1023 (100.0 %)"}));

    // Switched off, the motor coasts: the speed shown falls, and the controller heard one frame.
    click(form.Com_ON_OFF);
    const double running = form.Tours_par_S->value();
    ASSERT_TRUE(test::runUntil([&] { return form.Tours_par_S->value() < running - 5; }, 10000))
        << running << " then " << form.Tours_par_S->value() << " "
        << sim.received().join(", ").toStdString();
    EXPECT_EQ(sim.received().mid(4), QStringList{"CommSwitch off"});
}

}  // namespace
}  // namespace ondalis
