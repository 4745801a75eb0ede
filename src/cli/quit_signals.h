#pragma once

#include <csignal>

namespace ondalis::cli {

// SIGINT, SIGTERM and SIGHUP end a program as it would end of itself: its loop sees the
// request and takes everything down in order (the port closed, the record ended, the link or
// the socket removed, "offline" said). The handler only notes the request and writes a byte
// to a pipe that an event loop may watch; from then on the three signals do what they do by
// default, so a second one, while the program winds down, ends it at once. One at a time.
class QuitSignals {
public:
    QuitSignals();
    // The signals' default action back.
    ~QuitSignals();
    QuitSignals(const QuitSignals&) = delete;
    QuitSignals& operator=(const QuitSignals&) = delete;

    // Readable once a signal came; -1 when no pipe could be made (the flag still works).
    int fd() const;
#ifdef _WIN32
    // Windows has no such signals: Ctrl+C, Ctrl+Break and closing the console window stand
    // for them (quit_signals_windows.cpp). A second Ctrl+C ends the program at once; a closing
    // console waits (up to the few seconds Windows allows) until this object is gone, that
    // is, until the program has wound down. The Win32 event (a HANDLE) set by the first.
    void* event() const;
#endif
    // Set by the first signal, which also ends a wait in poll() or ppoll() with EINTR.
    static const volatile std::sig_atomic_t& requested();
};

}  // namespace ondalis::cli
