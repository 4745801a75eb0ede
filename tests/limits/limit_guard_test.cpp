// The protective limits on the real window and a pseudo-terminal: a trip is the operator's
// raise of the lit switch, with exactly the off frame on the line, told everywhere.
#include <gtest/gtest.h>

#include <QMessageBox>
#include <QTest>
#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "app/window_fixture.h"
#include "commands/command_frames.h"
#include "feed/feed_client.h"
#include "feed/panel_feed.h"
#include "limits/limit_guard.h"
#include "rows/recorder.h"
#include "support/temp_dir.h"
#include "widgets/t_led_button.h"

namespace ondalis {
namespace {

using namespace std::chrono_literals;

std::vector<std::uint8_t> frame(std::uint8_t letter, int counts) {
    return {0xAA, letter, std::uint8_t(counts >> 8), std::uint8_t(counts), 0xAA};
}
std::vector<std::uint8_t> bytes(const Frame& f) {
    return {f.begin(), f.end()};
}

// Current of 225 counts is 0.99875710 A: 7029 counts is about 31.2 A, 4505 about 20 A.
constexpr int kOver30A = 7029, kUnder30A = 4505;

// The window with a guard as the panel sets one up, a record, and the lines it would say.
struct GuardedPanel : test::PanelOnPty {
    std::vector<std::string> told;
    std::string record;
    Recorder recorder{[this](const std::string& text) { record += text; }};
    std::unique_ptr<LimitGuard> guard;
    LineTime now = std::chrono::steady_clock::now();

    explicit GuardedPanel(const Limits& limits, bool ownClock = true) {
        form->line().listen(recorder);
        guard = std::make_unique<LimitGuard>(
            limits, form->line(), [this] { form->raiseSwitch(); },
            [this](const std::string& line) { told.push_back(line); },
            [this] { return form->ComPortT1().isOpen() && form->ComPortT1().RxQueueCount() > 0; });
        form->line().listen(*guard);
        form->raiseSwitchOnClose(limits.offOnClose);
        // Readings take their time from here, so a hold time is counted exactly.
        if (ownClock) form->line().setClock([this] { return now; });
    }
    ~GuardedPanel() { closeWindow(); }
    void closeWindow() {
        if (!form) return;
        form->line().leave(*guard);
        form->line().leave(recorder);
        form.reset();
    }
    void openAndSwitchOn() {
        form->ui().COM11->trigger();
        ASSERT_TRUE(form->ui().COM11->isChecked());
        QTest::mouseClick(form->ui().Com_ON_OFF, Qt::LeftButton);
        ASSERT_EQ(com1.readN(5), bytes(test::kCommOn));
    }
    // One reading in, read and shown by the window; whatever it trips has acted.
    void reading(std::uint8_t letter, int counts) {
        const std::string before = record;
        com1.write(frame(letter, counts));
        ASSERT_TRUE(waitFor([&] { return record.size() > before.size(); }));
        QTest::qWait(20);  // the trip acts once the tick that brought it has returned
    }
};

Limits rules(std::initializer_list<std::pair<const char*, const char*>> list) {
    Limits limits;
    for (const auto& [key, text] : list) {
        std::string error;
        const auto rule = parseRule(text, error);
        EXPECT_TRUE(rule) << error;
        if (rule) limits.rules[key] = *rule;
    }
    return limits;
}

TEST(Limits, EachRuleKindTripsWithTheOffFrameAloneAndSaysWhy) {
    struct Step {
        std::uint8_t letter;
        int counts;
        int afterMs;  // since the step before
    };
    struct Case {
        const char* what;
        Limits limits;
        bool switchOn;
        std::vector<Step> steps;
        std::string said;  // "" when nothing trips; else the start and end of the line
        std::string said2;
    };
    const Case cases[] = {
        {"over a max, at once",
         rules({{"battery_current_a", "max 30"}}),
         true,
         {{'M', kUnder30A, 0}, {'M', kOver30A, 10}},
         "trip: battery_current_a 31.",
         " A beyond max 30; communication switched off"},
        {"under a min",
         rules({{"battery_voltage_v", "min 18 max 30"}}),
         true,
         {{'V', 300, 0}},
         "trip: battery_voltage_v 14.",
         " V below min 18; communication switched off"},
        {"held long enough",
         rules({{"battery_current_a", "max 30 for 200ms"}}),
         true,
         {{'M', kOver30A, 0}, {'M', kOver30A, 100}, {'M', kOver30A, 100}},
         "trip: battery_current_a 31.",
         " A beyond max 30 for 200ms; communication switched off"},
        {"a reading inside starts the hold afresh",
         rules({{"battery_current_a", "max 30 for 200ms"}}),
         true,
         {{'M', kOver30A, 0}, {'M', kUnder30A, 150}, {'M', kOver30A, 100}, {'M', kOver30A, 150}},
         "",
         ""},
        {"the shaft speed, from the period",
         rules({{"shaft_speed_rev_s", "max 20"}}),
         true,
         {{'P', 100, 0}},
         "trip: shaft_speed_rev_s 26.0416",
         " rev/s beyond max 20; communication switched off"},
        {"nothing to stop with the switch off",
         rules({{"battery_current_a", "max 30"}}),
         false,
         {{'M', kOver30A, 0}},
         "",
         ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        GuardedPanel panel(c.limits);
        TForm1& f = *panel.form;
        if (c.switchOn) {
            panel.openAndSwitchOn();
        } else {
            f.ui().COM11->trigger();
        }
        for (const Step& s : c.steps) {
            panel.now += std::chrono::milliseconds(s.afterMs);
            panel.reading(s.letter, s.counts);
        }
        if (c.said.empty()) {
            EXPECT_TRUE(panel.told.empty()) << panel.told.front();
            EXPECT_TRUE(panel.com1.readAll().empty()) << "nothing sent";
            EXPECT_EQ(panel.record.find("# trip"), std::string::npos);
            continue;
        }
        ASSERT_EQ(panel.told.size(), 1u);
        EXPECT_TRUE(panel.told[0].starts_with(c.said)) << panel.told[0];
        EXPECT_TRUE(panel.told[0].ends_with(c.said2)) << panel.told[0];
        EXPECT_EQ(panel.com1.readAll(), bytes(test::kCommOff)) << "the off frame, alone";
        // The window as the operator's raise of the switch leaves it.
        EXPECT_FALSE(f.ui().Com_ON_OFF->ledOn());
        EXPECT_FALSE(f.commands().switchIsOn());
        // The record: the trip, then the off frame's row.
        const auto trip = panel.record.find("# trip ");
        ASSERT_NE(trip, std::string::npos) << panel.record;
        const std::string rest = panel.record.substr(trip);
        EXPECT_NE(rest.find(",tx,AA 50 00 00 AA,CommSwitch,0,"), std::string::npos) << rest;
        EXPECT_EQ(rest.find(",rx,"), std::string::npos)
            << "the trip acted on the reading: " << rest;
        // Switched on again, the rules are judged afresh.
        panel.told.clear();
        QTest::mouseClick(f.ui().Com_ON_OFF, Qt::LeftButton);
        ASSERT_EQ(panel.com1.readN(5), bytes(test::kCommOn));
        panel.reading(c.steps.back().letter, c.steps.back().counts);
        EXPECT_EQ(panel.told.size(), c.limits.rules.begin()->second.hold.count() ? 0u : 1u);
    }
}

// A zero period brings the window's error, and no reading: a rule on the frequency does not
// take it for 0 Hz.
TEST(Limits, AZeroPeriodIsNoReading) {
    test::ModalBoxCounter boxes;
    GuardedPanel panel(rules({{"electrical_frequency_hz", "min 100"}}));
    panel.openAndSwitchOn();
    panel.reading('P', 0);
    ASSERT_TRUE(panel.waitFor([&] { return boxes.seen == 1; }));
    panel.reading('P', 100);  // 130 Hz
    EXPECT_TRUE(panel.told.empty());
    EXPECT_TRUE(panel.com1.readAll().empty());
}

// The line gone quiet with the switch on: the off frame, and the feed says why.
TEST(Limits, SilenceTripsAndTheFeedSaysSo) {
    const test::TempDir dir("ondalis-limits");
    Limits limits;
    std::string error;
    limits.silence = parseDuration("150ms", error);
    limits.silenceText = "150ms";
    GuardedPanel panel(limits, false);
    PanelFeed feed(dir.path + "/feed", "test");
    std::string why;
    ASSERT_EQ(feed.listen(why), FeedServer::Claim::Serving) << why;
    panel.form->line().listen(feed);
    test::FeedClient reader(dir.path + "/feed");
    // The switch off: the quiet line is nobody's concern.
    panel.form->ui().COM11->trigger();
    QTest::qWait(300);
    EXPECT_TRUE(panel.told.empty());
    // On, with frames coming in, then none.
    QTest::mouseClick(panel.form->ui().Com_ON_OFF, Qt::LeftButton);
    ASSERT_EQ(panel.com1.readN(5), bytes(test::kCommOn));
    for (int i = 0; i < 5; ++i) panel.reading('M', kUnder30A);
    EXPECT_TRUE(panel.told.empty()) << "frames keep the silence away";
    ASSERT_TRUE(panel.waitFor([&] { return !panel.told.empty(); }));
    EXPECT_EQ(panel.told[0], "trip: silence: no frame for 150ms; communication switched off");
    EXPECT_EQ(panel.com1.readN(5), bytes(test::kCommOff));
    ASSERT_TRUE(panel.waitFor([&] {
        return reader.pump().find("# trip silence 150ms\n") != std::string::npos;
    })) << reader.got;
    panel.form->line().leave(feed);
}

// Bytes waiting unread are no silence: the panel is behind (here its error box is up, and it
// reads nothing meanwhile), not the controller quiet.
TEST(Limits, BytesWaitingUnreadAreNoSilence) {
    Limits limits;
    std::string error;
    limits.silence = parseDuration("150ms", error);
    limits.silenceText = "150ms";
    GuardedPanel panel(limits, false);
    panel.openAndSwitchOn();
    QMessageBox box(QMessageBox::Warning, "Ondalis", "held");
    box.setWindowModality(Qt::ApplicationModal);
    box.show();
    ASSERT_TRUE(panel.waitFor([] { return QApplication::activeModalWidget() != nullptr; }));
    for (int i = 0; i < 10; ++i) {
        panel.com1.write(frame('M', kUnder30A));
        QTest::qWait(50);
    }
    EXPECT_GT(panel.form->ComPortT1().RxQueueCount(), 0) << "the frames wait unread";
    EXPECT_TRUE(panel.told.empty()) << panel.told.front();
    box.close();
    // Read once the box is gone; then the line is quiet, and that is silence.
    ASSERT_TRUE(panel.waitFor([&] { return !panel.told.empty(); }));
    EXPECT_EQ(panel.told[0], "trip: silence: no frame for 150ms; communication switched off");
    EXPECT_EQ(panel.form->ComPortT1().RxQueueCount(), 0);
    EXPECT_NE(panel.record.find(",rx,AA 4D 11 99 AA,BatteryCurrent,"), std::string::npos)
        << "the frames were read before the trip";
}

// on_close = off: the panel letting go of the line with the switch on raises it first, from
// the menu or as the window goes; a lost device has no line to send on.
TEST(Limits, OffOnCloseRaisesTheSwitchBeforeThePortCloses) {
    Limits limits;
    limits.offOnClose = true;
    {
        GuardedPanel panel(limits);
        panel.openAndSwitchOn();
        panel.form->ui().COM11->trigger();  // closes
        EXPECT_FALSE(panel.form->ui().COM11->isChecked());
        EXPECT_EQ(panel.com1.readAll(), bytes(test::kCommOff));
        EXPECT_FALSE(panel.form->ui().Com_ON_OFF->ledOn());
    }
    {
        GuardedPanel panel(limits);
        panel.openAndSwitchOn();
        panel.closeWindow();
        EXPECT_EQ(panel.com1.readAll(), bytes(test::kCommOff));
    }
    {
        // Without it, nothing is sent on the way out.
        GuardedPanel panel(Limits{});
        panel.openAndSwitchOn();
        panel.form->ui().COM11->trigger();
        EXPECT_TRUE(panel.com1.readAll().empty());
    }
}

}  // namespace
}  // namespace ondalis
