// ondalis-plot: a record made with `ondalis --record` as one picture, or a running panel's
// rows as they come.
#include <QApplication>
#include <QCommandLineParser>
#include <QFile>
#include <QFileInfo>
#include <QTimer>
#include <cstdio>

#include "cli/display.h"
#include "cli/messages.h"
#include "cli/qt_warnings.h"
#include "cli/quit_on_signals.h"
#include "feed/feed_place.h"
#include "live_data.h"
#include "picture.h"
#include "plot_data.h"
#include "plot_window.h"
#include "rows/feed_lines.h"
#include "rows/record_reader.h"
#include "settings/settings_file.h"
#include "steps_report.h"
#include "strip_chart.h"

namespace {

// The two arg() calls fill %1 with the window's keys and %2 with the gap length. A percent sign
// directly before a digit would be taken for another placeholder, so percentages in this text keep
// a space or a word after the sign.
const QString kDescription =
    QString(
        "Draws a record made with `ondalis --record FILE`: shaft speed, battery voltage and "
        "current, modulation index, phase advance and offset over time, with the commands sent "
        "as labelled vertical lines. Without -o it opens a window.\n"
        "\n"
        "With --live it follows a running panel through its feed (FEED, by default where the panel "
        "serves it: [feed] path= in ondalis.conf, else $XDG_RUNTIME_DIR/ondalis/feed, or "
        "/tmp/ondalis-UID/feed without XDG_RUNTIME_DIR), and "
        "with --follow a record that is still being written: the newest rows at the right "
        "edge. It waits for a panel that is not running yet and reconnects when one serves the "
        "feed again, keeping what it has.\n"
        "\n"
        "In the window: %1.\n"
        "\n"
        "A curve breaks where there was no data: where the port closed, the feed was lost, or "
        "no row came for longer than %2 s (six of the panel's beats). There the picture is grey "
        "and the cursor reads \"no data\"; a port opened or closed, or the feed lost, is a solid "
        "line through the panels.\n"
        "\n"
        "Where a protective limit switched the communication off, a red line labelled with "
        "its key (trip battery_current_a, trip silence) stands at the off frame it sent. A test "
        "sequence's notes are marks too: a pass green, a failure magenta, its start and end "
        "grey, the instructions it carried out small ticks at the top.\n"
        "\n"
        "With --steps it draws nothing: it prints, for every setpoint change in the record (a "
        "voltage setpoint or phase advance sent with a new value), the step and how the shaft "
        "speed and the battery current answered it: rise time (10 % to 90 % of the way), "
        "overshoot past the final value, settling time (into 2 % of the step around it) and "
        "the final value (the mean of the last fifth of the time to the next change or the "
        "record's end), as the panel's `expect step` judges them. A figure that does not exist "
        "(no reading on one side of the change, a response that never settled) is \"-\", "
        "empty in CSV.")
        .arg(ondalis::kKeysHelp)
        .arg(ondalis::kGapSeconds);

constexpr ondalis::cli::Program kProgram("ondalis-plot");

// Qt's messages are QStrings and kProgram takes standard strings; the result is returned from main
// as the exit status.
int usage(const QString& why) {
    return kProgram.usage(why.toStdString());
}

// Reads a number above 0 and up to `most`. Text that is no number leaves `ok` false, and the
// comparisons turn away a NaN and an infinity. `out` is written even when the answer is false, so
// callers use it only after true. The decimal sign is a point whatever the user's locale.
bool positive(const QString& text, double most, double& out) {
    bool ok = false;
    out = text.toDouble(&ok);
    return ok && out > 0 && out <= most;
}

}  // namespace

int main(int argc, char** argv) {
    ondalis::cli::dropRuntimeDirWarning();
    QCoreApplication::setApplicationName("ondalis-plot");
    QCoreApplication::setApplicationVersion(ONDALIS_VERSION);
    // The arguments are gathered by hand because no application object exists yet. It is built
    // further down, once the options have told which environment variables must be set before it,
    // and the help, the version and the step figures need none at all.
    QStringList arguments;
    for (int i = 0; i < argc; ++i) arguments << QString::fromLocal8Bit(argv[i]);
    QCommandLineParser parser;
    parser.setApplicationDescription(kDescription);
    // Declared like any other option: parse() only records that it was given, and the code below
    // acts on it.
    const QCommandLineOption help({"h", "help"}, "Show this help and exit.");
    const QCommandLineOption version({"v", "version"}, "Show the version and exit.");
    const QCommandLineOption output(
        {"o", "output"},
        "Write the picture to OUT (." + ondalis::pictureFormats().join(" or .") + ").", "OUT");
    // The default goes through the same check as a size the user typed, since value() returns it
    // when the option is absent.
    const QCommandLineOption sizeOption(
        "size", "Picture or window size in pixels (default 1200x900).", "WxH", "1200x900");
    const QCommandLineOption live("live", "Follow a running panel's feed (FEED, or its default).");
    const QCommandLineOption follow("follow",
                                    "Follow FILE, a record still being written; by its name: a "
                                    "new file under it is read from its start.");
    const QCommandLineOption window("window", "Seconds across the window while following (30).",
                                    "SECONDS", "30");
    const QCommandLineOption keep("keep", "Minutes of the past held while following (60).",
                                  "MINUTES", "60");
    const QCommandLineOption verbose(
        "verbose",
        "While following, write every 10 s one line to standard error: rows/s, "
        "frames/s, behind p95 (ms from a row written to it drawn), dropped, skipped.");
    const QCommandLineOption steps(
        "steps",
        "Print FILE's setpoint changes and the figures of the shaft speed's and the battery "
        "current's answers to each, as a table; draw nothing.");
    const QCommandLineOption csv("csv", "With --steps: CSV with a header line, not a table.");
    parser.addOptions(
        {help, version, output, sizeOption, live, follow, window, keep, verbose, steps, csv});
    parser.addPositionalArgument("FILE", "the record (CSV); with --live, the feed (optional)",
                                 "[FILE | --live [FEED] | --follow FILE | --steps FILE [--csv]]");
    // An option the parser does not know ends the program here, even beside --help.
    if (!parser.parse(arguments)) return usage(parser.errorText());
    if (parser.isSet(help)) {
        // Without an application object yet, Qt cannot name the program itself.
        std::fputs(qPrintable(parser.helpText().replace("<executable_name>", "ondalis-plot")),
                   stdout);
        return 0;
    }
    if (parser.isSet(version)) {
        std::printf("ondalis-plot %s\n", ONDALIS_VERSION);
        return 0;
    }
    const QStringList files = parser.positionalArguments();
    if (parser.isSet(csv) && !parser.isSet(steps)) return usage("--csv goes with --steps.");
    // Handled before the checks on size, window and display, so the figures can be printed on a
    // machine without a screen.
    if (parser.isSet(steps)) {
        // Figures, not a picture: none of the drawing's options has a say.
        for (const auto* o : {&output, &sizeOption, &live, &follow, &window, &keep, &verbose})
            if (parser.isSet(*o)) {
                // The first name is the one shown: "o" has one letter and is reported as -o,
                // "size" as --size.
                const QString name = o->names().front();
                return kProgram.usage(ondalis::cli::contradiction(
                    "--steps", (name.size() == 1 ? "-" : "--") + name.toStdString()));
            }
        if (files.size() != 1) return usage("one record file expected.");
        return ondalis::printSteps(QFile::encodeName(files.first()).toStdString(),
                                   parser.isSet(csv));
    }
    const bool following = parser.isSet(live) || parser.isSet(follow);
    if (parser.isSet(live) && parser.isSet(follow))
        return kProgram.usage(ondalis::cli::contradiction("--live", "--follow"));
    // --live takes no file or one; every other way of running takes exactly one. The calls of
    // files.first() further down rely on this.
    if (parser.isSet(live) ? files.size() > 1 : files.size() != 1)
        return usage(parser.isSet(live) ? "one feed at most." : "one record file expected.");
    if (following && parser.isSet(output))
        return usage("-o draws a record that is complete; --live and --follow draw in a window.");
    // value() gives an empty string for a part that is not there, and toInt() then gives 0, so
    // "1200" is refused without an index out of range. "1200x900x3" has sizes in range and is
    // refused for its three parts.
    const QStringList wh = parser.value(sizeOption).split('x');
    const QSize size(wh.value(0).toInt(), wh.value(1).toInt());
    if (wh.size() != 2 || size.width() < 200 || size.height() < 200 || size.width() > 20000 ||
        size.height() > 20000)
        return usage("--size wants WxH, each from 200 to 20000.");
    double windowSeconds = 0, keepMinutes = 0;
    // The limit of 86400 seconds is one day.
    if (!positive(parser.value(window), 86400, windowSeconds))
        return usage("--window wants seconds, more than 0 and at most 86400.");
    if (!positive(parser.value(keep), 7 * 24 * 60, keepMinutes))
        return usage("--keep wants minutes, more than 0 and at most a week (10080).");
    // The name's ending is checked before the record is read, so a wrong one is reported without
    // that wait.
    const QString out = parser.value(output);
    if (parser.isSet(output) && !ondalis::isPictureFile(out))
        return usage(QString("cannot write '%1': the picture's name must end in .%2.")
                         .arg(out, ondalis::pictureFormats().join(" or .")));
    // The feed where the panel serves it: FEED, else ondalis.conf's [feed] path=, else the
    // default.
    QString feedPath = files.value(0);
    // Only --live without FEED looks the path up. An empty path is the sign of failure, and `why`
    // then holds the reason; a path given by the user is taken as it stands.
    if (parser.isSet(live) && files.isEmpty()) {
        std::string why;
        feedPath = ondalis::feedPathIn(ondalis::SettingsFile(), why);
        if (feedPath.isEmpty())
            return kProgram.fail("cannot tell where the panel's feed is: " + why +
                                 "; mend it, or give the feed's path");
    }
    // An empty string means that a window can be opened. With -o the answer is not used, since the
    // picture is drawn without a screen; a following view cannot come with -o and so needs one.
    const std::string noScreen =
        ondalis::cli::whyNoDisplay(ondalis::cli::DisplayEnvironment::current());
    if (!parser.isSet(output) && !noScreen.empty())
        return ondalis::cli::noDisplay(kProgram, "open a window", noScreen,
                                       "a record can be drawn to a file with -o FILE.png");

    if (following) {
        // A following view sends the X server a few new pixel columns a frame and has it
        // scroll the rest. Qt's shared-memory path waits for the server before every frame
        // it draws; the plain socket does not, and costs about a third less here. Left to the
        // user when set.
        if (!qEnvironmentVariableIsSet("QT_XCB_NO_MITSHM")) qputenv("QT_XCB_NO_MITSHM", "1");
        // Built after the environment variable is set, because Qt's platform plugin reads it while
        // starting; setting it later would change nothing. The objects below are destroyed in
        // reverse order, so the window goes before the data it refers to, and both go before the
        // application.
        QApplication app(argc, argv);
        const ondalis::cli::QuitOnSignals quitOnSignals;
        const bool feed = parser.isSet(live);
        const QString path = feedPath;
        // The option is in minutes and LiveData holds seconds: the default 60 becomes 3600.
        ondalis::LiveData data(
            feed ? ondalis::RowSource::Origin::Feed : ondalis::RowSource::Origin::File, path,
            keepMinutes * 60);
        // The option accepts anything above 0; a width below a hundredth of a second is raised to
        // that here, so 0.001 shows 0.01 s.
        ondalis::PlotWindow view(data, std::max(windowSeconds, 0.01),
                                 QString(feed ? "Live: " : "Following ") + path);
        view.setWindowTitle(QString("ondalis-plot \u2014 ") + (feed ? "live " : "") + path);
        if (feed) view.setTimeTitle("time since the panel's feed started (s)");
        // Declared after the view and the data, which its handler captures by reference, so it is
        // destroyed before them. Without --verbose it is never started.
        QTimer report;
        if (parser.isSet(verbose)) {
            QObject::connect(&report, &QTimer::timeout, [&] {
                const auto r = view.takeRates(view.verboseTally());
                // The delay has no value when there is nothing to measure, and a dash is printed
                // instead. The temporary string behind qPrintable lives until the fprintf call is
                // over.
                std::fprintf(stderr,
                             "rows/s %.1f, frames/s %.1f, behind p95 %s ms, dropped %llu, "
                             "skipped %llu\n",
                             r.rows, r.frames,
                             r.behindP95 ? qPrintable(QString::number(*r.behindP95, 'f', 0)) : "-",
                             (unsigned long long)data.dropped(),
                             (unsigned long long)data.skipped());
            });
            // In milliseconds: one line every 10 s, as the option's help says.
            report.start(10000);
        }
        view.resize(size);
        view.show();
        // The source is started last, when the window already stands to show what it brings.
        data.start();
        return app.exec();
    }

    // Reached only when not following, where the check above has made sure of exactly one file.
    const QString file = files.first();
    ondalis::PlotData data;
    ondalis::RowLines lines;
    const bool keepLines = !parser.isSet(output);  // for the window's Ctrl+E
    QString timeZero;                              // a saved feed says when its time zero was
    // Called for the file's lines as they are read, filling `data` and, for a window, `lines` by
    // reference. Both must therefore outlive the reading.
    ondalis::LineReader reader([&](const ondalis::LineReader::Line& line) {
        if (line.kind == ondalis::LineKind::Event) {
            const ondalis::FeedEvent& e = line.event;
            // The first greeting that tells a time zero wins; later ones leave the title and the
            // greeting line alone.
            if (e.kind == ondalis::FeedEvent::Kind::Greeting && e.zero && timeZero.isEmpty()) {
                timeZero = QString::fromStdString(e.timeZero);
                lines.setGreeting(ondalis::feedGreetingLine(e.version, e.timeZero));
            }
            // Events reach the data in the file's order among the rows, whether or not the row
            // texts are kept.
            data.event(e);
            if (keepLines) lines.event(e);
            return;
        }
        // Lines that are neither an event nor a row add nothing to the data.
        if (line.kind != ondalis::LineKind::Row) return;
        data.add(line.row);
        if (keepLines) lines.append(line.row.time, ondalis::formatRow(line.row));
    });
    std::string why;
    if (!ondalis::readRecordFile(QFile::encodeName(file).toStdString(), reader, why))
        return kProgram.fail("cannot read " + file.toStdString() + ": " + why);
    // Taken once the file has been read to its end, for the two messages below.
    const unsigned long long skipped = reader.skipped();
    // Comes after the last row and before anything is drawn from the data.
    data.holdLastCommand();
    // A file without a row is a failure, and the count of skipped lines hints that it may not be a
    // record. With at least one row, skipped lines are only reported and the picture is still
    // made.
    if (data.empty()) {
        return kProgram.fail(QString("%1 holds no row to plot (%2 line%3 skipped: not a record?)")
                                 .arg(file)
                                 .arg(skipped)
                                 .arg(skipped == 1 ? "" : "s")
                                 .toStdString());
    }
    if (skipped > 0)
        std::fprintf(stderr, "ondalis-plot: %s: skipped %llu line%s that %s not a row\n",
                     qPrintable(file), skipped, skipped == 1 ? "" : "s",
                     skipped == 1 ? "is" : "are");
    // A record of 9600 rows over 12.5 s named run.csv gives "run.csv — 12.5 s, 9600 rows". The
    // time zero handed over is empty when no greeting told one.
    const QString title = ondalis::withTimeZero(QString("%1 \u2014 %2 s, %3 rows")
                                                    .arg(QFileInfo(file).fileName())
                                                    .arg(data.end - data.start, 0, 'f', 1)
                                                    .arg(data.rows),
                                                timeZero);

    if (parser.isSet(output)) {
        // A picture to a file needs no display.
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
        // The platform is chosen while this object is built, so the variable above has to be set
        // first. A platform the user has named is kept.
        QApplication app(argc, argv);
        ondalis::StripChart chart(data);
        chart.setTitle(title);
        // The range is at least one second wide: a record whose only row is at 5 s is drawn from 5
        // to 6, not across a span of zero.
        chart.setRange(data.firstTime(), std::max(data.lastTime(), data.firstTime() + 1));
        QString error;
        if (!ondalis::writePicture(chart, size, out, error))
            return kProgram.fail("cannot write " + out.toStdString() + ": " + error.toStdString());
        // The picture is written by the call above, so no event loop is run.
        return 0;
    }
    // Widgets may exist only while a QApplication does; declared first, it is destroyed after the
    // window.
    QApplication app(argc, argv);
    const ondalis::cli::QuitOnSignals quitOnSignals;
    ondalis::PlotWindow view(data, lines, title);
    view.setWindowTitle("ondalis-plot \u2014 " + QFileInfo(file).fileName());
    view.resize(size);
    view.show();
    return app.exec();
}
