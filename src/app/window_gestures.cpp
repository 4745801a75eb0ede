/*
 * Carries out a sequence's gestures on the window's own controls and reads their state back from
 * the window and its commands. Each gesture goes through the form's fromOutside; the queries read
 * directly and change nothing.
 */
#include "app/window_gestures.h"

#include <QAction>
#include <QApplication>

#include "app/form1.h"
#include "widgets/t_led_button.h"
#include "widgets/t_poti_slide.h"
#include "widgets/t_slider.h"

namespace ondalis {

int WindowGestures::portChecked() const {
    // 0 when neither port is checked.
    return form_.ui().COM11->isChecked() ? 1 : form_.ui().COM21->isChecked() ? 2 : 0;
}

void WindowGestures::clickPort(int com) {
    form_.fromOutside([&] { (com == 1 ? form_.ui().COM11 : form_.ui().COM21)->trigger(); });
}

bool WindowGestures::switchIsOn() const {
    return form_.commands().switchIsOn();
}

void WindowGestures::pressSwitch() {
    form_.fromOutside([&] { form_.ui().Com_ON_OFF->click(); });
}

std::uint8_t WindowGestures::controlMode() const {
    return form_.commands().ControlMode();
}

void WindowGestures::clickMode(SequenceMode mode) {
    // A mode that is neither Voltage nor Speed presses LedButton_C.
    TLedButton* button = mode == SequenceMode::Voltage ? form_.ui().LedButton_T
                         : mode == SequenceMode::Speed ? form_.ui().LedButton_V
                                                       : form_.ui().LedButton_C;
    form_.fromOutside([&] { button->click(); });
}

void WindowGestures::pressVoltage(double fraction) {
    TPotiSlide* slide = form_.ui().Consigne_T;
    const auto& s = slide->settings();
    // The fraction runs along the slide's own scale: on one from 0 to 36, 0.25 presses at 9.
    form_.fromOutside(
        [&] { slide->pressAt(s.valueStart + fraction * (s.valueEnd - s.valueStart)); });
}

void WindowGestures::letGoAdvance(double degrees) {
    form_.fromOutside([&] { form_.ui().Avance_Phase->letGoAt(degrees); });
}

bool WindowGestures::busy() const {
    // Busy means a modal dialog is open.
    return QApplication::activeModalWidget() != nullptr;
}

}  // namespace ondalis
