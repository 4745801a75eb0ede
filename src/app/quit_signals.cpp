/*
 * Turns a quit signal into an ordinary return of the event loop: the handler writes a byte to a
 * pipe, and a socket notifier on its read end quits from the loop. The pipe is static because a
 * signal handler receives no object.
 */
#include "app/quit_signals.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QSocketNotifier>
#include <cerrno>

namespace ondalis {

namespace {

constexpr int kSignals[] = {SIGINT, SIGTERM, SIGHUP};
int pipeFds[2] = {-1, -1};

void onSignal(int sig) {
    // write() may change errno under the code the signal interrupted.
    const int saved = errno;
    const char byte = char(sig);
    (void)!::write(pipeFds[1], &byte, 1);
    errno = saved;
}

void handleWith(void (*handler)(int)) {
    struct sigaction action {};
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (int sig : kSignals) ::sigaction(sig, &action, nullptr);
}

}  // namespace

QuitOnSignals::QuitOnSignals(QObject* parent) : QObject(parent) {
    // Non-blocking, so a full pipe cannot stall the handler and the drain below ends once the pipe
    // is empty.
    if (::pipe2(pipeFds, O_CLOEXEC | O_NONBLOCK) != 0) return;
    notifier_ = new QSocketNotifier(pipeFds[0], QSocketNotifier::Read, this);
    connect(notifier_, &QSocketNotifier::activated, this, [] {
        char bytes[16];
        while (::read(pipeFds[0], bytes, sizeof bytes) > 0) {
        }
        handleWith(SIG_DFL);
        QCoreApplication::quit();
    });
    handleWith(onSignal);
}

QuitOnSignals::~QuitOnSignals() {
    if (!notifier_) return;
    // Before the pipe closes, or a late signal would write to a closed descriptor.
    handleWith(SIG_DFL);
    delete notifier_;
    for (int& fd : pipeFds) {
        ::close(fd);
        fd = -1;
    }
}

}  // namespace ondalis
