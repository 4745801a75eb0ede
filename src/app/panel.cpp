#include "app/panel.h"

#include <sys/stat.h>

#include <QApplication>
#include <cstdio>
#include <cstdlib>

#include "app/application.h"
#include "app/command_line.h"
#include "app/form1.h"
#include "app/problem_report.h"
#include "app/quit_signals.h"
#include "feed/feed_setup.h"
#include "link/posix_serial_port.h"
#include "rows/record_setup.h"
#include "rows/recording_port.h"
#include "timing/display_clock.h"

namespace ondalis {

namespace {

bool isSet(const char* variable) {
    const char* value = std::getenv(variable);
    return value && *value;
}

// Without any of these Qt would abort (status 134) with a long story about plugins.
bool displayGiven(const CommandLine& options) {
    return isSet("DISPLAY") || isSet("WAYLAND_DISPLAY") || isSet("QT_QPA_PLATFORM") ||
           options.forQt.contains("-platform");
}

int endHere(const CommandLine& options) {
    std::fputs(options.out.c_str(), stdout);
    std::fputs(options.err.c_str(), stderr);
    return *options.exitCode;
}

}  // namespace

int listPorts(const PortOptions& ports) {
    const DeviceScan scan = scanSerialDevices(deviceRoot());
    const auto exists = [root = deviceRoot()](const std::string& path) {
        struct stat st {};
        return ::stat((root + path).c_str(), &st) == 0;
    };
    const std::string text = portListing(scan, PortSettings(ports).mappings(scan), exists);
    std::fputs(text.c_str(), stdout);
    return 0;
}

int runPanel(int argc, char** argv, const std::function<void(TForm1&)>& shown) {
    // Before the application object: answering --help or a mistake needs no display.
    CommandLine options = parseCommandLine(argumentsOf(argc, argv));
    if (options.exitCode) return endHere(options);
    if (options.listPorts) return listPorts(options.ports);
    if (!displayGiven(options)) {
        std::fputs(
            "ondalis: no display to show the panel on: neither DISPLAY nor "
            "WAYLAND_DISPLAY is set (nor QT_QPA_PLATFORM)\n",
            stderr);
        return 2;
    }

    QApplication app(argc, argv);
    // Qt has taken its own options out of argv: what is left of the rest is a mistake.
    if (!options.forQt.isEmpty()) {
        options = parseWhatQtLeft(argumentsOf(argc, argv));
        if (options.exitCode) return endHere(options);
    }
    setUpApplication(app);
    const QuitOnSignals quitOnSignals;
    // Before the window, and outliving it: the window's port tells the feed of its close.
    const auto feed = feedAsAsked(options.feed);
    // The record is opened before the window shows: whoever asked for one learns at once
    // that there will be none.
    std::string why;
    auto port = recordingAsAsked(std::make_unique<PosixSerialPort>(portResolver(options.ports)),
                                 options.record, why, options.overwrite, tellOperator);
    if (!port) {
        tellOperator(why);
        return 1;
    }
    if (feed) port = watchedBy(std::move(port), *feed);
    // The panel's one beat: every meter and the tick source move on it, in one wake-up.
    DisplayClock clock;
    TForm1 form(std::move(port), clock);
    form.show();
    if (shown) shown(form);
    return app.exec();
}

}  // namespace ondalis
