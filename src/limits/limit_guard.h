#pragma once

#include <QObject>
#include <QTimer>
#include <functional>
#include <map>
#include <optional>
#include <string>

#include "limits/limit_rules.h"
#include "telemetry/line_tap.h"

namespace ondalis {

// Watches the line for the limits: each reading is judged as it is decoded, and the silence
// of the line on a timer, while the communication switch is on. A trip is acted on once the
// handler that brought it has returned: the listeners hear of it, then `raiseSwitch` makes
// the operator's own gesture on the lit switch (the off frame, and the window as that press
// leaves it), then `tell` says why in one line. After a trip nothing more trips until the
// switch is on again, and the rules are then judged afresh.
//
// `unread` says whether bytes wait on the port that the panel has not read yet. While they do,
// silence is not judged: the panel is behind (its thread held up, its error box up), not the
// controller quiet, and those bytes may be frames.
class LimitGuard : public QObject, public LineListener {
    Q_OBJECT
public:
    LimitGuard(Limits limits, LineTap& tap, std::function<void()> raiseSwitch,
               std::function<void(const std::string&)> tell, std::function<bool()> unread);

    void portClosed(const std::string& port, CloseReason why) override;
    void frameReceived(const ReceivedFrame& frame) override;
    void frameSent(const SentFrame& frame) override;

private:
    void judge(const std::string& key, double value, const std::string& unit, LineTime at);
    void trip(Trip trip);
    void act(const Trip& trip);
    void armSilence();
    void checkSilence();

    Limits limits_;
    LineTap& tap_;
    std::function<void()> raiseSwitch_;
    std::function<void(const std::string&)> tell_;
    std::function<bool()> unread_;
    bool on_ = false;        // the switch, as its frames say
    bool tripping_ = false;  // a trip is on its way: nothing more until it has acted
    std::map<std::string, LineTime> beyondSince_;  // by key: the first reading beyond
    LineTime lastHeard_{};
    QTimer silence_;
};

}  // namespace ondalis
