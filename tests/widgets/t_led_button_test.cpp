/*
 * Checks the events and state of a two-state button that flips when pressed, not when released. A
 * press with any of the tested mouse buttons changes down() and fires wentDown or wentUp; the
 * release then fires clicked without touching the state. Setting the state from code fires
 * nothing, so handlers can correct the button without setting off further events. The LED is
 * independent of the button's position and changes only through setLedOn in these tests.
 */
#include <gtest/gtest.h>

#include "control_gestures.h"
#include "widgets/t_led_button.h"

namespace ondalis {
namespace {

using test::EventLog;

TLedButton::Settings comSwitchSettings() {
    // The first caption is the face while the button is up, the second while it is down; the
    // caption tests rely on this order.
    return {"Communication OFF", "Communication ON", colors::kYellow,
            TLedButton::LedShape::Rectangle, QFont()};
}

// Logs every event of the button, in firing order.
void record(TLedButton& b, EventLog& log) {
    // The lambdas hold the log by reference, so it must exist for as long as the button may still
    // fire an event.
    QObject::connect(&b, &TLedButton::wentDown, [&log] { log.push_back("wentDown"); });
    QObject::connect(&b, &TLedButton::wentUp, [&log] { log.push_back("wentUp"); });
    QObject::connect(&b, &TLedButton::clicked, [&log] { log.push_back("clicked"); });
}

// The steps of the gestures, inside the button unless said otherwise.
namespace S {
using test::Mouse;
const QPoint kInside(10, 10);
const test::MouseStep PressLeft{Mouse::Press, kInside};
const test::MouseStep ReleaseLeft{Mouse::Release, kInside};
const test::MouseStep PressRight{Mouse::Press, kInside, Qt::RightButton};
const test::MouseStep ReleaseRight{Mouse::Release, kInside, Qt::RightButton};
const test::MouseStep PressMiddle{Mouse::Press, kInside, Qt::MiddleButton};
const test::MouseStep ReleaseMiddle{Mouse::Release, kInside, Qt::MiddleButton};
// Qt delivers the second press of a double click as a double-click event instead of a press, so a
// button handling only presses would miss every other fast click.
const test::MouseStep DoubleClickLeft{Mouse::DoubleClick, kInside};
// The pressed control keeps the mouse, so the release comes to it from outside.
const test::MouseStep ReleaseLeftOutside{Mouse::Release, QPoint(-40, 300)};
}  // namespace S

TEST(TLedButton, GesturesFireTheirEventsInOrder) {
    struct Row {
        const char* what;
        bool startDown;
        std::vector<test::MouseStep> steps;
        EventLog expected;
        bool endDown;
    };
    // The first event tells the direction of the flip and depends on the starting state; clicked
    // follows on release. The held press ends down without a clicked, which shows that the flip
    // does not wait for the release.
    const Row rows[] = {
        {"click from up", false, {S::PressLeft, S::ReleaseLeft}, {"wentDown", "clicked"}, true},
        {"click from down", true, {S::PressLeft, S::ReleaseLeft}, {"wentUp", "clicked"}, false},
        {"press held, not yet released", false, {S::PressLeft}, {"wentDown"}, true},
        {"right click from up",
         false,
         {S::PressRight, S::ReleaseRight},
         {"wentDown", "clicked"},
         true},
        {"right click from down",
         true,
         {S::PressRight, S::ReleaseRight},
         {"wentUp", "clicked"},
         false},
        {"middle click from up",
         false,
         {S::PressMiddle, S::ReleaseMiddle},
         {"wentDown", "clicked"},
         true},
        {"two clicks",
         false,
         {S::PressLeft, S::ReleaseLeft, S::PressLeft, S::ReleaseLeft},
         {"wentDown", "clicked", "wentUp", "clicked"},
         false},
        {"double click counts as two presses",
         false,
         {S::PressLeft, S::ReleaseLeft, S::DoubleClickLeft, S::ReleaseLeft},
         {"wentDown", "clicked", "wentUp", "clicked"},
         false},
        {"release outside still clicks",
         false,
         {S::PressLeft, S::ReleaseLeftOutside},
         {"wentDown", "clicked"},
         true},
        {"release outside from down",
         true,
         {S::PressLeft, S::ReleaseLeftOutside},
         {"wentUp", "clicked"},
         false},
    };
    for (const Row& r : rows) {
        TLedButton b(comSwitchSettings());
        b.resize(201, 33);
        b.setDown(r.startDown);
        EventLog log;
        record(b, log);
        // All steps go to the same button, so each gesture starts from the state the previous one
        // left: two clicks end up again.
        for (const test::MouseStep& s : r.steps) test::perform(b, s);
        EXPECT_EQ(log, r.expected) << r.what;
        EXPECT_EQ(b.down(), r.endDown) << r.what;
        EXPECT_FALSE(b.ledOn()) << r.what << ": the LED is the handlers' business";
    }
}

TEST(TLedButton, HandlersSeeDownAlreadyFlipped) {
    TLedButton b(comSwitchSettings());
    std::vector<bool> seen;
    QObject::connect(&b, &TLedButton::wentDown, [&] { seen.push_back(b.down()); });
    QObject::connect(&b, &TLedButton::wentUp, [&] { seen.push_back(b.down()); });
    QObject::connect(&b, &TLedButton::clicked, [&] { seen.push_back(b.down()); });
    for (int i = 0; i < 2; ++i) {
        test::pressAt(b, QPoint(5, 5));
        test::releaseAt(b, QPoint(5, 5));
    }
    // The first click flips up to down, so wentDown and clicked both see true; the second flips
    // back, so wentUp and clicked both see false.
    EXPECT_EQ(seen, (std::vector<bool>{true, true, false, false}));
}

TEST(TLedButton, HandlerCanRefuseThePressWithoutFiringMore) {
    // Like switching communication on with no port: the handler puts the button back up.
    TLedButton b(comSwitchSettings());
    EventLog log;
    record(b, log);
    // Connected after record(), so the log has wentDown before this handler puts the button back.
    // The setDown(false) made inside the event adds no wentUp, and the release still fires
    // clicked, although the button is up again by then.
    QObject::connect(&b, &TLedButton::wentDown, [&b] {
        b.setLedOn(false);
        b.setDown(false);
    });
    test::pressAt(b, QPoint(5, 5));
    test::releaseAt(b, QPoint(5, 5));
    EXPECT_EQ(log, (EventLog{"wentDown", "clicked"}));
    EXPECT_FALSE(b.down());
    EXPECT_EQ(b.faceText(), "Communication OFF");

    // Refused again on the next press: the button was up, so it is wentDown again.
    test::pressAt(b, QPoint(5, 5));
    test::releaseAt(b, QPoint(5, 5));
    EXPECT_EQ(log, (EventLog{"wentDown", "clicked", "wentDown", "clicked"}));
}

TEST(TLedButton, SettingStateFromCodeFiresNothing) {
    struct Row {
        const char* what;
        // A plain function pointer is enough because the lambdas in the rows capture nothing; each
        // gets its button as the argument.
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
        // Logging has to start before the state is set, or an event fired by the setters would go
        // unnoticed.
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
    // The caption follows down(), so it changes at the press and stays through the release. Only
    // the next flip, here from code, brings the first caption back.
    test::pressAt(b, QPoint(5, 5));
    EXPECT_EQ(b.faceText(), "Communication ON");
    test::releaseAt(b, QPoint(5, 5));
    EXPECT_EQ(b.faceText(), "Communication ON");
    b.setDown(false);
    EXPECT_EQ(b.faceText(), "Communication OFF");
}

}  // namespace
}  // namespace ondalis
