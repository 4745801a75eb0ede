/*
 * Checks what a screen reader or similar tool would be told about the kit's controls: role, name,
 * state, value and range. Most tests build a control, fetch its interface from Qt through the
 * installed kit factory, and compare the answers before and after changing the control. Those
 * tests must install the factory before they construct anything. The last two call the factory
 * directly, so they depend neither on the installation nor on an interface Qt already holds.
 */
#include <gtest/gtest.h>

#include <QAccessible>
#include <QAccessibleValueInterface>
#include <QLabel>

#include "control_gestures.h"
#include "timing/display_clock.h"
#include "widgets/kit_accessible.h"
#include "widgets/t_gauge_gp.h"
#include "widgets/t_led_button.h"
#include "widgets/t_meter_270.h"
#include "widgets/t_meter_panel_v.h"
#include "widgets/t_num_edit.h"
#include "widgets/t_poti_slide.h"
#include "widgets/t_rot_label.h"
#include "widgets/t_slider.h"

namespace ondalis {
namespace {

// Installed before any control exists: Qt keeps the first interface it makes for an object
// (setAccessibleName already asks for one).
void useControlAccessibility() {
    // A function-local static runs its initializer once per process, so each test can call this
    // first, in whatever order or selection the tests run.
    static const bool installed = [] {
        QAccessible::installFactory(kitAccessibleFactory);
        return true;
    }();
    (void)installed;
}

// Qt caches the interface and owns it, so callers must not delete it; a second query for the same
// widget gives the same one.
QAccessibleInterface* accessibleOf(QWidget& w) {
    return QAccessible::queryAccessibleInterface(&w);
}

TEST(ControlAccessible, LedButtonIsACheckableButtonPressedWhileDown) {
    useControlAccessibility();
    TLedButton b({"Communication OFF", "Communication ON", colors::kYellow,
                  TLedButton::LedShape::Rectangle, QFont()});
    QAccessibleInterface* a = accessibleOf(b);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->role(), QAccessible::Button);
    EXPECT_TRUE(a->state().checkable);
    EXPECT_FALSE(a->state().checked);
    EXPECT_FALSE(a->state().pressed);
    EXPECT_EQ(a->text(QAccessible::Name), "Communication OFF");
    EXPECT_TRUE(a->text(QAccessible::Description).contains("LED off"));

    // Down and the LED are reported apart: a handler may leave them different.
    test::pressAt(b, QPoint(5, 5));
    // The button stays down after the release, so both checked and pressed are expected true while
    // the LED, which nothing has switched, still reads off.
    test::releaseAt(b, QPoint(5, 5));
    EXPECT_TRUE(a->state().checked);
    EXPECT_TRUE(a->state().pressed);
    EXPECT_EQ(a->text(QAccessible::Name), "Communication ON");
    EXPECT_TRUE(a->text(QAccessible::Description).contains("LED off"));

    // The opposite mix, LED lit with the button up: a description derived from the down state
    // would pass the checks above but fail here.
    b.setLedOn(true);
    b.setDown(false);
    EXPECT_FALSE(a->state().checked);
    EXPECT_FALSE(a->state().pressed);
    EXPECT_EQ(a->text(QAccessible::Name), "Communication OFF");
    EXPECT_TRUE(a->text(QAccessible::Description).contains("LED on"));
}

TEST(ControlAccessible, BlankLedButtonTakesItsAccessibleName) {
    useControlAccessibility();
    TLedButton b({"", "", colors::kLime, TLedButton::LedShape::Rectangle, QFont()});
    b.setAccessibleName("Tension");
    EXPECT_EQ(accessibleOf(b)->text(QAccessible::Name), "Tension");
}

TEST(ControlAccessible, SlidesExposeTheirValueAndRange) {
    useControlAccessibility();
    TPotiSlide pot({0, 36, "Tension", 9, QFont()});
    pot.setValue(18);
    TSlider slider({-10, 10, "-10°", "10°", 9, QFont()});
    slider.setValue(-2.5);
    // The pot answers with its caption, but this slider's two texts only label the ends of its
    // scale, so its name has to be set explicitly.
    slider.setAccessibleName("Avance ou retard de phase");
    struct Row {
        QWidget* w;
        QString name;
        double value, min, max;
    };
    const Row rows[] = {{&pot, "Tension", 18, 0, 36},
                        {&slider, "Avance ou retard de phase", -2.5, -10, 10}};
    for (const Row& r : rows) {
        QAccessibleInterface* a = accessibleOf(*r.w);
        ASSERT_NE(a, nullptr) << r.name.toStdString();
        EXPECT_EQ(a->role(), QAccessible::Slider);
        EXPECT_EQ(a->text(QAccessible::Name), r.name);
        QAccessibleValueInterface* v = a->valueInterface();
        ASSERT_NE(v, nullptr) << r.name.toStdString();
        // Exact comparison of doubles is sound here, since 18, -2.5 and the limits are all
        // represented exactly in binary.
        EXPECT_EQ(v->currentValue().toDouble(), r.value);
        EXPECT_EQ(v->minimumValue().toDouble(), r.min);
        EXPECT_EQ(v->maximumValue().toDouble(), r.max);
    }
}

TEST(ControlAccessible, ValueCannotBeSetFromOutside) {
    useControlAccessibility();
    // Only the operator's gesture may move a setpoint: it is what sends it to the drive.
    TPotiSlide pot({0, 36, "Tension", 9, QFont()});
    TSlider slider({-10, 10, "-10°", "10°", 9, QFont()});
    // One counter serves both controls; it must stay at zero, as a signal from either would count
    // as an operator's move.
    int events = 0;
    QObject::connect(&pot, &TPotiSlide::moved, [&events] { ++events; });
    QObject::connect(&slider, &TSlider::moveFinished, [&events] { ++events; });
    // 12 lies within 0 to 36 and 5 within -10 to 10, so an unchanged value cannot be put down to a
    // range check.
    accessibleOf(pot)->valueInterface()->setCurrentValue(12.0);
    accessibleOf(slider)->valueInterface()->setCurrentValue(5.0);
    EXPECT_EQ(pot.value(), 0);
    EXPECT_EQ(slider.value(), 0);
    EXPECT_EQ(events, 0);
}

// The factory goes by the control's type, not by the class name Qt hands it: a class renamed
// in the source keeps its accessibility.
TEST(ControlAccessible, EveryControlOfTheKitIsKnownByItsType) {
    TLedButton button({"OFF", "ON", colors::kLime, TLedButton::LedShape::Rectangle, QFont()});
    TPotiSlide pot({0, 36, "Tension", 9, QFont()});
    TSlider slider({-10, 10, "-10°", "10°", 9, QFont()});
    // Declared before the two meters that take it, so it is destroyed after them.
    DisplayClock clock;
    TMeter270 dial({}, clock);
    TMeterPanelV bar({}, clock);
    TGaugeGp gauge({});
    TNumEdit field({});
    TRotLabel label({"Vitesse"});
    const struct {
        QWidget* w;
        QAccessible::Role role;
    } rows[] = {
        {&button, QAccessible::Button},      {&pot, QAccessible::Slider},
        {&slider, QAccessible::Slider},      {&dial, QAccessible::Dial},
        {&bar, QAccessible::ProgressBar},    {&gauge, QAccessible::ProgressBar},
        {&field, QAccessible::EditableText}, {&label, QAccessible::StaticText},
    };
    for (const auto& r : rows) {
        // The class name passed is deliberately one that no control has, so a factory matching on
        // names would return null for every row.
        QAccessibleInterface* a = kitAccessibleFactory("ondalis::SomeOtherName", r.w);
        ASSERT_NE(a, nullptr) << r.w->metaObject()->className();
        EXPECT_EQ(a->role(), r.role) << r.w->metaObject()->className();
        // An interface obtained straight from the factory belongs to the caller. Registering it
        // yields the id that Qt's delete function needs, and deleting by that id frees it while
        // its widget still exists.
        QAccessible::deleteAccessibleInterface(QAccessible::registerAccessibleInterface(a));
    }
}

TEST(ControlAccessible, OtherObjectsAreLeftToQt) {
    QLabel label("Volt");
    // Null tells Qt to carry on to its other factories and built-in support, so a plain label
    // keeps its standard interface.
    EXPECT_EQ(kitAccessibleFactory("QLabel", &label), nullptr);
}

}  // namespace
}  // namespace ondalis
