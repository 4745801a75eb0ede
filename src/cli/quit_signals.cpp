#include "cli/quit_signals.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>

namespace ondalis::cli {

namespace {

constexpr int kSignals[] = {SIGINT, SIGTERM, SIGHUP};
int pipeFds[2] = {-1, -1};
volatile std::sig_atomic_t quitAsked = 0;

// SA_RESTART keeps the reads and writes of every thread (the port's, libmosquitto's) from
// failing with EINTR; poll() and ppoll() return at once all the same, so a loop waiting in
// them looks at the flag.
void handleWith(void (*handler)(int)) {
    struct sigaction action {};
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (int sig : kSignals) ::sigaction(sig, &action, nullptr);
}

void onSignal(int sig) {
    const int saved = errno;
    quitAsked = 1;
    handleWith(SIG_DFL);
    const char byte = char(sig);
    if (pipeFds[1] >= 0) (void)!::write(pipeFds[1], &byte, 1);
    errno = saved;
}

}  // namespace

QuitSignals::QuitSignals() {
    quitAsked = 0;
    if (::pipe2(pipeFds, O_CLOEXEC | O_NONBLOCK) != 0) pipeFds[0] = pipeFds[1] = -1;
    handleWith(onSignal);
}

QuitSignals::~QuitSignals() {
    handleWith(SIG_DFL);
    for (int& fd : pipeFds) {
        if (fd >= 0) ::close(fd);
        fd = -1;
    }
}

int QuitSignals::fd() const {
    return pipeFds[0];
}

const volatile std::sig_atomic_t& QuitSignals::requested() {
    return quitAsked;
}

}  // namespace ondalis::cli
