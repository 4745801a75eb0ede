#include <gtest/gtest.h>

#include <QTest>
#include <vector>

#include "timing/ms_alarm.h"
#include "timing/ms_clock.h"

namespace ondalis {
namespace {

// Set again before it rang, the alarm rings at the new moment, never at the old one, however
// it keeps a pace without asking the system each time.
TEST(MsAlarm, SetAgainRingsAtTheNewMomentNotBefore) {
    constexpr int kEvery = 20;
    const struct {
        const char* what;
        int first, second;  // ms from now
    } rows[] = {
        {"later, within the pace", 5, 15},
        {"later, on the pace", 5, 5 + kEvery},
        {"later, beyond the pace", 5, 45},
        {"earlier", 15, 5},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        MsAlarm alarm;
        qint64 rang = 0;
        QObject::connect(&alarm, &MsAlarm::rang, [&] {
            if (rang == 0) rang = nowMs();
        });
        const qint64 start = nowMs();
        alarm.set(start + row.first, kEvery);
        alarm.set(start + row.second, kEvery);
        ASSERT_TRUE(QTest::qWaitFor([&] { return rang != 0; }, 10000));
        EXPECT_GE(rang, start + row.second);
    }
}

// Set again from its own ring on a steady pace, as the display clock does, it keeps ringing,
// each time no earlier than asked.
TEST(MsAlarm, KeepsAPaceSetFromItsOwnRing) {
    constexpr int kEvery = 20;
    MsAlarm alarm;
    std::vector<qint64> due, rang;
    QObject::connect(&alarm, &MsAlarm::rang, [&] {
        rang.push_back(nowMs());
        due.push_back(due.back() + kEvery);
        alarm.set(due.back(), kEvery);
    });
    due.push_back(nowMs() + kEvery);
    alarm.set(due.back(), kEvery);
    ASSERT_TRUE(QTest::qWaitFor([&] { return rang.size() >= 5; }, 10000));
    alarm.clear();
    for (std::size_t i = 0; i < rang.size(); ++i) EXPECT_GE(rang[i], due[i]) << i;
}

TEST(MsAlarm, ClearedStaysSilent) {
    MsAlarm alarm;
    int rings = 0;
    QObject::connect(&alarm, &MsAlarm::rang, [&] { ++rings; });
    alarm.set(nowMs() + 10, 10);
    ASSERT_TRUE(QTest::qWaitFor([&] { return rings >= 2; }, 10000));
    alarm.clear();
    const int atClear = rings;
    QTest::qWait(60);
    EXPECT_EQ(rings, atClear);
}

}  // namespace
}  // namespace ondalis
