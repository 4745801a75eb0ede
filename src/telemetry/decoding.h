#pragma once

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>

#include "link/frame.h"
#include "telemetry/scales.h"

namespace ondalis {

// The displays a reading goes to: the window's controls, or a test's log.
class TelemetrySink {
public:
    virtual ~TelemetrySink() = default;
    virtual void setPhaseIncrementText(const std::string& text) = 0;   // Inc_Phase
    virtual void setPhaseOffsetText(const std::string& text) = 0;      // Offset_angle
    virtual void setModulationIndexText(const std::string& text) = 0;  // Indice_mod
    virtual void setBatteryCurrent(double amperes) = 0;                // Batt_I
    virtual void setBatteryVoltage(double volts) = 0;                  // Batt_V
    virtual void setVehicleSpeed(double kmh) = 0;                      // Vitesse
    virtual void setFrequencyText(const std::string& text) = 0;        // Frequence
    virtual void setShaftSpeed(double revPerSecond) = 0;               // Tours_par_S
    virtual void setQueueLevel(double bytes) = 0;                      // Buf_RXD_gauge
    // The committed wheel diameter in centimetres (1..1000), read for each period frame.
    virtual double wheelDiameter() const = 0;
};

// A zero commutation period: the speed would be a division by zero.
class FloatDivideByZero : public std::runtime_error {
public:
    FloatDivideByZero() : std::runtime_error("Division par z\xC3\xA9ro en virgule flottante") {}
};

// One received frame read on its kind's scale: what the panel shows and the record writes.
struct Reading {
    const Kind* kind = nullptr;        // nullptr for a letter the panel ignores
    std::optional<long double> value;  // in the kind's unit; none for a zero period
    std::string shown;                 // the panel's text, or the error it reports
};
// The one decoder: the panel's receive cycle reads every frame with it, once.
Reading decodeTelemetry(std::uint8_t letter, std::uint8_t high, std::uint8_t low);

// Puts a reading of `frame` on the displays; the speeds of a period come from it and the
// wheel diameter. Throws FloatDivideByZero for a zero period, having changed nothing.
void showReading(const Frame& frame, const Reading& reading, TelemetrySink& sink);

}  // namespace ondalis
