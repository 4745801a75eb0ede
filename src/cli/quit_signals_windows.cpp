#include <windows.h>

#include "cli/quit_signals.h"

namespace ondalis::cli {

namespace {

volatile std::sig_atomic_t quitAsked = 0;
HANDLE asked = nullptr;  // set by the first request
HANDLE done = nullptr;   // set when the program has wound down

// Runs on a thread of its own that Windows starts for the event.
BOOL WINAPI onConsoleEvent(DWORD type) {
    if (quitAsked) return FALSE;  // a second request: Windows' default, which ends the program
    quitAsked = 1;
    ::SetEvent(asked);
    // A closing console, log-off or shut-down ends the process as soon as this returns: it
    // returns when the program has taken everything down in order, or when Windows' few
    // seconds are nearly up.
    if (type == CTRL_CLOSE_EVENT || type == CTRL_LOGOFF_EVENT || type == CTRL_SHUTDOWN_EVENT)
        ::WaitForSingleObject(done, 4000);
    return TRUE;
}

}  // namespace

QuitSignals::QuitSignals() {
    quitAsked = 0;
    // Made once and kept: the handler's thread may still wait on them as the program ends.
    if (!asked) asked = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
    if (!done) done = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
    ::ResetEvent(asked);
    ::ResetEvent(done);
    ::SetConsoleCtrlHandler(onConsoleEvent, TRUE);
}

QuitSignals::~QuitSignals() {
    ::SetEvent(done);
    ::SetConsoleCtrlHandler(onConsoleEvent, FALSE);
}

int QuitSignals::fd() const {
    return -1;
}

void* QuitSignals::event() const {
    return asked;
}

const volatile std::sig_atomic_t& QuitSignals::requested() {
    return quitAsked;
}

}  // namespace ondalis::cli
