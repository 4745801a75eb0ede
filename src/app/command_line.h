#pragma once

#include <QStringList>
#include <optional>
#include <string>
#include <vector>

#include "cli/messages.h"
#include "feed/feed_setup.h"
#include "link/port_settings.h"

namespace ondalis {

// The panel as its messages name it.
inline constexpr cli::Program kPanel("ondalis");

// What the command line asks of the panel. Parsed before any application object exists,
// so --help, --version, --list-ports and a mistake need no display.
struct CommandLine {
    PortOptions ports;                // --com1, --com2
    bool listPorts = false;           // --list-ports
    QString record;                   // --record FILE
    FeedOptions feed;                 // --feed PATH, --no-feed
    bool overwrite = false;           // --overwrite: FILE may hold an earlier record
    std::vector<std::string> limits;  // --limit KEY=RULE, each as given
    bool noLimits = false;            // --no-limits
    std::string sequence;             // --sequence FILE
    bool exitWhenDone = false;        // --exit-when-done
    // Single-dash words the panel does not know, each with the word after it when that may be
    // its value (-platform offscreen, -reverse): left for Qt's application object to take.
    QStringList forQt;
    // Set when the program ends here, before any window: the status and what it prints.
    std::optional<int> exitCode;
    std::string out;  // for standard output
    std::string err;  // for standard error
};

// `arguments` as main() got them, the program's name first.
CommandLine parseCommandLine(const QStringList& arguments);

// The arguments Qt's application object left once it took its own options: a word that was
// left for Qt and that Qt did not take is a mistake, told as parseCommandLine tells one.
CommandLine parseWhatQtLeft(const QStringList& arguments);

// main()'s argv as a list, in the locale's encoding.
QStringList argumentsOf(int argc, char** argv);

}  // namespace ondalis
