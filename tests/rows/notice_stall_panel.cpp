// The panel as main() builds it, timing its own event loop: COM2 fails to open (the operator
// is told, the desktop too), then COM1 opens and the line's bytes flow. After 1.5 s it prints
// the longest time the loop went without turning, and ends.
#include <QAction>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTimer>
#include <cstdio>

#include "app/form1.h"
#include "app/panel.h"

int main(int argc, char** argv) {
    QElapsedTimer clock;
    qint64 last = 0, longest = 0;
    QTimer probe;
    return ondalis::runPanel(argc, argv, [&](ondalis::TForm1& form) {
        probe.setTimerType(Qt::PreciseTimer);
        QObject::connect(&probe, &QTimer::timeout, [&] {
            const qint64 now = clock.elapsed();
            longest = std::max(longest, now - last);
            last = now;
        });
        clock.start();
        probe.start(1);
        form.ui().COM21->trigger();
        form.ui().COM11->trigger();
        std::printf(form.ui().COM11->isChecked() ? "open\n" : "not open\n");
        std::fflush(stdout);
        QTimer::singleShot(1500, [&] {
            std::printf("longest stall: %lld ms\n", static_cast<long long>(longest));
            std::fflush(stdout);
            QCoreApplication::quit();
        });
    });
}
