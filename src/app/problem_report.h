#pragma once

#include <string>

namespace ondalis {

// A problem the operator must hear of while the window says nothing of it (a port that will
// not open, a record that cannot start): one line on standard error, "ondalis: " and `line`.
// Started from the desktop's menu the panel has no terminal, so when standard error is not
// one the same line also goes to the desktop as a notification (org.freedesktop.Notifications
// on the session bus); without a notification service, the line alone.
void tellOperator(const std::string& line);

}  // namespace ondalis
