/*
 * Turns the first quit request into an ordinary return of the Qt event loop, by watching the
 * descriptor or event that QuitSignals offers; when there is none, nothing is connected.
 */
#include "cli/quit_on_signals.h"

#include <QCoreApplication>
#ifdef _WIN32
#include <QWinEventNotifier>
#else
#include <unistd.h>

#include <QSocketNotifier>
#endif

namespace ondalis::cli {

QuitOnSignals::QuitOnSignals(QObject* parent) : QObject(parent) {
#ifdef _WIN32
    if (!signals_.event()) return;
    auto* notifier = new QWinEventNotifier(signals_.event(), this);
    connect(notifier, &QWinEventNotifier::activated, this, [notifier] {
        notifier->setEnabled(false);
        QCoreApplication::quit();
    });
#else
    if (signals_.fd() < 0) return;
    auto* notifier = new QSocketNotifier(signals_.fd(), QSocketNotifier::Read, this);
    connect(notifier, &QSocketNotifier::activated, this, [this, notifier] {
        char bytes[16];
        // The pipe is non-blocking, so read() fails once it is drained and the loop ends instead
        // of hanging the event loop.
        while (::read(signals_.fd(), bytes, sizeof bytes) > 0) {
        }
        notifier->setEnabled(false);
        QCoreApplication::quit();
    });
#endif
}

}  // namespace ondalis::cli
