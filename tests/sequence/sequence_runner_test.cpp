// A sequence played on the real window and a pseudo-terminal: its frames are the operator's
// gestures' own, at their times; the operator, a trip, the port or the window ends it with
// nothing more sent; its expectations judge the readings the line brings.
#include "sequence/sequence_runner.h"

#include <gtest/gtest.h>

#include <QTest>
#include <QTimer>
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "app/window_fixture.h"
#include "app/window_gestures.h"
#include "commands/command_frames.h"
#include "limits/limit_guard.h"
#include "timing/beat.h"
#include "widgets/t_led_button.h"
#include "widgets/t_poti_slide.h"
#include "widgets/t_slider.h"

namespace ondalis {
namespace {

using namespace std::chrono_literals;
using Outcome = SequenceRunner::Outcome;
using Bytes = std::vector<std::uint8_t>;

Bytes bytes(const Frame& f) {
    return {f.begin(), f.end()};
}
Bytes frame(std::uint8_t letter, int counts) {
    return {0xAA, letter, std::uint8_t(counts >> 8), std::uint8_t(counts), 0xAA};
}

// What the tap tells, as the record would keep it: the frames sent with their times, and the
// sequence's notes.
struct Heard : LineListener {
    std::vector<SentFrame> sent;
    std::vector<SequenceNote> notes;
    void frameSent(const SentFrame& f) override { sent.push_back(f); }
    void sequenceNoted(const SequenceNote& n) override { notes.push_back(n); }
};

// The window on a pty, with a sequence to play through its gestures as the panel plays one.
struct Played : test::PanelOnPty {
    Heard heard;
    WindowGestures gestures{*form};
    std::vector<std::string> said;
    std::unique_ptr<SequenceRunner> runner;
    std::unique_ptr<LimitGuard> guard;

    explicit Played(const std::string& text, const Limits* limits = nullptr) {
        std::string error;
        auto sequence = parseSequence(text, "t.seq", error);
        EXPECT_TRUE(sequence) << error;
        form->line().listen(heard);
        if (limits) {
            guard = std::make_unique<LimitGuard>(
                *limits, form->line(), [this] { form->raiseSwitch(); }, [](const std::string&) {},
                [] { return false; });
            form->line().listen(*guard);
        }
        runner = std::make_unique<SequenceRunner>(
            std::move(*sequence), gestures, form->line(),
            [this](const std::string& line) { said.push_back(line); });
        form->line().listen(*runner);
        form->onOperatorGesture([this](const std::string& control) {
            runner->stop("the operator's gesture on " + control);
        });
    }
    // The listeners outlive the window: it tells them of the port's close.
    ~Played() { closeWindow(); }
    void closeWindow() {
        if (!form) return;
        runner->stop("the window closed");
        form.reset();
    }
    bool ended() const {
        return runner->outcome() != Outcome::Running && runner->outcome() != Outcome::NotStarted;
    }
    // Until it has ended, all played or stopped.
    void play() {
        runner->start();
        ASSERT_TRUE(waitFor([&] { return ended(); }, 20000));
    }
    double startedAt(const SentFrame& f) const {
        return std::chrono::duration<double>(f.at - heard.notes.front().at).count();
    }
};

TEST(Sequence, ItsFramesAreTheGesturesOwnByteForByteInOrderAtTheirTimes) {
    Played p(
        "port COM1\n"
        "switch on\n"
        "mode voltage\n"
        "voltage 50%\n"
        "wait 200ms\n"
        "advance -5\n"
        "advance -5°   # again: sent again, as a drag away and back sends it\n"
        "mode speed\n"
        "wait 100ms\n"
        "mode torque\n"
        "mode voltage\n"
        "ramp voltage 0% to 10% in 220ms\n"
        "switch off\n");
    p.play();
    EXPECT_EQ(p.runner->outcome(), Outcome::Passed);
    const struct {
        Bytes bytes;
        double at;  // s from the start
    } expected[] = {
        {bytes(test::kCommOn), 0},
        {bytes(test::kModeT), 0},
        {frame('T', 0), 0},
        {frame('T', 512), 0},
        {frame('B', -10923), 0.2},
        {frame('B', -10923), 0.2},
        {bytes(test::kModeV), 0.2},
        {bytes(test::kModeC), 0.3},
        {bytes(test::kModeT), 0.3},
        {frame('T', 0), 0.3},
        // The ramp's start is where the slide stands: that press sends nothing.
        {frame('T', 26), 0.355},
        {frame('T', 51), 0.41},
        {frame('T', 77), 0.465},
        {frame('T', 102), 0.52},
        {bytes(test::kCommOff), 0.52},
    };
    ASSERT_EQ(p.heard.sent.size(), std::size(expected));
    Bytes line;
    for (std::size_t i = 0; i < std::size(expected); ++i) {
        EXPECT_EQ(p.heard.sent[i].bytes, expected[i].bytes) << i;
        // Never early; late only by what a loaded machine's event loop takes.
        EXPECT_GE(p.startedAt(p.heard.sent[i]), expected[i].at - 0.001) << i;
        EXPECT_LE(p.startedAt(p.heard.sent[i]), expected[i].at + 1.0) << i;
        line.insert(line.end(), expected[i].bytes.begin(), expected[i].bytes.end());
    }
    // The line took exactly these bytes, in this order.
    EXPECT_EQ(p.com1.readN(line.size()), line);
    EXPECT_TRUE(p.com1.readAll(200ms).empty());
    // The window shows what the operator's own gestures would have left.
    const Ui_Form1& ui = p.form->ui();
    EXPECT_FALSE(ui.Com_ON_OFF->down());
    for (const TLedButton* b : {ui.LedButton_T, ui.LedButton_V, ui.LedButton_C})
        EXPECT_FALSE(b->ledOn());
    EXPECT_EQ(ui.Consigne_T->value(), 0);
    EXPECT_EQ(ui.Avance_Phase->value(), -5);
    EXPECT_EQ(p.form->commands().ControlMode(), 'P');
    EXPECT_TRUE(ui.COM11->isChecked());
    EXPECT_EQ(p.said, std::vector<std::string>{"sequence t.seq: 0 passed, 0 failed"});
}

// A panel held up mid-ramp does not catch up in a burst: the frames that fell due meanwhile
// go out as their last, a beat after the one before, and the ramp still ends on its value.
TEST(Sequence, ARampHeldUpNeverSendsFasterThanABeatAndEndsOnItsValue) {
    Played p("port COM1\nswitch on\nmode voltage\nramp voltage 0% to 50% in 1s\n");
    QTimer::singleShot(200, [] { std::this_thread::sleep_for(400ms); });
    p.play();
    std::vector<const SentFrame*> ramp;
    for (const SentFrame& f : p.heard.sent)
        if (f.gesture == Gesture::VoltageSlide) ramp.push_back(&f);
    ASSERT_GE(ramp.size(), 3u);
    EXPECT_LT(ramp.size(), 18u);  // of 18 presses, those the hold-up overtook were left out
    for (std::size_t i = 1; i < ramp.size(); ++i)
        EXPECT_GE(ramp[i]->at - ramp[i - 1]->at, Millis(kBeatMs)) << i;
    EXPECT_EQ(ramp.back()->bytes, frame('T', 512));
}

// Whatever ends it early, it sends nothing after: the only frames are the cause's own.
TEST(Sequence, TheOperatorATripThePortOrTheWindowEndsItWithNothingMoreSent) {
    const Limits overcurrent = [] {
        Limits l;
        std::string error;
        l.rules["battery_current_a"] = *parseRule("max 30", error);
        return l;
    }();
    const struct {
        const char* what;
        std::function<void(Played&)> cause;
        Bytes after;  // the frames the cause itself sends
        std::string why;
    } cases[] = {
        {"a mode button clicked",
         [](Played& p) { QTest::mouseClick(p.form->ui().LedButton_V, Qt::LeftButton); },
         bytes(test::kModeV), "stopped at line 3: the operator's gesture on the speed button"},
        {"the switch pressed",
         [](Played& p) { QTest::mouseClick(p.form->ui().Com_ON_OFF, Qt::LeftButton); },
         bytes(test::kCommOff),
         "stopped at line 3: the operator's gesture on the communication switch"},
        {"the port closed from the menu",
         [](Played& p) { p.form->ui().COM11->trigger(); },
         {},
         "stopped at line 3: the operator's gesture on the port menu's COM1"},
        {"a trip", [](Played& p) { p.com1.write(frame('M', 7029)); }, bytes(test::kCommOff),
         "stopped at line 3: a limit tripped: battery_current_a 31.2011719"},
        {"the device lost",
         [](Played& p) { p.com1.closeMaster(); },
         {},
         "stopped at line 3: COM1 was lost"},
        {"the window closed",
         [](Played& p) { p.form.reset(); },
         {},
         "stopped at line 3: the window closed"},
    };
    for (const auto& c : cases) {
        Played p("port COM1\nswitch on\nwait 30s\nswitch off\nmode voltage\n", &overcurrent);
        p.runner->start();
        ASSERT_EQ(p.com1.readN(5), bytes(test::kCommOn)) << c.what;
        c.cause(p);
        ASSERT_TRUE(p.waitFor([&] { return p.ended(); })) << c.what;
        EXPECT_EQ(p.runner->outcome(), Outcome::Stopped) << c.what;
        ASSERT_EQ(p.said.size(), 2u) << c.what;
        EXPECT_EQ(p.said[0], "sequence t.seq: " + c.why) << c.what;
        EXPECT_EQ(p.said[1], "sequence t.seq: 0 passed, 0 failed") << c.what;
        if (c.what != std::string("the device lost")) {
            EXPECT_EQ(p.com1.readAll(300ms), c.after) << c.what;
        }
        const SequenceNote& stopped = p.heard.notes.at(p.heard.notes.size() - 2);
        EXPECT_EQ(stopped.what, SequenceNote::What::Stopped) << c.what;
        EXPECT_EQ(stopped.line, 3) << c.what;
    }
}

TEST(Sequence, AnExpectationJudgesTheMeanOfTheReadingsInItsWindow) {
    Played p(
        "port COM1\n"
        "expect battery_current_a in 0.9..1.1 over 400ms\n"
        "expect battery_current_a in 5..6 over 400ms\n"
        "expect battery_voltage_v in 0..100 over 300ms\n");
    // 225 counts: 0.99875710 A, every 40 ms while it plays.
    QTimer feed;
    QObject::connect(&feed, &QTimer::timeout, [&] { p.com1.write(frame('M', 225)); });
    feed.start(40);
    p.play();
    EXPECT_EQ(p.runner->outcome(), Outcome::Failed);
    EXPECT_EQ(p.runner->passed(), 1);
    EXPECT_EQ(p.runner->failed(), 2);
    ASSERT_EQ(p.said.size(), 4u);
    const auto starts = [](const std::string& s, const std::string& start) {
        return s.rfind(start, 0) == 0;
    };
    EXPECT_TRUE(starts(p.said[0],
                       "t.seq:2: pass: expect battery_current_a in 0.9..1.1 over 400ms: mean "
                       "0.998757, min 0.998757, max 0.998757, "))
        << p.said[0];
    EXPECT_TRUE(p.said[0].ends_with(" readings")) << p.said[0];
    EXPECT_TRUE(starts(p.said[1],
                       "t.seq:3: FAIL: expect battery_current_a in 5..6 over 400ms: mean 0.998757"))
        << p.said[1];
    EXPECT_EQ(p.said[2],
              "t.seq:4: FAIL: expect battery_voltage_v in 0..100 over 300ms: no reading");
    EXPECT_EQ(p.said[3], "sequence t.seq: 1 passed, 2 failed");
    // The notes say the same, for the record and the feed, each with its line.
    std::vector<std::pair<SequenceNote::What, int>> verdicts;
    for (const SequenceNote& n : p.heard.notes)
        if (n.what == SequenceNote::What::Pass || n.what == SequenceNote::What::Fail)
            verdicts.emplace_back(n.what, n.line);
    EXPECT_EQ(verdicts,
              (std::vector<std::pair<SequenceNote::What, int>>{{SequenceNote::What::Pass, 2},
                                                               {SequenceNote::What::Fail, 3},
                                                               {SequenceNote::What::Fail, 4}}));
}

}  // namespace
}  // namespace ondalis
