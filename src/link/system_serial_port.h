#pragma once

#include <memory>

#include "link/port_mapping.h"
#include "link/serial_port.h"

#ifdef _WIN32
#include "link/win_serial_port.h"
#else
#include "link/posix_serial_port.h"
#endif

namespace ondalis {

// This platform's serial port, asking `resolve` where "Com1"/"Com2" point at each open.
inline std::unique_ptr<SerialPort> makeSerialPort(PortResolver resolve) {
#ifdef _WIN32
    return std::make_unique<WinSerialPort>(std::move(resolve));
#else
    return std::make_unique<PosixSerialPort>(std::move(resolve));
#endif
}

}  // namespace ondalis
