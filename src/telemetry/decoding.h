#pragma once

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>

#include "telemetry/scales.h"

namespace ondalis {

// Where decoded telemetry goes: the window's displays, or a test's recorder.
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

// One received frame read on its kind's scale: what the record writes for it.
struct Reading {
    const Kind* kind = nullptr;        // nullptr for a letter the panel ignores
    std::optional<long double> value;  // in the kind's unit; none for a zero period
    std::string shown;                 // the panel's text, or the error it reports
};
Reading readTelemetry(std::uint8_t letter, std::uint8_t high, std::uint8_t low);

// Turns one inbound frame into its display value or text. Unknown letters are ignored.
// Throws FloatDivideByZero for a zero CommutationPeriod, having changed nothing.
void decodeTelemetry(std::uint8_t letter, std::uint8_t high, std::uint8_t low, TelemetrySink& sink);

}  // namespace ondalis
