#pragma once

// The settings of the window's instruments and controls, each number once and by name. The
// window's layout builds its controls from them and the widget tests draw the meters as the
// window shows them. They are the window's numbers, so they live beside its layout; they need
// nothing but the widget kit, so the kit's tests include them without the window.

#include <QFont>
#include <QRect>
#include <QString>

#include "widgets/colors.h"
#include "widgets/layout_font.h"
#include "widgets/meter_model.h"
#include "widgets/t_led_button.h"
#include "widgets/t_meter_270.h"
#include "widgets/t_meter_panel_v.h"
#include "widgets/t_num_edit.h"
#include "widgets/t_poti_slide.h"
#include "widgets/t_rot_label.h"
#include "widgets/t_slider.h"

namespace ondalis::panel {

// Where the window stands on the screen and its outer size, the window manager's frame
// included.
inline constexpr QRect kFrameGeometry{200, 78, 714, 609};

// The layout's two families, sized in pixels.
inline QFont sansSerif(int pixels, bool bold = false) {
    return layoutFont(QStringLiteral("MS Sans Serif"), pixels, bold);
}
inline QFont arial(int pixels, bool bold = false) {
    return layoutFont(QStringLiteral("Arial"), pixels, bold);
}

// Fields packed by hand, a few a line, so that each control's settings read at a glance.
// clang-format off

// A dial as given, with what both dials share: a scale from 0 with four minor ticks to a part,
// the same damping, a peak that sinks back, and readout decimals from the scale's range.
inline TMeter270::Settings dial(TMeter270::Settings s) {
    s.meter = {.valueStart = 0, .valueEnd = s.meter.valueEnd, .damping = 5,
               .peakMode = PeakMode::Drag, .dampPeak = 100, .dispFixPnt = true};
    s.scalaPsub = 4;
    return s;
}

inline TMeter270::Settings toursParS() {
    return dial({.meter = {.valueEnd = 50}, .scalaPart = 10,
                 .valueMinA = 0, .valueMinE = 5, .valueMidA = 25, .valueMidE = 30,
                 .valueMaxA = 45, .valueMaxE = 50, .caption = QStringLiteral("Tours / S")});
}

inline TMeter270::Settings vitesse() {
    return dial({.meter = {.valueEnd = 60}, .scalaPart = 12,
                 .valueMinA = 0, .valueMinE = 6, .valueMidA = 30, .valueMidE = 36,
                 .valueMaxA = 54, .valueMaxE = 60, .caption = QStringLiteral("km")});
}

// A bar as given, with what both bars share: the same damping, heavier than the dials', a peak
// that sinks back, and readout decimals from the value shown.
inline TMeterPanelV::Settings bar(TMeterPanelV::Settings s) {
    s.meter = {.valueStart = s.meter.valueStart, .valueEnd = s.meter.valueEnd, .damping = 10,
               .peakMode = PeakMode::Drag, .dampPeak = 100, .dispFixPnt = false};
    return s;
}

inline TMeterPanelV::Settings battV() {
    return bar({.meter = {.valueStart = 0.001, .valueEnd = 30}, .valueMin = 18, .valueMid = 24,
                .scalaPart = 6, .scalaPsub = 4,
                .textName = QStringLiteral("Tension"), .caption = QStringLiteral("Volt")});
}

inline TMeterPanelV::Settings battI() {
    return bar({.meter = {.valueStart = 0, .valueEnd = 2}, .valueMin = 0.005, .valueMid = 0.8,
                .scalaPart = 10, .scalaPsub = 3,
                .textName = QStringLiteral("Courant"), .caption = QStringLiteral("Amp")});
}

// The captions raised over the instruments.
inline TRotLabel::Settings raised(const QString& caption) {
    return {.caption = caption, .color = colors::kRed, .font = arial(16, true)};
}

// Phase advance or delay, in degrees.
inline TSlider::Settings avancePhase() {
    return {.valueMin = -10, .valueMax = 10,
            .captMin = QStringLiteral("-10\u00B0"), .captMax = QStringLiteral("10\u00B0"),
            .scalaPart = 9, .font = sansSerif(11)};
}

// The three set-point slides, each from 0 to its own end.
inline TPotiSlide::Settings consigne(TPotiSlide::Settings s) {
    s.valueStart = 0;
    s.font = sansSerif(11);
    return s;
}
inline TPotiSlide::Settings consigneT() {
    return consigne({.valueEnd = 36, .caption = QStringLiteral("Tension"), .scalaPart = 9});
}
inline TPotiSlide::Settings consigneV() {
    return consigne({.valueEnd = 40, .caption = QStringLiteral("Vitesse"), .scalaPart = 8});
}
inline TPotiSlide::Settings consigneC() {
    return consigne({.valueEnd = 12, .caption = QStringLiteral("Couple"), .scalaPart = 12});
}

// The buttons that choose the control mode, one LED each.
inline TLedButton::Settings modeButton() {
    return {.colLed = colors::kLime, .font = sansSerif(11)};
}

// The communication switch, reading OFF while up and ON while down.
inline TLedButton::Settings comOnOff() {
    return {.caption = QStringLiteral("Communication OFF"),
            .caption1 = QStringLiteral("Communication ON"),
            .colLed = colors::kYellow, .font = sansSerif(11)};
}

// A parameter field as given, showing one decimal of at most seven significant digits.
inline TNumEdit::Settings numField(TNumEdit::Settings s) {
    s.digits = 1;
    s.precision = 7;
    s.font = arial(16);
    return s;
}
// The wheel's diameter in centimetres.
inline TNumEdit::Settings diamRoue() {
    return numField({.valueMin = 1, .valueMax = 1000, .value = 10});
}
// The three correction gains read as one framed column: no frame between them.
inline TNumEdit::Settings correcteurP() {
    return numField({.valueMin = 0, .valueMax = 10000, .value = 0, .frame = {.bottom = false}});
}
inline TNumEdit::Settings correcteurI() {
    return numField({.valueMin = 0, .valueMax = 10, .value = 0,
                     .frame = {.top = false, .bottom = false}});
}
inline TNumEdit::Settings correcteurD() {
    return numField({.valueMin = 0, .valueMax = 10, .value = 0, .frame = {.top = false}});
}
// clang-format on

}  // namespace ondalis::panel
