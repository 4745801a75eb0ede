#include <QApplication>
#include <cstdio>

#include "app/application.h"
#include "app/command_line.h"
#include "app/form1.h"
#include "app/quit_signals.h"

int main(int argc, char** argv) {
    // Before the application object: answering --help or a mistake needs no display.
    const ondalis::CommandLine options =
        ondalis::parseCommandLine(ondalis::argumentsOf(argc, argv));
    if (options.exitCode) {
        std::fputs(options.out.c_str(), stdout);
        std::fputs(options.err.c_str(), stderr);
        return *options.exitCode;
    }
    if (options.listPorts) return ondalis::listPorts(options.ports);

    QApplication app(argc, argv);
    ondalis::setUpApplication(app);
    const ondalis::QuitOnSignals quitOnSignals;
    // Before the window, and outliving it: the window's port tells the feed of its close.
    const auto feed = ondalis::feedAsAsked(options.feed);
    // The record is opened before the window shows: whoever asked for one learns at once
    // that there will be none.
    const auto form = ondalis::showPanel(options, feed.get());
    if (!form) return 1;
    return app.exec();
}
