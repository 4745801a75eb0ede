#pragma once

#include <string>

#include "sim/options.h"

namespace ondalis::sim {

// The simulator's end of the serial line, 38400 8N1 raw: the device of --device, or a new
// pseudo-terminal published as the link of --link, owned by this simulator alone. Set up by
// the constructor, which says on standard output where the controller is; taken down (the
// link removed) by the destructor.
//
// A failure to set it up throws std::system_error, its what() the line to print:
// "cannot open /dev/ttyUSB0: Permission denied". LinkTaken when a running simulator owns
// the link.
class Line {
public:
    struct LinkTaken {
        std::string link;
        std::string owner;  // its process id
    };

    explicit Line(const Options& options);
    ~Line();
    Line(const Line&) = delete;
    Line& operator=(const Line&) = delete;

    // Ours, non-blocking.
    int fd() const { return fd_; }
    // Our own descriptor on a pseudo-terminal's other end, which keeps it up while the panel
    // has the port closed; -1 on a device.
    int slave() const { return slave_; }

private:
    std::string link_, target_;  // the link and the terminal it points to
    std::string lock_;           // LINK.lock, held while the link is ours
    int fd_ = -1;
    int slave_ = -1;
    int lockFd_ = -1;
};

}  // namespace ondalis::sim
