// The panel as main() builds it, feed and signals included, driven through a FIFO given as
// the first argument as an operator would drive it: '1' clicks "COM1" in the port menu, 's'
// presses the communication switch. It prints "ready" once the window shows, then the state
// of COM1 after each click.
#include <fcntl.h>
#include <unistd.h>

#include <QAction>
#include <QApplication>
#include <QSocketNotifier>
#include <QTest>
#include <cstdio>

#include "app/application.h"
#include "app/command_line.h"
#include "app/form1.h"
#include "app/quit_signals.h"
#include "widgets/t_led_button.h"

int main(int argc, char** argv) {
    if (argc < 2) return 2;
    // Read and also held open for writing, so the test's closing its end is no end of file.
    const int commands = ::open(argv[1], O_RDWR | O_NONBLOCK | O_CLOEXEC);
    if (commands < 0) return 2;
    QStringList arguments = ondalis::argumentsOf(argc, argv);
    arguments.removeAt(1);
    const ondalis::CommandLine options = ondalis::parseCommandLine(arguments);
    QApplication app(argc, argv);
    ondalis::setUpApplication(app);
    const ondalis::QuitOnSignals quitOnSignals;
    const auto feed = ondalis::feedAsAsked(options.feed);
    const auto form = ondalis::showPanel(options, feed.get());
    if (!form) return 1;
    QSocketNotifier notifier(commands, QSocketNotifier::Read);
    QObject::connect(&notifier, &QSocketNotifier::activated, [&] {
        char c;
        while (::read(commands, &c, 1) == 1) {
            if (c == '1') {
                form->ui().COM11->trigger();
                std::printf(form->ui().COM11->isChecked() ? "COM1 open\n" : "COM1 closed\n");
            } else if (c == 's') {
                QTest::mouseClick(form->ui().Com_ON_OFF, Qt::LeftButton);
                std::printf("switched\n");
            }
            std::fflush(stdout);
        }
    });
    std::printf("ready\n");
    std::fflush(stdout);
    return app.exec();
}
