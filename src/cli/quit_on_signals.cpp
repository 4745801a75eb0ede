#include "cli/quit_on_signals.h"

#include <unistd.h>

#include <QCoreApplication>
#include <QSocketNotifier>

namespace ondalis::cli {

QuitOnSignals::QuitOnSignals(QObject* parent) : QObject(parent) {
    if (signals_.fd() < 0) return;
    auto* notifier = new QSocketNotifier(signals_.fd(), QSocketNotifier::Read, this);
    connect(notifier, &QSocketNotifier::activated, this, [this, notifier] {
        char bytes[16];
        while (::read(signals_.fd(), bytes, sizeof bytes) > 0) {
        }
        notifier->setEnabled(false);
        QCoreApplication::quit();
    });
}

}  // namespace ondalis::cli
