/*
 * Checks a shown window through the interfaces Qt hands to assistive technology instead of through
 * the widgets. Controls are looked up by object name, and a table gives the role, the name and the
 * presence of a value expected of each. Then two controls are changed, one by a press and one by
 * setValue, and read back through the same interfaces, which shows that they report live state and
 * not a copy from start-up.
 */
#include <gtest/gtest.h>

#include <QAccessible>
#include <QAccessibleValueInterface>
#include <QAction>

#include "app/application.h"
#include "app/window_fixture.h"
#include "widgets/control_gestures.h"
#include "widgets/t_led_button.h"
#include "widgets/t_meter_270.h"

namespace ondalis {
namespace {

// Null means either that no widget has this name or that Qt has no interface for it. Qt owns the
// interface returned, so callers don't delete it.
QAccessibleInterface* accessibleOf(TForm1& f, const char* name) {
    auto* w = f.findChild<QWidget*>(name);
    return w ? QAccessible::queryAccessibleInterface(w) : nullptr;
}

// What assistive technology sees of each control: its role, its name, and for instruments
// and slides a value. The factories must be in place before the window exists.
TEST(Accessibility, EveryControlHasARoleANameAndItsValue) {
    setUpApplication(*qApp);
    test::PanelOnPty panel;
    TForm1& f = *panel.form;
    f.show();
    // announceValueChange returns at once while accessibility is inactive, as it can be with no
    // assistive technology running.
    QAccessible::setActive(true);

    struct Row {
        const char* control;
        QAccessible::Role role;
        const char* name;
        // False is checked too: Indice_mod has the same role as Diam_roue but must offer no value
        // interface, and its reading comes as text.
        bool hasValue;
    };
    const Row rows[] = {
        {"Com_ON_OFF", QAccessible::Button, "Communication OFF", false},
        {"LedButton_T", QAccessible::Button, "Tension", false},
        {"LedButton_V", QAccessible::Button, "Vitesse", false},
        {"LedButton_C", QAccessible::Button, "Couple", false},
        {"Consigne_T", QAccessible::Slider, "Tension", true},
        {"Consigne_V", QAccessible::Slider, "Vitesse", true},
        {"Consigne_C", QAccessible::Slider, "Couple", true},
        {"Avance_Phase", QAccessible::Slider, "Avance ou retard de phase", true},
        {"Tours_par_S", QAccessible::Dial, "Vitesse en tours / s", true},
        {"Vitesse", QAccessible::Dial, "Vitesse en km/h", true},
        {"Batt_V", QAccessible::ProgressBar, "Tension", true},
        {"Batt_I", QAccessible::ProgressBar, "Courant", true},
        {"Buf_RXD_gauge", QAccessible::ProgressBar, "Jauge du buffer RX série", true},
        {"Diam_roue", QAccessible::EditableText, "Diamètre roue :", true},
        {"Correcteur_P", QAccessible::EditableText, "Correcteur P :", true},
        {"Indice_mod", QAccessible::EditableText, "Indice", false},
        {"Frequence", QAccessible::EditableText, "Fréquence", false},
        {"RotLabel1", QAccessible::StaticText, "Vitesse en km/h", false},
    };
    for (const Row& r : rows) {
        QAccessibleInterface* a = accessibleOf(f, r.control);
        ASSERT_NE(a, nullptr) << r.control;
        EXPECT_EQ(a->role(), r.role) << r.control;
        EXPECT_EQ(a->text(QAccessible::Name), QString::fromUtf8(r.name)) << r.control;
        EXPECT_EQ(a->valueInterface() != nullptr, r.hasValue) << r.control;
    }

    // State follows the controls: a pressed mode button reads as pressed/checked, and a meter
    // reports the value the last frame set.
    test::pressAt(*f.ui().LedButton_T, f.ui().LedButton_T->rect().center());
    QAccessibleInterface* button = accessibleOf(f, "LedButton_T");
    EXPECT_TRUE(button->state().checked || button->state().pressed);
    f.ui().Vitesse->setValue(29.45);
    // Read straight after setValue, so the interface must give the value set, not the position of
    // the damped needle, which takes many beats to get there.
    EXPECT_DOUBLE_EQ(accessibleOf(f, "Vitesse")->valueInterface()->currentValue().toDouble(),
                     29.45);
    EXPECT_EQ(accessibleOf(f, "Indice_mod")->text(QAccessible::Value), "20 %");
}

}  // namespace
}  // namespace ondalis
