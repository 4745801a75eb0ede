#pragma once

#include <cstdint>
#include <optional>

#include "link/frame.h"
#include "link/serial_port.h"
#include "telemetry/line_tap.h"

namespace ondalis {

// What a gesture did to the setpoint slides; the operator's own moves are not counted.
enum class Slides { AsTheyWere, VoltageAtZero, AllAtZero };

// The command side of the panel: the selected mode, the communication switch and the frames
// they send. The window hands it the operator's gestures, each once the pressed button has
// toggled itself as the pack does, and then shows what it says; it knows no widget. Every
// frame it writes is told on `tap` (when given) with the gesture that sent it.
class CommandPanel {
public:
    explicit CommandPanel(SerialPort& port, const LineTap* tap = nullptr)
        : port_(port), tap_(tap) {}

    // A mode button chose its mode: the other two are cleared and the mode is announced.
    // Voltage mode starts from a zero setpoint, sent whatever the slide showed.
    void selectMode(Mode mode);
    // A second press on a mode button withdraws the selection: "no mode" is announced.
    void modeUp(Mode button);
    // Only an open port lets communication be switched on; otherwise the press is undone
    // without a word.
    void switchOn(bool portOpen);
    // The off frame, then back to neutral without telling the controller a mode: no mode,
    // every mode button raised and unlit, every setpoint slide at zero.
    void switchOff();
    // The voltage slide moved to `value` of its 0..valueEnd: sent in voltage mode only.
    void setVoltage(double value, double valueEnd);
    // The phase-advance slider was let go after a move: sent in every mode.
    void setPhaseAdvance(double degrees);
    // The port was closed: the switch drops without a frame; the mode and the slides stay.
    void portClosed();

    // 0 until a first choice, then 'T', 'V', 'C' or 'P' (no mode).
    std::uint8_t ControlMode() const { return mode_; }
    // At most one mode LED is lit: the selected mode's.
    bool ledOn(Mode button) const;
    // The buttons the last mode gesture did not come from stand raised (all three after a
    // switch-off); the one it came from stays as the operator's press left it.
    bool raised(Mode button) const { return button != touched_; }
    // The switch's button is down and lit exactly while communication is on.
    bool switchIsOn() const { return on_; }
    Slides slides() const { return slides_; }

private:
    void startGesture() { slides_ = Slides::AsTheyWere; }
    void send(const Frame& frame, Gesture gesture);
    // The ModeSelect frame carrying the selected mode.
    void SendModeSelect(Mode mode, Gesture gesture) { send(modeSelectFrame(mode), gesture); }

    SerialPort& port_;
    const LineTap* tap_;
    std::uint8_t mode_ = 0;
    std::optional<Mode> touched_;
    bool on_ = false;
    Slides slides_ = Slides::AsTheyWere;
};

}  // namespace ondalis
