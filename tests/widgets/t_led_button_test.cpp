#include <gtest/gtest.h>

#include "control_gestures.h"
#include "widgets/t_led_button.h"

namespace ondalis {
namespace {

using test::EventLog;

TLedButton::Settings comSwitchSettings() {
    return {"Communication OFF", "Communication ON", colors::kYellow,
            TLedButton::LedShape::Rectangle, QFont()};
}

// Logs every event of the button, in firing order.
void record(TLedButton& b, EventLog& log) {
    QObject::connect(&b, &TLedButton::OnDown, [&log] { log.push_back("OnDown"); });
    QObject::connect(&b, &TLedButton::OnUp, [&log] { log.push_back("OnUp"); });
    QObject::connect(&b, &TLedButton::onClick, [&log] { log.push_back("onClick"); });
}

enum class Step {
    PressLeft,
    ReleaseLeft,
    PressRight,
    ReleaseRight,
    PressMiddle,
    ReleaseMiddle,
    DoubleClickLeft,
    ReleaseLeftOutside
};

void perform(TLedButton& b, Step s) {
    const QPoint inside(10, 10);
    switch (s) {
        case Step::PressLeft:
            test::pressAt(b, inside);
            break;
        case Step::ReleaseLeft:
            test::releaseAt(b, inside);
            break;
        case Step::PressRight:
            test::pressAt(b, inside, Qt::RightButton);
            break;
        case Step::ReleaseRight:
            test::releaseAt(b, inside, Qt::RightButton);
            break;
        case Step::PressMiddle:
            test::pressAt(b, inside, Qt::MiddleButton);
            break;
        case Step::ReleaseMiddle:
            test::releaseAt(b, inside, Qt::MiddleButton);
            break;
        case Step::DoubleClickLeft:
            test::doubleClickPressAt(b, inside);
            break;
        // The pressed control keeps the mouse, so the release comes to it from outside.
        case Step::ReleaseLeftOutside:
            test::releaseAt(b, QPoint(-40, 300));
            break;
    }
}

TEST(TLedButton, GesturesFireTheirEventsInOrder) {
    using S = Step;
    struct Row {
        const char* what;
        bool startDown;
        std::vector<Step> steps;
        EventLog expected;
        bool endDown;
    };
    const Row rows[] = {
        {"click from up", false, {S::PressLeft, S::ReleaseLeft}, {"OnDown", "onClick"}, true},
        {"click from down", true, {S::PressLeft, S::ReleaseLeft}, {"OnUp", "onClick"}, false},
        {"press held, not yet released", false, {S::PressLeft}, {"OnDown"}, true},
        {"right click from up",
         false,
         {S::PressRight, S::ReleaseRight},
         {"OnDown", "onClick"},
         true},
        {"right click from down",
         true,
         {S::PressRight, S::ReleaseRight},
         {"OnUp", "onClick"},
         false},
        {"middle click from up",
         false,
         {S::PressMiddle, S::ReleaseMiddle},
         {"OnDown", "onClick"},
         true},
        {"two clicks",
         false,
         {S::PressLeft, S::ReleaseLeft, S::PressLeft, S::ReleaseLeft},
         {"OnDown", "onClick", "OnUp", "onClick"},
         false},
        {"double click counts as two presses",
         false,
         {S::PressLeft, S::ReleaseLeft, S::DoubleClickLeft, S::ReleaseLeft},
         {"OnDown", "onClick", "OnUp", "onClick"},
         false},
        {"release outside still clicks",
         false,
         {S::PressLeft, S::ReleaseLeftOutside},
         {"OnDown", "onClick"},
         true},
        {"release outside from down",
         true,
         {S::PressLeft, S::ReleaseLeftOutside},
         {"OnUp", "onClick"},
         false},
    };
    for (const Row& r : rows) {
        TLedButton b(comSwitchSettings());
        b.resize(201, 33);
        b.setDown(r.startDown);
        EventLog log;
        record(b, log);
        for (Step s : r.steps) perform(b, s);
        EXPECT_EQ(log, r.expected) << r.what;
        EXPECT_EQ(b.down(), r.endDown) << r.what;
        EXPECT_FALSE(b.ledOn()) << r.what << ": the LED is the handlers' business";
    }
}

TEST(TLedButton, HandlersSeeDownAlreadyFlipped) {
    TLedButton b(comSwitchSettings());
    std::vector<bool> seen;
    QObject::connect(&b, &TLedButton::OnDown, [&] { seen.push_back(b.down()); });
    QObject::connect(&b, &TLedButton::OnUp, [&] { seen.push_back(b.down()); });
    QObject::connect(&b, &TLedButton::onClick, [&] { seen.push_back(b.down()); });
    for (int i = 0; i < 2; ++i) {
        test::pressAt(b, QPoint(5, 5));
        test::releaseAt(b, QPoint(5, 5));
    }
    EXPECT_EQ(seen, (std::vector<bool>{true, true, false, false}));
}

TEST(TLedButton, HandlerCanRefuseThePressWithoutFiringMore) {
    // Like switching communication on with no port: the handler puts the button back up.
    TLedButton b(comSwitchSettings());
    EventLog log;
    record(b, log);
    QObject::connect(&b, &TLedButton::OnDown, [&b] {
        b.setLedOn(false);
        b.setDown(false);
    });
    test::pressAt(b, QPoint(5, 5));
    test::releaseAt(b, QPoint(5, 5));
    EXPECT_EQ(log, (EventLog{"OnDown", "onClick"}));
    EXPECT_FALSE(b.down());
    EXPECT_EQ(b.faceText(), "Communication OFF");

    // Refused again on the next press: the button was up, so it is OnDown again.
    test::pressAt(b, QPoint(5, 5));
    test::releaseAt(b, QPoint(5, 5));
    EXPECT_EQ(log, (EventLog{"OnDown", "onClick", "OnDown", "onClick"}));
}

TEST(TLedButton, SettingStateFromCodeFiresNothing) {
    struct Row {
        const char* what;
        void (*apply)(TLedButton&);
        bool down, ledOn;
    };
    const Row rows[] = {
        {"down", [](TLedButton& b) { b.setDown(true); }, true, false},
        {"down and back",
         [](TLedButton& b) {
             b.setDown(true);
             b.setDown(false);
         },
         false, false},
        {"down twice",
         [](TLedButton& b) {
             b.setDown(true);
             b.setDown(true);
         },
         true, false},
        {"up while up", [](TLedButton& b) { b.setDown(false); }, false, false},
        {"led on", [](TLedButton& b) { b.setLedOn(true); }, false, true},
        {"led on twice, then off",
         [](TLedButton& b) {
             b.setLedOn(true);
             b.setLedOn(true);
             b.setLedOn(false);
         },
         false, false},
        {"both on",
         [](TLedButton& b) {
             b.setLedOn(true);
             b.setDown(true);
         },
         true, true},
    };
    for (const Row& r : rows) {
        TLedButton b(comSwitchSettings());
        EventLog log;
        record(b, log);
        r.apply(b);
        EXPECT_TRUE(log.empty()) << r.what;
        EXPECT_EQ(b.down(), r.down) << r.what;
        EXPECT_EQ(b.ledOn(), r.ledOn) << r.what;
    }
}

TEST(TLedButton, FaceShowsCaption1WhileDown) {
    TLedButton b(comSwitchSettings());
    EXPECT_EQ(b.faceText(), "Communication OFF");
    test::pressAt(b, QPoint(5, 5));
    EXPECT_EQ(b.faceText(), "Communication ON");
    test::releaseAt(b, QPoint(5, 5));
    EXPECT_EQ(b.faceText(), "Communication ON");
    b.setDown(false);
    EXPECT_EQ(b.faceText(), "Communication OFF");
}

}  // namespace
}  // namespace ondalis
