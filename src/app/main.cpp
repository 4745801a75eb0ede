#include <QApplication>
#include <cstdio>
#include <memory>

#include "app/application.h"
#include "app/command_line.h"
#include "app/form1.h"
#include "link/posix_serial_port.h"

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
    ondalis::TForm1 form(
        std::make_unique<ondalis::PosixSerialPort>(ondalis::portResolver(options.ports)));
    form.show();
    return app.exec();
}
