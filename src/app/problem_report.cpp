#include "app/problem_report.h"

#include <unistd.h>

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QStringList>
#include <QVariantMap>
#include <cstdio>

namespace ondalis {

namespace {

void notifyDesktop(const std::string& line) {
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) return;
    QDBusMessage call = QDBusMessage::createMethodCall(
        "org.freedesktop.Notifications", "/org/freedesktop/Notifications",
        "org.freedesktop.Notifications", "Notify");
    // Servers may read the body as markup: a path's '&' or '<' must show as itself.
    QString body = QString::fromLocal8Bit(line);
    body.replace('&', "&amp;").replace('<', "&lt;").replace('>', "&gt;");
    call << QString("Ondalis") << 0u << QString("ondalis") << QString("Ondalis") << body
         << QStringList() << QVariantMap() << -1;
    // Waited for, a few seconds at most: the panel may end right after, and a call still
    // queued would go with it. A bus without the service answers at once.
    bus.call(call, QDBus::Block, 5000);
}

}  // namespace

void tellOperator(const std::string& line) {
    std::fprintf(stderr, "ondalis: %s\n", line.c_str());
    std::fflush(stderr);
    if (!::isatty(STDERR_FILENO) && QCoreApplication::instance()) notifyDesktop(line);
}

}  // namespace ondalis
