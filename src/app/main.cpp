#include <QApplication>
#include <QCommandLineParser>
#include <cstdio>

#include "app/application.h"
#include "app/form1.h"
#include "link/posix_serial_port.h"
#include "record/record_setup.h"

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    ondalis::setUpApplication(app);
    QCommandLineParser parser;
    const QCommandLineOption record = ondalis::recordOption();
    parser.addOption(record);
    parser.process(app);
    // The record is opened before the window shows: whoever asked for one learns at once
    // that there will be none.
    std::string why;
    auto port = ondalis::recordingAsAsked(std::make_unique<ondalis::PosixSerialPort>(),
                                          parser.value(record), why);
    if (!port) {
        std::fprintf(stderr, "ondalis: %s\n", why.c_str());
        return 1;
    }
    ondalis::TForm1 form(std::move(port));
    form.show();
    return app.exec();
}
