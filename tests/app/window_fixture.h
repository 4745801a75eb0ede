#pragma once

#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>
#include <QTimer>
#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "app/form1.h"
#include "link/posix_serial_port.h"
#include "support/event_loop.h"
#include "support/pty.h"
#include "support/watched_port.h"
#include "timing/display_clock.h"
#include "widgets/t_gauge_gp.h"
#include "widgets/t_memo.h"
#include "widgets/t_meter_270.h"
#include "widgets/t_meter_panel_v.h"

namespace ondalis::test {

// A window whose "Com1" is a fresh pseudo-terminal and whose "Com2" is a path that never
// opens, unless a test says otherwise. Its real port is watched.
struct PanelOnPty {
    Pty com1;
    std::string com1Path = com1.slavePath();
    std::string com2Path = "/nonexistent/ondalis-com2";
    DisplayClock clock;
    std::unique_ptr<TForm1> form;
    WatchedPort* port = nullptr;

    PanelOnPty() {
        auto watched = std::make_unique<WatchedPort>(std::make_unique<PosixSerialPort>(
            [this](const std::string& name) { return name == "Com1" ? com1Path : com2Path; }));
        port = watched.get();
        form = std::make_unique<TForm1>(std::move(watched), clock);
    }

    // Lets the event loop (and so the receive cycle) run until `done` or the limit.
    template <typename Pred>
    bool waitFor(Pred done, int ms = 10000) {
        return runUntil(done, ms);
    }
};

// One frame of each kind of telemetry, with known values; the period comes last.
inline const std::vector<std::uint8_t> kKnownTelemetry = {
    0xAA, 0x41, 0x40, 0x00, 0xAA,  // PhaseIncrement 1.875°
    0xAA, 0x42, 0xFF, 0x92, 0xAA,  // PhaseOffset -110 counts
    0xAA, 0x49, 0x00, 0x04, 0xAA,  // ModulationIndex 0.25 %
    0xAA, 0x4D, 0x00, 0xE1, 0xAA,  // BatteryCurrent 225 counts
    0xAA, 0x56, 0x01, 0xE0, 0xAA,  // BatteryVoltage 480 counts
    0xAA, 0x50, 0x00, 0x64, 0xAA,  // CommutationPeriod 100
};

// What the window shows once kKnownTelemetry has come in (wheel of 10 cm).
inline void expectKnownTelemetryShown(const TForm1& f) {
    const Ui_Form1& ui = f.ui();
    EXPECT_EQ(ui.Inc_Phase->text(), QString::fromUtf8("1.88°"));
    EXPECT_EQ(ui.Offset_angle->text(), QString::fromUtf8("-0.1°"));
    EXPECT_EQ(ui.Indice_mod->text(), "0.3%");
    EXPECT_EQ(ui.Frequence->text(), "130.2 Hz");
    EXPECT_NEAR(ui.Batt_I->value(), 0.99875710, 1e-8);
    EXPECT_DOUBLE_EQ(ui.Batt_V->value(), 23.8125);
    EXPECT_NEAR(ui.Vitesse->value(), 29.45243, 1e-5);
    EXPECT_NEAR(ui.Tours_par_S->value(), 26.041666, 1e-6);
    EXPECT_DOUBLE_EQ(ui.Buf_RXD_gauge->value(), 0);
}

// Counts the modal boxes that come up while it lives, closing each at once, so a box in a
// handler cannot stall the test.
struct ModalBoxCounter {
    int seen = 0;
    QTimer poll;
    ModalBoxCounter() {
        QObject::connect(&poll, &QTimer::timeout, [this] {
            if (QWidget* box = QApplication::activeModalWidget()) {
                ++seen;
                box->close();
            }
        });
        poll.start(5);
    }
};

}  // namespace ondalis::test
