#pragma once

#include <string>

namespace ondalis {

// A problem the operator must hear of while the window says nothing of it (a port that will
// not open, a record that cannot start): one line on standard error, "ondalis: " and `line`.
// Started from the desktop's menu the panel has no terminal, so when standard error is not
// one the same line also goes to the desktop as a notification (org.freedesktop.Notifications
// on the session bus); without a notification service, the line alone. The notification goes
// out without waiting for the service's answer: a slow or hung service never holds up the
// panel's thread, and with it the line's bytes. Windows has no such service: there the line
// goes to the console window alone (problem_report_windows.cpp).
void tellOperator(const std::string& line);

// Held for the application's life, inside it: at its end, the notifications the service has
// not yet answered get a moment (2 s at most) to arrive, since the process ending would take
// those still queued with it.
class NoticesOutlast {
public:
    NoticesOutlast() = default;
    NoticesOutlast(const NoticesOutlast&) = delete;
    NoticesOutlast& operator=(const NoticesOutlast&) = delete;
    ~NoticesOutlast();
};

}  // namespace ondalis
