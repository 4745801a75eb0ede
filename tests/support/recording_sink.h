/*
 * Turns telemetry display calls into text that a test can compare with an expected list. Texts are
 * logged unchanged and numbers go through one formatter, under the control's name rather than the
 * setter's.
 */
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "telemetry/decoding.h"

namespace ondalis::test {

// Records every display write as "Control=value", in order. Meter values are written with
// enough digits to compare exactly.
class RecordingSink : public TelemetrySink {
public:
    std::vector<std::string> log;
    // Kept apart from the log, so queue updates don't disturb comparisons of the other writes.
    std::vector<double> queueLevels;
    // Handed back by wheelDiameter(); a test may change it between calls.
    double diameter = 10;

    void setPhaseIncrementText(const std::string& t) override { log.push_back("Inc_Phase=" + t); }
    void setPhaseOffsetText(const std::string& t) override { log.push_back("Offset_angle=" + t); }
    void setModulationIndexText(const std::string& t) override { log.push_back("Indice_mod=" + t); }
    void setBatteryCurrent(double a) override { log.push_back("Batt_I=" + num(a)); }
    void setBatteryVoltage(double v) override { log.push_back("Batt_V=" + num(v)); }
    void setVehicleSpeed(double k) override { log.push_back("Vitesse=" + num(k)); }
    void setFrequencyText(const std::string& t) override { log.push_back("Frequence=" + t); }
    void setShaftSpeed(double r) override { log.push_back("Tours_par_S=" + num(r)); }
    void setQueueLevel(double n) override { queueLevels.push_back(n); }
    double wheelDiameter() const override { return diameter; }

    static std::string num(double x) {
        char buf[64];
        // Seventeen significant digits tell any two different finite doubles apart. 0.1 comes out
        // as 0.10000000000000001, so expected entries are best built with this function too.
        std::snprintf(buf, sizeof buf, "%.17g", x);
        return buf;
    }
};

}  // namespace ondalis::test
