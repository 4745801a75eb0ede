#pragma once

#include <functional>

#include "link/port_settings.h"

namespace ondalis {

class TForm1;

// --list-ports: prints the listing to standard output; the exit status.
int listPorts(const PortOptions& ports);

// The program as main() runs it, the one place the panel is put together: the command line
// read, the window made on its port (COM1/COM2 mapped as the command line, the environment
// and the settings file say, recording as asked) and shown, then the event loop. `shown`, when
// given, gets the window once it shows (a test's way in). The exit status.
int runPanel(int argc, char** argv, const std::function<void(TForm1&)>& shown = {});

}  // namespace ondalis
