// ondalis-mqtt: a bench's readings, commands and errors published to an MQTT broker.
#include <unistd.h>

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFile>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>

#include "bridge.h"
#include "cli/messages.h"
#include "cli/qt_warnings.h"
#include "cli/quit_on_signals.h"
#include "feed/feed_place.h"
#include "options.h"
#include "payload.h"
#include "publisher.h"
#include "rows/row_source.h"
#include "settings/settings_file.h"

namespace {

using namespace ondalis;
using namespace ondalis::mqtt;

// Every message the program prints under its own name takes the name from here; the help and
// version texts spell it out separately.
constexpr cli::Program kProgram("ondalis-mqtt");

// Main returns this result directly, so what comes back is the exit status: 1, for trouble that
// did not come from the command line, such as a bad settings file or an unreadable certificate.
int fail(const std::string& what) {
    return kProgram.fail(what);
}

// Qt's parser hands its texts over as QString, the rest of the program builds std::string, hence
// two overloads. A bare string literal converts to both and would be ambiguous, so a caller with
// only a literal must wrap it in one type.
int usage(const QString& why) {
    return kProgram.usage(why.toStdString());
}

// For notes that do not end the program. They go to standard error, as standard output carries the
// help and version texts.
void say(const std::string& line) {
    std::fprintf(stderr, "%s: %s\n", kProgram.name(), line.c_str());
}

int usage(const std::string& why) {
    return kProgram.usage(why);
}

// A whole number from `low` to `high`, or nothing.
std::optional<int> wholeNumber(const std::string& text, int low, int high) {
    // `ok` turns false for empty text, for trailing letters and for a number beyond int, so "10x"
    // and "99999999999" give nothing, just as 0 does when `low` is 1.
    bool ok = false;
    const int n = QString::fromStdString(text).toInt(&ok);
    if (!ok || n < low || n > high) return std::nullopt;
    return n;
}

std::string hostName() {
    // The buffer starts as zeros and its last byte is never offered to gethostname, so even a name
    // cut at 255 bytes ends with a terminator. A failure or an empty name gives "bench", which
    // keeps the default bench name from being empty.
    char name[256] = {};
    if (::gethostname(name, sizeof name - 1) != 0 || !name[0]) return "bench";
    return name;
}

}  // namespace

int main(int argc, char* argv[]) {
    cli::dropRuntimeDirWarning();
    QCoreApplication app(argc, argv);
    // A stopping signal ends the event loop: the bridge then says offline and disconnects
    // cleanly.
    const cli::QuitOnSignals quitOnSignals;
    QCoreApplication::setApplicationName("ondalis-mqtt");
    QCoreApplication::setApplicationVersion(ONDALIS_VERSION);

    QCommandLineParser parser;
    parser.setApplicationDescription(
        "Publishes what an Ondalis panel shows and sends to an MQTT broker: under "
        "PREFIX/BENCH/, status (online/offline, retained, also the last will), port (retained), "
        "telemetry (the latest reading of every kind, at most RATE a second when one changes, "
        "and again every SECONDS of --repeat while the port is open), command (each "
        "command sent, in order), error (what the panel reported), alarm (each trip of a "
        "protective limit: time, key, value, rule) and sequence (a test sequence's progress: "
        "its start, each instruction carried out, each verdict, its end). It reads the "
        "panel's live "
        "feed, or follows a record being written. Read-only: it subscribes to nothing, and "
        "nothing from the network reaches the serial line. The password comes from "
        "ONDALIS_MQTT_PASSWORD or a password file, never from the command line. Without an "
        "option, broker, user, password_file, ca, cert, key, bench, prefix, rate and repeat "
        "come from section [publish] of ondalis.conf.");
    // As the panel and ondalis-plot have them.
    const QCommandLineOption helpOpt({"h", "help"}, "Show this help and exit.");
    const QCommandLineOption versionOpt({"v", "version"}, "Show the version and exit.");
    const QCommandLineOption feedOpt("feed",
                                     "Read the panel's feed at PATH (default: where the panel "
                                     "serves it, [feed] path= in ondalis.conf, else "
                                     "$XDG_RUNTIME_DIR/ondalis/feed, or /tmp/ondalis-UID/feed "
                                     "without XDG_RUNTIME_DIR). While no panel serves it, the "
                                     "bridge says so and waits; a folder or a file there ends "
                                     "it with status 1.",
                                     "PATH");
    const QCommandLineOption followOpt(
        "follow",
        "Follow the record FILE as it is written, by its name (a new file under it is read "
        "from its start); times are when a row was read. A "
        "FILE not there yet is waited for; a folder ends the bridge with status 1.",
        "FILE");
    const QCommandLineOption brokerOpt(
        "broker",
        "The broker: mqtt://HOST[:PORT] or mqtts://HOST[:PORT] (TLS); default "
        "mqtt://localhost:1883.",
        "URL");
    const QCommandLineOption userOpt("user", "User name at the broker.", "NAME");
    const QCommandLineOption passwordFileOpt(
        "password-file",
        "Read the password from the first line of FILE, a regular file of "
        "your own that no other user can read (chmod 600); anything else, or "
        "an empty first line, is refused with status 1.",
        "FILE");
    const QCommandLineOption caOpt("ca",
                                   "CA certificate(s) the broker's certificate must chain "
                                   "to (default with mqtts: the system's).",
                                   "FILE");
    const QCommandLineOption certOpt("cert", "Client certificate, for brokers that ask for one.",
                                     "FILE");
    const QCommandLineOption keyOpt("key", "The client certificate's private key.", "FILE");
    const QCommandLineOption benchOpt("bench",
                                      "The bench's name in the topics and in the client "
                                      "id, ondalis-NAME-PID (default: the host "
                                      "name).",
                                      "NAME");
    const QCommandLineOption prefixOpt("prefix", "The topics' root (default: ondalis).", "PREFIX");
    const QCommandLineOption rateOpt("rate",
                                     "Telemetry messages a second at most, 1 to 50 "
                                     "(default 10).",
                                     "N");
    const QCommandLineOption repeatOpt(
        "repeat",
        "While the port is open, publish the latest readings again after SECONDS "
        "without a telemetry message, though none changed, so that a new subscriber "
        "gets them (1 to 3600, default 5). They also go on every connection to the "
        "broker.",
        "SECONDS");
    const QCommandLineOption formatOpt(
        "format",
        "Telemetry as json (default) or influx (InfluxDB line protocol, for "
        "Telegraf's mqtt_consumer); commands, errors, alarms and sequence notes stay JSON.",
        "FORMAT");
    const QCommandLineOption haOpt("ha-discovery",
                                   "Publish retained Home Assistant discovery configs, "
                                   "homeassistant/sensor/ondalis_BENCH/KEY/config: every "
                                   "reading a sensor with its unit, unavailable while the "
                                   "bench is offline (needs --format json).");
    parser.addOptions({helpOpt, versionOpt, feedOpt, followOpt, brokerOpt, userOpt, passwordFileOpt,
                       caOpt, certOpt, keyOpt, benchOpt, prefixOpt, rateOpt, repeatOpt, formatOpt,
                       haOpt});
    // parse() only reports a mistake, where process() would print and exit by itself; this way the
    // text and the exit status go through usage(). A mistake is reported before --help or
    // --version is looked at, so a misspelt option beside --help still ends as a usage error.
    if (!parser.parse(app.arguments())) return usage(parser.errorText());
    if (parser.isSet(helpOpt)) {
        // Qt names the program as it was started (a build folder's path, say): the usage
        // line and the manual page show its name.
        QString help = parser.helpText();
        // Only this exact beginning is replaced: started as build/ondalis-mqtt, "Usage:
        // build/ondalis-mqtt" becomes "Usage: ondalis-mqtt". Should the help text begin otherwise,
        // it is printed as Qt built it.
        const QString started = "Usage: " + QCoreApplication::arguments().constFirst();
        if (help.startsWith(started)) help.replace(0, started.size(), "Usage: ondalis-mqtt");
        std::fputs(qPrintable(help), stdout);
        return 0;
    }
    if (parser.isSet(versionOpt)) {
        std::printf("ondalis-mqtt %s\n", ONDALIS_VERSION);
        return 0;
    }

    if (!parser.positionalArguments().isEmpty())
        return usage("unexpected argument '" + parser.positionalArguments().first() +
                     "' (the password is never given on the command line: use "
                     "ONDALIS_MQTT_PASSWORD or --password-file).");
    // One RowSource is built below, from either the feed or a file, so the two options cannot both
    // be honoured.
    if (parser.isSet(feedOpt) && parser.isSet(followOpt))
        return usage(QString::fromStdString(cli::contradiction("--feed", "--follow")));
    // The command line, then [publish] in ondalis.conf, then the default.
    const SettingsFile settings;
    // The first malformed setting that `value` meets. The lambda cannot return from main, so it
    // leaves the reason here, and main checks it after each group of lookups, before the values
    // take effect.
    std::string settingsError;
    // An option that was given wins, even with an empty text: --user "" yields no user whatever
    // the settings file holds. Without `key` the settings are not consulted, as for --format.
    // Paths are looked up with settings.path, other values with settings.value. After a malformed
    // setting the result may be the fallback, so check settingsError before using it.
    const auto value = [&](const QCommandLineOption& o, const std::string& fallback,
                           const char* key = nullptr, bool isPath = false) {
        if (parser.isSet(o)) return parser.value(o).toStdString();
        if (!key) return fallback;
        const Setting s = isPath ? settings.path("publish", key) : settings.value("publish", key);
        if (s.unknown() && settingsError.empty())
            settingsError = s.malformed().toStdString() + "; mend it, or give --" +
                            o.names().first().toStdString();
        return s.isSet() ? s.value.toStdString() : fallback;
    };
    // The feed where the panel serves it: --feed, else ondalis.conf's [feed] path=, else the
    // default.
    QString feedPath = parser.value(feedOpt);
    // With --follow the feed path stays empty and is not used, so a bad [feed] section cannot stop
    // a bridge that follows a record.
    if (!parser.isSet(followOpt) && !parser.isSet(feedOpt)) {
        std::string why;
        feedPath = feedPathIn(settings, why);
        if (feedPath.isEmpty())
            return fail("cannot tell where the panel's feed is: " + why +
                        "; mend it, or give --feed PATH");
    }
    // A value that cannot be used is a mistake on the command line (status 2), or in the
    // settings file (status 1, naming the file and the key) when it came from there.
    const auto mistake = [&](std::initializer_list<const QCommandLineOption*> options,
                             const char* key, const std::string& why) {
        // One listed option on the command line is enough to make it a usage error, even if its
        // partner came from the settings. So --rate 99 ends through usage(), while rate=99 in the
        // file ends through fail() with "(rate= in [publish] of ...)" added.
        for (const auto* o : options)
            if (parser.isSet(*o)) return usage(why);
        return fail(why + " (" + key + "= in [publish] of " +
                    settings.value("publish", key).file.toStdString() + ")");
    };
    BrokerConfig broker;
    std::string error;
    // Host, port and tls are written straight into `broker`; the certificate checks further down
    // rely on tls being settled here.
    if (!parseBrokerUrl(value(brokerOpt, "mqtt://localhost:1883", "broker"), broker.host,
                        broker.port, broker.tls, error))
        return mistake({&brokerOpt}, "broker", error);
    // The address just parsed may be the fallback, standing in for a malformed broker setting.
    // Ending here keeps the bridge from publishing to localhost when another broker was meant.
    if (!settingsError.empty()) return fail(settingsError);
    broker.user = value(userOpt, "", "user");
    broker.ca = value(caOpt, "", "ca", true);
    broker.cert = value(certOpt, "", "cert", true);
    broker.key = value(keyOpt, "", "key", true);
    // An empty variable counts as not set. When it holds something, neither --password-file nor
    // the password_file setting is looked up, so a bad password file goes unnoticed in that case.
    if (const char* pw = std::getenv("ONDALIS_MQTT_PASSWORD"); pw && *pw) {
        broker.password = pw;
    } else if (const auto file = value(passwordFileOpt, "", "password_file", true); !file.empty()) {
        if (!readPasswordFile(file, broker.password, error)) return fail(error);
    }
    // Covers user, ca, cert, key and password_file, looked up since the last check.
    if (!settingsError.empty()) return fail(settingsError);
    // An empty path means the file was not asked for. Looking now turns a mistyped path into an
    // immediate, named error, before any connection is tried.
    for (const auto* file : {&broker.ca, &broker.cert, &broker.key})
        if (!file->empty() && ::access(file->c_str(), R_OK) != 0)
            return fail("cannot read " + *file + ": " + std::strerror(errno));
    // True when exactly one of the two is given. The setting named in the message is the one that
    // is present: with only key= in the file, cert is empty and "key" is blamed.
    if (broker.cert.empty() != broker.key.empty())
        return mistake({&certOpt, &keyOpt}, broker.cert.empty() ? "key" : "cert",
                       "--cert and --key go together");
    if ((!broker.ca.empty() || !broker.cert.empty()) && !broker.tls)
        return mistake({&caOpt, &certOpt, &brokerOpt}, broker.ca.empty() ? "cert" : "ca",
                       "a CA or a client certificate needs an mqtts:// broker");

    BridgeOptions options;
    // The bench name ends up in the topics, the client id and the Home Assistant ids, so it is
    // checked before any of them is built.
    options.bench = value(benchOpt, hostName(), "bench");
    options.prefix = value(prefixOpt, "ondalis", "prefix");
    if (!validTopicPart(options.bench, false))
        return mistake({&benchOpt}, "bench",
                       "the bench name must not be empty nor hold /, + or #: " + options.bench);
    if (!validTopicPart(options.prefix, true))
        return mistake({&prefixOpt}, "prefix",
                       "the prefix must not be empty nor hold + or #: " + options.prefix);
    // The text is kept beside the number so that the message can quote what was given, be it "0"
    // or "fast".
    const std::string rate = value(rateOpt, "10", "rate");
    const auto rateN = wholeNumber(rate, 1, 50);
    if (!rateN) return mistake({&rateOpt}, "rate", "the rate must be 1 to 50 a second: " + rate);
    options.rate = *rateN;
    const std::string repeat = value(repeatOpt, "5", "repeat");
    const auto repeatN = wholeNumber(repeat, 1, 3600);
    if (!repeatN)
        return mistake({&repeatOpt}, "repeat",
                       "the readings are repeated every 1 to 3600 seconds: " + repeat);
    options.repeatS = *repeatN;
    // The last check needed: it covers bench, prefix, rate and repeat, and --format below has no
    // setting that could be malformed.
    if (!settingsError.empty()) return fail(settingsError);
    const std::string format = value(formatOpt, "json");
    if (format != "json" && format != "influx")
        return usage("the format must be json or influx: " + format);
    options.influx = format == "influx";
    // The discovery configs pick each value out of a JSON object with a template, and line
    // protocol has no such object. The explicit std::string chooses between the two usage()
    // overloads.
    if (options.influx && parser.isSet(haOpt))
        return usage(std::string(
            "--ha-discovery reads JSON telemetry: it does not go with --format influx"));

    const Topics topics(options.prefix, options.bench);
    // The process id keeps two bridges for one bench apart: an MQTT broker closes the older
    // connection when a second client arrives with the same id.
    broker.clientId = "ondalis-" + options.bench + "-" + std::to_string(::getpid());
    // The broker publishes the will itself when the connection ends without a proper disconnect,
    // so a crash or a cut cable also shows as offline. It has the same topic as the "online"
    // message below and is retained as well, so each replaces the other.
    broker.will = {topics.status(), "offline", 1, true};

    // The queued call makes exit(1) run in the main thread's event loop, whichever thread the
    // publisher calls from. If it comes before exec() has started, it waits in the queue and takes
    // effect once the loop runs.
    Publisher publisher(broker, [&app] {
        QMetaObject::invokeMethod(
            &app, [] { QCoreApplication::exit(1); }, Qt::QueuedConnection);
    });
    // Retained messages are registered before publisher.start(), so they are in place when the
    // first connection is made.
    publisher.setRetained({topics.status(), "online", 1, true});
    if (parser.isSet(haOpt))
        for (const auto& m : haDiscovery(options.prefix, options.bench)) publisher.setRetained(m);

    // Locals are destroyed in reverse order, so the source goes first, then the bridge, then the
    // publisher. Keep this order of declaration: the bridge is built on the publisher, and the
    // source's signals call into the bridge.
    Bridge bridge(publisher, options);
    const bool follow = parser.isSet(followOpt);
    RowSource source(follow ? RowSource::Origin::File : RowSource::Origin::Feed,
                     follow ? parser.value(followOpt) : feedPath);
    // A path that can never give rows is said now rather than waited on in silence.
    std::string sourceNote;
    // This happens before publisher.start(), so an unusable path ends the program without the
    // bench ever appearing online. A path that is merely absent gives a note and the run goes on.
    switch (checkSource(follow, QFile::encodeName(source.path()).toStdString(), sourceNote)) {
        case SourceCheck::Unusable:
            return fail(sourceNote);
        case SourceCheck::Waiting:
            say(sourceNote);
            break;
        case SourceCheck::Ready:
            break;
    }
    // All connections are made before source.start(), so the first row already has a receiver.
    QObject::connect(&source, &RowSource::rowRead, &bridge, &Bridge::row);
    QObject::connect(&source, &RowSource::eventRead, &bridge, &Bridge::event);
    // Qt calls slots in the order they were connected, so on a lost feed sourceLost runs before
    // the portClosed in the lambda below.
    QObject::connect(&source, &RowSource::disconnected, &bridge, &Bridge::sourceLost);
    if (!follow) {
        // No panel yet, or the panel gone: no port is open.
        bridge.portClosed();
        QObject::connect(&source, &RowSource::connected, [&] {
            std::fprintf(stderr, "ondalis-mqtt: reading the panel's feed at %s\n",
                         qPrintable(source.path()));
        });
        QObject::connect(&source, &RowSource::disconnected, [&] {
            bridge.portClosed();
            std::fprintf(stderr, "ondalis-mqtt: the panel is gone; waiting for it at %s\n",
                         qPrintable(source.path()));
        });
    }

    // Both start only now, with the retained messages registered and the signals connected. The
    // publisher goes first, the source that feeds it second.
    publisher.start();
    source.start();
    // The status is held while the shutdown below runs: 1 if the publisher's callback ended the
    // loop, otherwise what ended it chose.
    const int status = app.exec();
    // A trip still waiting for its row goes before `offline`.
    bridge.flushAlarm();
    // It must end within 2 s of SIGTERM. The broker cannot hold the publisher's thread that
    // long (see Publisher); a name lookup that hangs can, and then the process ends without
    // waiting for it, the publisher never destroyed under its thread.
    if (!publisher.stop(std::chrono::milliseconds(1500))) {
        // The 1.5 s given to stop() have passed, which leaves about half a second of the 2 s for
        // this message and the exit.
        say("the connection to " + broker.url() + " did not close in time; ending without it");
        // _Exit flushes no streams and runs no destructors, so pending output has to be written
        // out by hand.
        std::fflush(nullptr);
        std::_Exit(status);
    }
    return status;
}
