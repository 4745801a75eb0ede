#include "app/panel.h"

#include <sys/stat.h>

#include <QApplication>
#include <cstdio>
#include <optional>
#include <string>

#include "app/application.h"
#include "app/command_line.h"
#include "app/form1.h"
#include "app/problem_report.h"
#include "cli/display.h"
#include "cli/quit_on_signals.h"
#include "feed/feed_setup.h"
#include "link/posix_serial_port.h"
#include "rows/record_setup.h"
#include "timing/display_clock.h"

namespace ondalis {

namespace {

// Qt's own -platform NAME, left for it on the command line, says which platform Qt takes.
std::optional<std::string> platformOption(const CommandLine& options) {
    const auto at = options.forQt.indexOf("-platform");
    if (at < 0 || at + 1 >= options.forQt.size()) return std::nullopt;
    return options.forQt[at + 1].toStdString();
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
    const std::string noScreen =
        cli::whyNoDisplay(cli::DisplayEnvironment::current(platformOption(options)));
    if (!noScreen.empty()) return cli::noDisplay(kPanel, "show the panel", noScreen);

    QApplication app(argc, argv);
    // Qt has taken its own options out of argv: what is left of the rest is a mistake.
    if (!options.forQt.isEmpty()) {
        options = parseWhatQtLeft(argumentsOf(argc, argv));
        if (options.exitCode) return endHere(options);
    }
    setUpApplication(app);
    const cli::QuitOnSignals quitOnSignals;
    // Before the window, and outliving it: the window tells them of the port's close.
    const auto feed = feedAsAsked(options.feed);
    // The record is opened before the window shows: whoever asked for one learns at once
    // that there will be none.
    std::string why;
    const auto record = recordAsAsked(options.record, why, options.overwrite, tellOperator);
    if (!why.empty()) {
        tellOperator(why);
        return 1;
    }
    // The panel's one beat: every meter and the tick source move on it, in one wake-up.
    DisplayClock clock;
    TForm1 form(std::make_unique<PosixSerialPort>(portResolver(options.ports)), clock);
    if (record) form.line().listen(*record);
    if (feed) form.line().listen(*feed);
    form.show();
    if (shown) shown(form);
    return app.exec();
}

}  // namespace ondalis
