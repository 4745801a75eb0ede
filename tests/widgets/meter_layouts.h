/*
 * Builds settings for two dials and two panel meters, each from a default-constructed Settings
 * with only some fields overridden, so a changed default reaches these meters too. They are
 * returned by value, and a caller may alter its copy.
 */
#pragma once

#include "widgets/t_meter_270.h"
#include "widgets/t_meter_panel_v.h"

// The four meters of the operator window, as its layout sets them up.
namespace ondalis::test {

inline TMeter270::Settings toursParS() {
    TMeter270::Settings s;
    s.meter.valueEnd = 50;
    s.meter.damping = 5;
    s.scalaPart = 10;
    // The marks sit at 10, 50, 60, 90 and 100 percent of valueEnd, as they do in vitesse().
    s.valueMinE = 5, s.valueMidA = 25, s.valueMidE = 30, s.valueMaxA = 45, s.valueMaxE = 50;
    s.caption = "Tours / S";
    return s;
}

inline TMeter270::Settings vitesse() {
    TMeter270::Settings s;
    s.meter.valueEnd = 60;
    s.meter.damping = 5;
    s.scalaPart = 12;
    s.valueMinE = 6, s.valueMidA = 30, s.valueMidE = 36, s.valueMaxA = 54, s.valueMaxE = 60;
    s.caption = "km";
    return s;
}

inline TMeterPanelV::Settings battV() {
    TMeterPanelV::Settings s;
    // Puts a reading of 0 just below the scale.
    s.meter.valueStart = 0.001;
    s.meter.valueEnd = 30;
    s.meter.damping = 10;
    s.meter.dispFixPnt = false;
    s.valueMin = 18, s.valueMid = 24;
    s.scalaPart = 6, s.scalaPsub = 4;
    s.textName = "Tension", s.caption = "Volt";
    return s;
}

inline TMeterPanelV::Settings battI() {
    TMeterPanelV::Settings s;
    s.meter.valueEnd = 2;
    s.meter.damping = 10;
    s.meter.dispFixPnt = false;
    s.valueMin = 0.005, s.valueMid = 0.8;
    s.textName = "Courant", s.caption = "Amp";
    return s;
}

}  // namespace ondalis::test
