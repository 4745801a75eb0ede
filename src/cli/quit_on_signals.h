#pragma once

#include <QObject>

#include "cli/quit_signals.h"

namespace ondalis::cli {

// QuitSignals for a program with a Qt event loop: the first signal makes the loop return
// (QCoreApplication::quit), as closing the window would.
class QuitOnSignals : public QObject {
    Q_OBJECT
public:
    explicit QuitOnSignals(QObject* parent = nullptr);

private:
    QuitSignals signals_;
};

}  // namespace ondalis::cli
