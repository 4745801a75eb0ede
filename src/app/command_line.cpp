#include "app/command_line.h"

#include <QCommandLineParser>
#include <cstdio>

#include "app/form1.h"
#include "link/posix_serial_port.h"
#include "record/record_setup.h"
#include "record/recording_port.h"

namespace ondalis {

namespace {

constexpr const char* kDescription =
    "Operator panel of a BLDC motor drive: shows the telemetry the motor controller\n"
    "streams over an RS-232 line and sends it commands.\n"
    "\n"
    "The \"Port COM\" menu opens COM1 or COM2. Each maps to a device, the first of these\n"
    "that is set: the option --com1 or --com2; the environment variable ONDALIS_COM1 or\n"
    "ONDALIS_COM2; the key COM1 or COM2 in section [ports] of the settings file\n"
    "$XDG_CONFIG_HOME/ondalis/ondalis.conf (~/.config/ondalis/ondalis.conf), or of\n"
    "/etc/xdg/ondalis/ondalis.conf; else the default: /dev/ttyS0 (COM2: /dev/ttyS1) when a\n"
    "UART is behind it, otherwise the first (second) device in /dev/serial/by-id, otherwise\n"
    "/dev/ttyS0 (/dev/ttyS1). The mapping is read each time a port opens.";

// QApplication's generic options, which the application object takes out of argv itself.
const char* const kQtOptionsWithValue[] = {"platform",        "platformpluginpath",
                                           "platformtheme",   "plugin",
                                           "qwindowgeometry", "qwindowtitle",
                                           "qwindowicon",     "style",
                                           "stylesheet",      "display",
                                           "geometry",        "session"};
const char* const kQtFlags[] = {"reverse", "widgetcount", "nograb", "dograb"};

CommandLine fail(const QString& why) {
    CommandLine c;
    c.exitCode = 2;
    c.err = "ondalis: " + why.toStdString() + "\nTry 'ondalis --help' for more information.\n";
    return c;
}

}  // namespace

QStringList argumentsOf(int argc, char** argv) {
    QStringList list;
    for (int i = 0; i < argc; ++i) list << QString::fromLocal8Bit(argv[i]);
    return list;
}

CommandLine parseCommandLine(const QStringList& arguments) {
    QCommandLineParser parser;
    // Qt's options are single-dash words (-platform offscreen); ours read the same either way.
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    parser.setApplicationDescription(kDescription);
    const QCommandLineOption help({"h", "help"}, "Show this help and exit.");
    const QCommandLineOption version({"v", "version"}, "Show the version and exit.");
    const QCommandLineOption com1("com1", "Device for COM1, e.g. /dev/ttyUSB0.", "device");
    const QCommandLineOption com2("com2", "Device for COM2.", "device");
    const QCommandLineOption list(
        "list-ports",
        "List the serial devices (kind, stable name, driver, whether you may open them and "
        "why not), and the device COM1 and COM2 map to and why; then exit.");
    const QCommandLineOption record("record", "Record every frame of the run to FILE (CSV).",
                                    "FILE");
    const QCommandLineOption feed(
        "feed",
        "Serve the live feed (the record's rows as they come, for other programs on this "
        "machine) on a local socket at PATH. Default: path= in section [feed] of the settings "
        "file, else $XDG_RUNTIME_DIR/ondalis/feed, or /tmp/ondalis-UID/feed without "
        "XDG_RUNTIME_DIR.",
        "PATH");
    const QCommandLineOption noFeed(
        "no-feed",
        "Serve no live feed (also enabled=false in section [feed] of the settings file).");
    parser.addOptions({help, version, com1, com2, list, record, feed, noFeed});
    for (const char* name : kQtOptionsWithValue) {
        QCommandLineOption o(name, {}, "value");
        o.setFlags(QCommandLineOption::HiddenFromHelp);
        parser.addOption(o);
    }
    for (const char* name : kQtFlags) {
        QCommandLineOption o(name, {});
        o.setFlags(QCommandLineOption::HiddenFromHelp);
        parser.addOption(o);
    }

    if (!parser.parse(arguments)) return fail(parser.errorText());
    if (!parser.positionalArguments().isEmpty())
        return fail("unexpected argument '" + parser.positionalArguments().first() + "'.");

    CommandLine c;
    if (parser.isSet(help)) {
        c.exitCode = 0;
        c.out = parser.helpText().replace("<executable_name>", "ondalis").toStdString();
        return c;
    }
    if (parser.isSet(version)) {
        c.exitCode = 0;
        c.out = "ondalis " ONDALIS_VERSION "\n";
        return c;
    }
    c.ports.com1 = parser.value(com1).toLocal8Bit().toStdString();
    c.ports.com2 = parser.value(com2).toLocal8Bit().toStdString();
    c.listPorts = parser.isSet(list);
    c.record = parser.value(record);
    if (parser.isSet(feed) && parser.isSet(noFeed))
        return fail("--feed and --no-feed contradict each other.");
    c.feed = {parser.value(feed), parser.isSet(noFeed)};
    return c;
}

int listPorts(const PortOptions& ports) {
    const DeviceScan scan = scanSerialDevices(deviceRoot());
    const std::string text = portListing(scan, PortSettings(ports).mappings(scan));
    std::fputs(text.c_str(), stdout);
    return 0;
}

std::unique_ptr<TForm1> showPanel(const CommandLine& options, PortWatcher* feed) {
    std::string why;
    auto port = recordingAsAsked(std::make_unique<PosixSerialPort>(portResolver(options.ports)),
                                 options.record, why);
    if (!port) {
        std::fprintf(stderr, "ondalis: %s\n", why.c_str());
        return nullptr;
    }
    if (feed) port = watchedBy(std::move(port), *feed);
    auto form = std::make_unique<TForm1>(std::move(port));
    form->show();
    return form;
}

}  // namespace ondalis
