#pragma once

#include <QStringList>
#include <memory>
#include <optional>
#include <string>

#include "feed/feed_setup.h"
#include "link/port_settings.h"

namespace ondalis {

class TForm1;

// What the command line asks of the panel. Parsed before any application object exists,
// so --help, --version, --list-ports and a mistake need no display.
struct CommandLine {
    PortOptions ports;       // --com1, --com2
    bool listPorts = false;  // --list-ports
    QString record;          // --record FILE
    FeedOptions feed;        // --feed PATH, --no-feed
    // Set when the program ends here, before any window: the status and what it prints.
    std::optional<int> exitCode;
    std::string out;  // for standard output
    std::string err;  // for standard error
};

// `arguments` as main() got them, the program's name first. Qt's own options (-platform,
// -style, …) are let through for the application object to take.
CommandLine parseCommandLine(const QStringList& arguments);

// main()'s argv as a list, in the locale's encoding.
QStringList argumentsOf(int argc, char** argv);

// --list-ports: prints the listing to standard output; the exit status.
int listPorts(const PortOptions& ports);

// The panel's window, shown, on the port the command line asks for: COM1/COM2 mapped through
// `ports`, recording as asked, and feeding `feed` when there is one (it must outlive the
// window). Null when the record cannot be made; the reason is then on standard error.
std::unique_ptr<TForm1> showPanel(const CommandLine& options, PortWatcher* feed = nullptr);

}  // namespace ondalis
