// The panel as main() builds it, record included, with COM1 opened at start as if the
// operator had chosen it: a real process for the tests to kill.
#include <QAction>
#include <QApplication>
#include <cstdio>

#include "app/application.h"
#include "app/command_line.h"
#include "app/form1.h"

int main(int argc, char** argv) {
    const ondalis::CommandLine options =
        ondalis::parseCommandLine(ondalis::argumentsOf(argc, argv));
    QApplication app(argc, argv);
    ondalis::setUpApplication(app);
    const auto form = ondalis::showPanel(options);
    if (!form) return 1;
    form->ui().COM11->trigger();
    std::printf(form->ui().COM11->isChecked() ? "open\n" : "not open\n");
    std::fflush(stdout);
    return app.exec();
}
