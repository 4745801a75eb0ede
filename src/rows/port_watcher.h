#pragma once

#include <cstdint>
#include <string>

namespace ondalis {

// Someone beside the record who follows the panel's port: what crosses it, and when it opens
// and closes. Called on the GUI thread, from inside the port's calls; must not block.
class PortWatcher {
public:
    virtual ~PortWatcher() = default;
    // `port` as the menu names it (COM1, COM2); `device` the path it opened.
    virtual void portOpened(const std::string& port, const std::string& device) = 0;
    // `reason`: kClosedByMenu, kClosedDeviceLost or kClosedPanelClosing (rows/feed_lines.h).
    virtual void portClosed(const std::string& port, const char* reason) = 0;
    virtual void received(std::uint8_t byte) = 0;
    // `wentOut` is WriteByte's answer.
    virtual void sent(std::uint8_t byte, bool wentOut) = 0;
};

}  // namespace ondalis
