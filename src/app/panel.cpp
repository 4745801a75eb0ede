#include "app/panel.h"

#include <QApplication>
#include <QTimer>
#include <cstdio>
#include <exception>
#include <memory>
#include <optional>
#include <string>

#include "app/application.h"
#include "app/command_line.h"
#include "app/form1.h"
#include "app/problem_report.h"
#include "app/window_gestures.h"
#include "cli/display.h"
#include "cli/qt_warnings.h"
#include "cli/quit_on_signals.h"
#include "feed/feed_setup.h"
#include "limits/limit_guard.h"
#include "link/system_serial_port.h"
#include "rows/record_setup.h"
#include "sequence/sequence_runner.h"
#include "settings/settings_file.h"
#include "timing/display_clock.h"

namespace ondalis {

namespace {

// Qt's own -platform NAME, left for it on the command line, says which platform Qt takes.
std::optional<std::string> platformOption(const CommandLine& options) {
    const auto at = options.forQt.indexOf("-platform");
    if (at < 0 || at + 1 >= options.forQt.size()) return std::nullopt;
    return options.forQt[at + 1].toStdString();
}

// What runs the window, made in the order each needs the one before and ended the other way.
struct Panel {
    // Before the window, and outliving it: the window tells them of the port's close.
    std::unique_ptr<PanelFeed> feed;
    std::unique_ptr<LineListener> record;
    // The panel's one beat: every meter and the tick source move on it, in one wake-up.
    DisplayClock clock;
    TForm1 form;
    std::unique_ptr<LimitGuard> guard;
    // A test sequence, played once the window shows.
    WindowGestures gestures{form};
    std::unique_ptr<SequenceRunner> sequence;

    Panel(const CommandLine& options, const Limits& limits, std::unique_ptr<PanelFeed> servedFeed,
          std::unique_ptr<LineListener> recording, std::optional<Sequence> toPlay)
        : feed(std::move(servedFeed)),
          record(std::move(recording)),
          form(makeSerialPort(portResolver(options.ports)), clock) {
        if (record) form.line().listen(*record);
        if (feed) form.line().listen(*feed);
        if (!limits.rules.empty() || limits.silence) {
            guard = std::make_unique<LimitGuard>(
                limits, form.line(), [this] { form.raiseSwitch(); }, tellOperator,
                [this] {
                    return form.ComPortT1().isOpen() && form.ComPortT1().RxQueueCount() > 0;
                });
            form.line().listen(*guard);
        }
        form.raiseSwitchOnClose(limits.offOnClose);
        if (toPlay) {
            sequence = std::make_unique<SequenceRunner>(std::move(*toPlay), gestures, form.line(),
                                                        [](const std::string& line) {
                                                            std::printf("%s\n", line.c_str());
                                                            std::fflush(stdout);
                                                        });
            form.line().listen(*sequence);
            form.onOperatorGesture([this](const std::string& control) {
                sequence->stop("the operator's gesture on " + control);
            });
        }
    }
    ~Panel() {
        // The window closing ends a sequence still playing: said before the port closes.
        if (sequence) {
            sequence->stop("the window closed");
            form.onOperatorGesture({});
            form.line().leave(*sequence);
        }
        if (guard) form.line().leave(*guard);
    }
};

// --exit-when-done's status for how the sequence ended.
int sequenceStatus(SequenceRunner::Outcome outcome) {
    switch (outcome) {
        case SequenceRunner::Outcome::Passed:
            return 0;
        case SequenceRunner::Outcome::Failed:
            return 1;
        default:
            return 3;
    }
}

// The panel ready to show, or none and why: whatever fails before the window shows ends
// the program with one line saying so.
std::unique_ptr<Panel> startPanel(const CommandLine& options, const Limits& limits,
                                  std::optional<Sequence> sequence, std::string& why) {
    try {
        // The record is opened before the window shows: whoever asked for one learns at
        // once that there will be none. First, so that a settings file that stops the panel
        // is the one thing it says. A sequence's run is one record, whatever the ports do.
        std::unique_ptr<LineListener> record;
        if (sequence) {
            std::string path;
            record = recordWholeRun(options.record, path, why, options.overwrite);
            if (record) {
                std::printf("sequence %s: recording to %s\n", sequence->file.c_str(), path.c_str());
                std::fflush(stdout);
            }
        } else {
            record = recordAsAsked(options.record, why, options.overwrite, tellOperator);
        }
        if (!why.empty()) return nullptr;
        auto feed = feedAsAsked(options.feed);
        return std::make_unique<Panel>(options, limits, std::move(feed), std::move(record),
                                       std::move(sequence));
    } catch (const std::exception& e) {
        why = std::string("cannot start: ") + e.what();
        return nullptr;
    }
}

int endHere(const CommandLine& options) {
    std::fputs(options.out.c_str(), stdout);
    std::fputs(options.err.c_str(), stderr);
    return *options.exitCode;
}

}  // namespace

int listPorts(const PortOptions& ports) {
    std::fputs(systemPortListing(ports).c_str(), stdout);
    return 0;
}

int runPanel(int argc, char** argv, const std::function<void(TForm1&)>& shown) {
    cli::dropRuntimeDirWarning();
    // Before the application object: answering --help or a mistake needs no display.
    CommandLine options = parseCommandLine(argumentsOf(argc, argv));
    if (options.exitCode) return endHere(options);
    if (options.listPorts) return listPorts(options.ports);
    // Checked whole before anything opens, let alone sends.
    std::optional<Sequence> sequence;
    if (!options.sequence.empty()) {
        std::string why;
        sequence = readSequence(options.sequence, why);
        if (!sequence) {
            std::fputs(kPanel.failText(why).c_str(), stderr);
            return cli::kUsageStatus;
        }
    }
    // Before anything opens: a rule that cannot be read leaves the motor unguarded.
    Limits limits;
    if (std::string why;
        !limitsAsAsked(SettingsFile(), options.limits, options.noLimits, limits, why))
        return kPanel.fail(why);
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
    const NoticesOutlast notices;
    const cli::QuitOnSignals quitOnSignals;
    std::string why;
    const auto panel = startPanel(options, limits, std::move(sequence), why);
    if (!panel) {
        tellOperator(why);
        return 1;
    }
    panel->form.show();
    if (shown) shown(panel->form);
    SequenceRunner* const playing = panel->sequence.get();
    if (playing) {
        QTimer::singleShot(0, playing, &SequenceRunner::start);
        if (options.exitWhenDone)
            QObject::connect(playing, &SequenceRunner::finished, &app, [playing] {
                QCoreApplication::exit(sequenceStatus(playing->outcome()));
            });
    }
    const int status = app.exec();
    if (!playing || !options.exitWhenDone) return status;
    // The panel closing before the end ends the sequence early.
    playing->stop("the window closed");
    return sequenceStatus(playing->outcome());
}

}  // namespace ondalis
