#pragma once

#include <QEventLoop>
#include <QTimer>

namespace ondalis::test {

// Runs the real event loop until `done` holds or `ms` pass, and says which. Unlike
// QTest::qWaitFor, which sleeps 10 ms between rounds, this lets the panel's 2 ms tick run at
// its own pace, so the receive cycle keeps up with the line as it does in use. The default
// limit is generous: a busy machine may hold the loop up for seconds.
template <typename Pred>
bool runUntil(Pred done, int ms = 10000) {
    if (done()) return true;
    QEventLoop loop;
    QTimer check;
    QObject::connect(&check, &QTimer::timeout, &loop, [&] {
        if (done()) loop.quit();
    });
    check.start(20);
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
    return done();
}

}  // namespace ondalis::test
