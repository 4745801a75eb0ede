// Started from the desktop the panel has no terminal: what it would say there also goes to
// the desktop's notification service. Here the service is the test's own, on a private bus.
#include <signal.h>
#include <sys/wait.h>

#include <gtest/gtest.h>

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVirtualObject>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "support/child_process.h"
#include "support/event_loop.h"
#include "support/pty.h"
#include "support/temp_dir.h"

namespace ondalis {
namespace {

using test::ChildProcess;

std::string readFile(const std::string& path) {
    std::ostringstream s;
    s << std::ifstream(path).rdbuf();
    return s.str();
}

// org.freedesktop.Notifications as far as the panel uses it: Notify, answered with an id.
// With `answers` false it takes each notice and never answers, as a hung service would.
class NotificationService : public QDBusVirtualObject {
public:
    struct Notice {
        QString app, summary, body;
    };
    std::vector<Notice> received;
    bool answers = true;

    bool handleMessage(const QDBusMessage& m, const QDBusConnection& bus) override {
        if (m.interface() != "org.freedesktop.Notifications" || m.member() != "Notify" ||
            m.arguments().size() != 8)
            return false;
        const QList<QVariant> a = m.arguments();
        received.push_back({a[0].toString(), a[3].toString(), a[4].toString()});
        if (answers) bus.send(m.createReply(QVariant::fromValue(uint(received.size()))));
        return true;
    }
    QString introspect(const QString&) const override { return {}; }
};

// A session bus of the test's own: dbus-daemon on a socket in a temporary folder.
class PrivateBus {
public:
    PrivateBus() {
        std::ofstream(dir_.path + "/bus.conf")
            << "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration "
               "1.0//EN\"\n"
               " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
               "<busconfig><type>session</type><listen>" +
                   address +
                   "</listen>\n"
                   "<auth>EXTERNAL</auth>\n"
                   "<policy context=\"default\"><allow send_destination=\"*\" eavesdrop=\"true\"/>"
                   "<allow eavesdrop=\"true\"/><allow own=\"*\"/>"
                   "</policy></busconfig>\n";
        daemon_.start(ONDALIS_DBUS_DAEMON,
                      {.args = {"--nofork", "--config-file=" + dir_.path + "/bus.conf"},
                       .out = dir_.path + "/daemon.log"});
    }
    // Connected once the daemon listens (it may take a while on a busy machine).
    QDBusConnection connect() {
        test::runUntil([&] { return std::filesystem::exists(dir_.path + "/bus"); }, 20000);
        return QDBusConnection::connectToBus(QString::fromStdString(address), "ondalis-test-bus");
    }

private:
    const test::TempDir dir_{"ondalis-bus"};

public:
    const std::string address = "unix:path=" + dir_.path + "/bus";

private:
    ChildProcess daemon_;
};

TEST(Notifications, AFailedOpenOrRecordReachesTheDesktopOnceWhenThereIsNoTerminal) {
    PrivateBus bus;
    QDBusConnection connection = bus.connect();
    ASSERT_TRUE(connection.isConnected()) << connection.lastError().message().toStdString();
    NotificationService service;
    ASSERT_TRUE(connection.registerVirtualObject("/org/freedesktop/Notifications", &service));
    ASSERT_TRUE(connection.registerService("org.freedesktop.Notifications"));

    const test::TempDir dir("ondalis-notify");
    test::Pty terminal;
    const std::string open =
        "COM1 (/nonexistent/ondalis-com1, from environment ONDALIS_COM1): "
        "no such device";
    const std::string record = "cannot record to " + dir.path +
                               "/missing/run.csv: No such file "
                               "or directory";
    struct Row {
        const char* what;
        const char* program;
        std::vector<std::string> args;
        bool toTerminal;   // standard error to a terminal
        bool service;      // the notification service is on the bus
        std::string line;  // what standard error gets, after "ondalis: "
        bool notified;
    };
    const Row rows[] = {
        {"a failed open", ONDALIS_RECORD_PANEL_PATH, {}, false, true, open, true},
        {"a record that cannot start",
         ONDALIS_PANEL_PATH,
         {"--record", dir.path + "/missing/run.csv"},
         false,
         true,
         record,
         true},
        {"a terminal hears it alone", ONDALIS_RECORD_PANEL_PATH, {}, true, true, open, false},
        {"no service: the line alone", ONDALIS_RECORD_PANEL_PATH, {}, false, false, open, false},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        if (!r.service) connection.unregisterService("org.freedesktop.Notifications");
        service.received.clear();
        const std::string out = dir.path + "/out", err = dir.path + "/err";
        ChildProcess panel;
        panel.start(r.program, {.args = r.args,
                                .env = {"QT_QPA_PLATFORM=offscreen", "XDG_CONFIG_HOME=" + dir.path,
                                        "DBUS_SESSION_BUS_ADDRESS=" + bus.address,
                                        "ONDALIS_COM1=/nonexistent/ondalis-com1"},
                                .out = out,
                                .err = r.toTerminal ? terminal.slavePath() : err});
        // The panel sends its notices without waiting, and waits for their answers when it
        // ends: once it has ended, every notice it sent has arrived.
        int status = -1;
        bool ended = false;
        const auto hasEnded = [&] {
            if (!ended && waitpid(panel.pid, &status, WNOHANG) == panel.pid) {
                panel.pid = -1;
                ended = true;
            }
            return ended;
        };
        ASSERT_TRUE(
            test::runUntil([&] { return hasEnded() || readFile(out) == "not open\n"; }, 20000))
            << readFile(out) << readFile(err);
        if (!ended) ::kill(panel.pid, SIGTERM);
        ASSERT_TRUE(test::runUntil(hasEnded, 20000)) << readFile(err);
        const std::string said =
            r.toTerminal ? [&] {
                const auto bytes = terminal.readAll(std::chrono::milliseconds(500));
                return std::string(bytes.begin(), bytes.end());
            }()
                         : readFile(err);
        EXPECT_NE(said.find("ondalis: " + r.line), std::string::npos) << said;
        ASSERT_EQ(service.received.size(), r.notified ? 1u : 0u);
        if (r.notified) {
            EXPECT_EQ(service.received[0].app.toStdString(), "Ondalis");
            EXPECT_EQ(service.received[0].summary.toStdString(), "Ondalis");
            EXPECT_EQ(service.received[0].body.toStdString(), r.line);
        }
    }
    connection.unregisterObject("/org/freedesktop/Notifications");
    QDBusConnection::disconnectFromBus("ondalis-test-bus");
}

// A notification service that never answers holds up neither the line nor the window: the
// panel's event loop keeps turning while the notice waits for its answer, with the line's
// bytes flowing. Waited for, the answer would stall it for seconds.
TEST(Notifications, AServiceThatNeverAnswersDoesNotStallThePanel) {
    PrivateBus bus;
    QDBusConnection connection = bus.connect();
    ASSERT_TRUE(connection.isConnected()) << connection.lastError().message().toStdString();
    NotificationService service;
    service.answers = false;
    ASSERT_TRUE(connection.registerVirtualObject("/org/freedesktop/Notifications", &service));
    ASSERT_TRUE(connection.registerService("org.freedesktop.Notifications"));

    const test::TempDir dir("ondalis-stall");
    test::Pty com1;
    const std::string out = dir.path + "/out", err = dir.path + "/err";
    ChildProcess panel;
    panel.start(
        ONDALIS_NOTICE_STALL_PANEL_PATH,
        {.env = {"QT_QPA_PLATFORM=offscreen", "XDG_CONFIG_HOME=" + dir.path,
                 "DBUS_SESSION_BUS_ADDRESS=" + bus.address, "ONDALIS_COM1=" + com1.slavePath(),
                 "ONDALIS_COM2=/nonexistent/ondalis-com2"},
         .out = out,
         .err = err});
    int status = -1;
    bool hasEnded = false;
    const auto ended = [&] {
        return hasEnded = hasEnded || waitpid(panel.pid, &status, WNOHANG) == panel.pid;
    };
    // Bytes all along: a modulation index frame every few milliseconds.
    std::uint8_t n = 0;
    ASSERT_TRUE(test::runUntil(
        [&] {
            com1.write({0xAA, 0x49, 0x00, n++, 0xAA});
            return ended();
        },
        30000))
        << readFile(out) << readFile(err);
    panel.pid = -1;
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status << readFile(err);
    EXPECT_EQ(service.received.size(), 1u);
    const std::string said = readFile(out);
    ASSERT_EQ(said.rfind("open\nlongest stall: ", 0), 0u) << said;
    const long stall = std::stol(said.substr(said.find(':') + 2));
    std::printf("longest stall of the panel's loop: %ld ms\n", stall);
    // A beat is 55 ms; a loaded machine may hold the loop longer than that now and then,
    // never for the seconds a wait for the answer took.
    EXPECT_LT(stall, 1000);
    connection.unregisterObject("/org/freedesktop/Notifications");
    QDBusConnection::disconnectFromBus("ondalis-test-bus");
}

}  // namespace
}  // namespace ondalis
