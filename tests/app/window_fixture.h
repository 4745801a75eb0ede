#pragma once

#include <QApplication>
#include <QTest>
#include <QTimer>
#include <chrono>
#include <memory>
#include <string>

#include "app/form1.h"
#include "link/posix_serial_port.h"
#include "support/event_loop.h"
#include "support/pty.h"
#include "support/watched_port.h"

namespace ondalis::test {

// A window whose "Com1" is a fresh pseudo-terminal and whose "Com2" is a path that never
// opens, unless a test says otherwise. Its real port is watched.
struct PanelOnPty {
    Pty com1;
    std::string com1Path = com1.slavePath();
    std::string com2Path = "/nonexistent/ondalis-com2";
    std::unique_ptr<TForm1> form;
    WatchedPort* port = nullptr;

    PanelOnPty() {
        auto watched = std::make_unique<WatchedPort>(std::make_unique<PosixSerialPort>(
            [this](const std::string& name) { return name == "Com1" ? com1Path : com2Path; }));
        port = watched.get();
        form = std::make_unique<TForm1>(std::move(watched));
    }

    // Lets the event loop (and so the receive cycle) run until `done` or the limit.
    template <typename Pred>
    bool waitFor(Pred done, int ms = 10000) {
        return runUntil(done, ms);
    }
};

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
