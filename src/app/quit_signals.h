#pragma once

#include <QObject>

class QSocketNotifier;

namespace ondalis {

// SIGINT, SIGTERM and SIGHUP end the panel as closing its window does: the event loop returns
// and everything is taken down in order (the port closed, the record ended, the feed's socket
// removed). The handler only writes to a pipe; the event loop reads it. A second signal while
// the panel winds down ends it at once, as before.
class QuitOnSignals : public QObject {
    Q_OBJECT
public:
    explicit QuitOnSignals(QObject* parent = nullptr);
    ~QuitOnSignals() override;

private:
    QSocketNotifier* notifier_ = nullptr;
};

}  // namespace ondalis
