#include "app/problem_report.h"

#include <unistd.h>

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QStringList>
#include <QVariantMap>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <thread>
#include <vector>

namespace ondalis {

namespace {

// The notifications sent and not yet answered. The bus connection answers them on its own
// thread; only the panel's thread adds and drops.
std::vector<QDBusPendingCall>& unanswered() {
    static std::vector<QDBusPendingCall> calls;
    return calls;
}

void notifyDesktop(const std::string& line) {
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) return;
    QDBusMessage call = QDBusMessage::createMethodCall("org.freedesktop.Notifications",
                                                       "/org/freedesktop/Notifications",
                                                       "org.freedesktop.Notifications", "Notify");
    // Servers may read the body as markup: a path's '&' or '<' must show as itself.
    QString body = QString::fromLocal8Bit(line);
    body.replace('&', "&amp;").replace('<', "&lt;").replace('>', "&gt;");
    call << QString("Ondalis") << 0u << QString("ondalis") << QString("Ondalis") << body
         << QStringList() << QVariantMap() << -1;
    auto& calls = unanswered();
    std::erase_if(calls, [](const QDBusPendingCall& c) { return c.isFinished(); });
    calls.push_back(bus.asyncCall(call, 5000));
}

}  // namespace

void tellOperator(const std::string& line) {
    std::fprintf(stderr, "ondalis: %s\n", line.c_str());
    std::fflush(stderr);
    if (!::isatty(STDERR_FILENO) && QCoreApplication::instance()) notifyDesktop(line);
}

NoticesOutlast::~NoticesOutlast() {
    using namespace std::chrono;
    auto& calls = unanswered();
    const auto end = steady_clock::now() + seconds(2);
    while (std::any_of(calls.begin(), calls.end(), [](auto& c) { return !c.isFinished(); }) &&
           steady_clock::now() < end)
        std::this_thread::sleep_for(milliseconds(5));
    calls.clear();
}

}  // namespace ondalis
