#pragma once

#include <QApplication>
#include <QTest>
#include <chrono>
#include <memory>
#include <string>

#include "app/form1.h"
#include "link/posix_serial_port.h"
#include "support/event_loop.h"
#include "support/pty.h"

namespace ondalis::test {

// A window whose "Com1" is a fresh pseudo-terminal and whose "Com2" is a path that never
// opens, unless a test says otherwise.
struct PanelOnPty {
    Pty com1;
    std::string com2Path = "/nonexistent/ondalis-com2";
    std::unique_ptr<TForm1> form;

    PanelOnPty() {
        auto port = std::make_unique<PosixSerialPort>([this](const std::string& name) {
            return name == "Com1" ? com1.slavePath() : com2Path;
        });
        form = std::make_unique<TForm1>(std::move(port));
    }

    // Lets the event loop (and so the receive cycle) run until `done` or the limit.
    template <typename Pred>
    bool waitFor(Pred done, int ms = 3000) {
        return runUntil(done, ms);
    }
};

}  // namespace ondalis::test
