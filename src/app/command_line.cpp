/*
 * Turns the program's arguments into a CommandLine, without printing or exiting itself.
 * argumentsOf makes a list of argv, and parseCommandLine sorts its words into the panel's own,
 * which Qt's parser checks and reads, and single-dash words that may be Qt's, which are only
 * carried along in forQt. Once Qt's application object has taken its options, parseWhatQtLeft goes
 * through the remaining words again and refuses what is still held for Qt. A result with exitCode
 * set means the program ends there, with out or err holding the text to print; only a result
 * without it describes a run.
 */
#include "app/command_line.h"

#include <QCommandLineParser>
#include <algorithm>

namespace ondalis {

namespace {

#ifdef _WIN32
constexpr const char* kDescription =
    "Operator panel of a BLDC motor drive: shows the telemetry the motor controller\n"
    "streams over an RS-232 line and sends it commands.\n"
    "\n"
    "The \"Port COM\" menu opens COM1 or COM2. Each maps to a port, the first of these\n"
    "that is set: the option --com1 or --com2; the environment variable ONDALIS_COM1 or\n"
    "ONDALIS_COM2; the key COM1 or COM2 in section [ports] of the settings file\n"
    "%APPDATA%\\ondalis\\ondalis.ini, or of %ProgramData%\\ondalis\\ondalis.ini; else\n"
    "\\\\.\\COM1 (COM2: \\\\.\\COM2). The mapping is read each time a port opens; while the\n"
    "settings file that would decide is malformed, the port does not open.";
#else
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
    "/dev/ttyS0 (/dev/ttyS1). The mapping is read each time a port opens; while the settings\n"
    "file that would decide is malformed, the port does not open.";
#endif

// Builds the result for a mistake from scratch, so no half-filled options travel with it: apart
// from the status and the text in err, the fields keep their defaults.
CommandLine fail(const QString& why) {
    CommandLine c;
    c.exitCode = cli::kUsageStatus;
    c.err = kPanel.usageText(why.toStdString());
    return c;
}

}  // namespace

// The program's name stays at index 0, where parseCommandLine expects it.
QStringList argumentsOf(int argc, char** argv) {
    QStringList list;
    for (int i = 0; i < argc; ++i) list << QString::fromLocal8Bit(argv[i]);
    return list;
}

// Mistakes in the words themselves are found before --help and --version are answered, so "--help
// extra" is an error. Those two are answered before the checks on combinations, so "--help
// --overwrite" still shows the help.
CommandLine parseCommandLine(const QStringList& arguments) {
    QCommandLineParser parser;
    // Ours read the same with one dash or two, as Qt's own do (-platform offscreen).
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    parser.setApplicationDescription(kDescription);
    const QCommandLineOption help({"h", "help"}, "Show this help and exit.");
    const QCommandLineOption version({"v", "version"}, "Show the version and exit.");
#ifdef _WIN32
    // Both branches declare com1, com2 and list under the same names, because the code below uses
    // them on either platform; the feed options further down follow the same pattern.
    const QCommandLineOption com1("com1", "Port for COM1, e.g. COM7.", "device");
    const QCommandLineOption com2("com2", "Port for COM2.", "device");
    const QCommandLineOption list("list-ports",
                                  "List the COM ports present, and the port COM1 and COM2 map "
                                  "to, why, and whether it exists; then exit.");
#else
    const QCommandLineOption com1("com1", "Device for COM1, e.g. /dev/ttyUSB0.", "device");
    const QCommandLineOption com2("com2", "Device for COM2.", "device");
    const QCommandLineOption list(
        "list-ports",
        "List the serial devices (kind, stable name, driver, whether you may open them and "
        "why not), and the device COM1 and COM2 map to, why, and whether it exists; then exit.");
#endif
    const QCommandLineOption record(
        "record",
        "Record every frame of the run to FILE (CSV), opened before the window shows; it "
        "takes the place of dir= in section [record] of the settings file. An existing FILE "
        "that is not empty is left alone and the panel does not start, unless --overwrite is "
        "given.",
        "FILE");
    const QCommandLineOption overwrite("overwrite", "With --record: replace what FILE holds.");
#ifdef _WIN32
    // The feed is a Unix-domain socket, and the programs that read it run on Linux: the
    // options are still taken, so that a shared command line works on both.
    const QCommandLineOption feed(
        "feed",
        "No live feed on Windows: taken and ignored (the panel says so once at start; "
        "--record FILE keeps the rows).",
        "PATH");
    const QCommandLineOption noFeed("no-feed",
                                    "No live feed on Windows: only keeps the panel from "
                                    "saying so at start.");
#else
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
#endif
    const QCommandLineOption limit(
        "limit",
        "Raise the communication switch when a reading leaves its range, as a rule of section "
        "[limits] of the settings file does: KEY=RULE, e.g. 'battery_current_a=max 30 for "
        "200ms', 'silence=500ms', 'on_close=off'. Repeatable; each replaces the file's rule "
        "for its key.",
        "KEY=RULE");
    const QCommandLineOption noLimits(
        "no-limits", "Judge no limits: section [limits] of the settings file is not read.");
    const QCommandLineOption sequence(
        "sequence",
        "Play the test sequence FILE once the window shows: its gestures made on the window's "
        "controls at their times, its expectations judged on the readings, a line for each "
        "verdict and one at the end on standard output. The whole file is checked first. The "
        "run is recorded: to --record FILE, else to a new file in the folder of dir= in "
        "section [record] of the settings file, else in the current folder. Any gesture of "
        "the operator on the port menu or a command control, a limit's trip, the port closing "
        "or the window closing ends it.",
        "FILE");
    const QCommandLineOption exitWhenDone(
        "exit-when-done",
        "With --sequence: close the panel when the sequence ends, with status 0 when every "
        "expectation passed, 1 when one failed, 3 when it ended early.");
    // This list serves twice: it registers the options with the parser, and isOurs searches it. An
    // option left out would be unknown to the parser, and its one-dash form would be put aside for
    // Qt.
    const QList<QCommandLineOption> options{help,     version,   com1,        com2,   list,
                                            record,   overwrite, feed,        noFeed, limit,
                                            noLimits, sequence,  exitWhenDone};
    parser.addOptions(options);

    // Qt's options (-platform, -style, -reverse, …) are known only to Qt, which takes them
    // out of argv once a display is open: the words that may be Qt's wait for it.
    QStringList ours{arguments.value(0)}, forQt;
    // Takes a word with one dash, drops the dash and cuts at the first '=', so -com1=/dev/ttyUSB0
    // is looked up as com1.
    const auto isOurs = [&](const QString& word) {
        const QString name = word.mid(1).section('=', 0, 0);
        return std::any_of(options.begin(), options.end(),
                           [&](const QCommandLineOption& o) { return o.names().contains(name); });
    };
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        const QString& word = arguments[i];
        // From "--" on nothing is an option, so the rest goes to our parser unsorted. Words after
        // it come out as positional arguments and are refused below.
        if (word == "--") {
            ours += arguments.mid(i);
            break;
        }
        // The length is tested first, which keeps word[0] and word[1] within the word. Plain words
        // stay with ours, so the value in "--com1 /dev/ttyUSB0" follows its option; so do a lone
        // "-" and two-dash words, known or not.
        if (word.size() < 2 || word[0] != '-' || word[1] == '-' || isOurs(word)) {
            ours << word;
            continue;
        }
        forQt << word;
        // Whether an unknown option takes a value can't be told here, so a following word without
        // a dash goes with it: "-platform offscreen -reverse" puts all three words in forQt, while
        // "-platform=offscreen" takes no neighbour. If Qt then leaves such a word behind, as with
        // "-reverse extra", parseWhatQtLeft meets it as a positional argument and refuses it.
        if (!word.contains('=') && i + 1 < arguments.size() && !arguments[i + 1].startsWith('-'))
            forQt << arguments[++i];
    }

    // parse() only reports failure, where process() would print the message and exit, and would
    // need an application object.
    if (!parser.parse(ours)) return fail(parser.errorText());
    if (!parser.positionalArguments().isEmpty())
        return fail("unexpected argument '" + parser.positionalArguments().first() + "'.");

    CommandLine c;
    if (parser.isSet(help)) {
        c.exitCode = 0;
        // Without an application object Qt doesn't know the program's name and writes this
        // placeholder in the usage line.
        c.out = parser.helpText().replace("<executable_name>", "ondalis").toStdString();
        return c;
    }
    if (parser.isSet(version)) {
        c.exitCode = 0;
        c.out = "ondalis " ONDALIS_VERSION "\n";
        return c;
    }
    if (parser.isSet(overwrite) && !parser.isSet(record))
        return fail("--overwrite goes with --record FILE.");
    // Back to the locale's bytes, reversing the conversion in argumentsOf. An option not given
    // yields an empty string.
    c.ports.com1 = parser.value(com1).toLocal8Bit().toStdString();
    c.ports.com2 = parser.value(com2).toLocal8Bit().toStdString();
    c.listPorts = parser.isSet(list);
    c.record = parser.value(record);
    c.overwrite = parser.isSet(overwrite);
    if (parser.isSet(feed) && parser.isSet(noFeed))
        return fail(QString::fromStdString(cli::contradiction("--feed", "--no-feed")));
    c.feed = {parser.value(feed), parser.isSet(noFeed)};
    if (parser.isSet(limit) && parser.isSet(noLimits))
        return fail(QString::fromStdString(cli::contradiction("--limit", "--no-limits")));
    // Kept in the order given and not checked here, so a malformed rule passes this point.
    for (const QString& l : parser.values(limit)) c.limits.push_back(l.toStdString());
    c.noLimits = parser.isSet(noLimits);
    if (parser.isSet(exitWhenDone) && !parser.isSet(sequence))
        return fail("--exit-when-done goes with --sequence FILE.");
    c.sequence = parser.value(sequence).toLocal8Bit().toStdString();
    c.exitWhenDone = parser.isSet(exitWhenDone);
    c.forQt = forQt;
    return c;
}

// Expects the arguments after Qt has removed its own; given the full list, it would refuse
// -platform too. The panel's own words are still among them, so the result is complete and can be
// used for the run.
CommandLine parseWhatQtLeft(const QStringList& arguments) {
    const CommandLine c = parseCommandLine(arguments);
    if (c.exitCode || c.forQt.isEmpty()) return c;
    // Only the first leftover is named, without its dash or value: -foo=1 is reported as 'foo'.
    return fail("unknown option '" + c.forQt.first().mid(1).section('=', 0, 0) + "'.");
}

}  // namespace ondalis
