#pragma once

#include <QMainWindow>
#include <functional>
#include <memory>
#include <string>

#include "app/ui_form1.h"
#include "commands/command_panel.h"
#include "link/serial_port.h"
#include "telemetry/decoding.h"
#include "telemetry/line_tap.h"
#include "telemetry/receive_cycle.h"

namespace ondalis {

// The operator window. It owns every control, the serial port and the tick source; its
// handlers are wired to the controls' events one for one, and each runs to completion.
class TForm1 : public QMainWindow, private TelemetrySink {
    Q_OBJECT
public:
    // `port`: the panel's one serial port, closed (runPanel puts the real one in). `clock`: the
    // panel's beat, for the meters and the tick source; it outlives the window.
    TForm1(std::unique_ptr<SerialPort> port, DisplayClock& clock, QWidget* parent = nullptr);
    // A port still open closes, told as the panel closing; nothing is sent on the way out,
    // unless raiseSwitchOnClose() asked for the switch to be raised first.
    ~TForm1() override;

    // The operator's raise of the lit communication switch, made from outside the window (a
    // protective limit): what Com_ON_OFFUp does, the window showing it as if the operator had
    // made it. Nothing when the switch is not on.
    void raiseSwitch();
    // Whether the lit switch is raised (raiseSwitch) before the panel lets go of the line:
    // the port closed from the menu, or the window closing. Not for a lost device.
    void raiseSwitchOnClose(bool raise) { raiseOnClose_ = raise; }

    // Told of each gesture the operator makes on the port menu or a command control, just
    // before its handler runs; `control` names it as the operator knows it ("the speed
    // button"). Not told of gestures made through fromOutside().
    void onOperatorGesture(std::function<void(const std::string& control)> told) {
        operatorGesture_ = std::move(told);
    }
    // Runs `gesture`, a gesture made on the controls from outside the window (a test
    // sequence's click, press or let-go): the same handlers run and the window shows it as the
    // operator's, but it is not told as one.
    template <typename Gesture>
    void fromOutside(Gesture gesture) {
        const bool outer = outside_;
        outside_ = true;
        gesture();
        outside_ = outer;
    }

    // Everything that crosses the line, told as it happens: listen here, before the port
    // opens, and outlive the window.
    LineTap& line() { return tap_; }

    // The controls, for whoever drives the window from outside (tests, benchmarks).
    const Ui_Form1& ui() const { return ui_; }
    // The state the handlers keep beside the controls: the last bytes received, the mode and
    // the switch.
    ReceiveCycle& receive() { return receive_; }
    const CommandPanel& commands() const { return commands_; }
    SerialPort& ComPortT1() { return *port_; }

protected:
    void showEvent(QShowEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    // Handlers, one per wired event. None needs to know which control fired it, or how far
    // the tick source lags.
    void FormCreate(QObject* Sender);
    void COM11Click();
    void COM21Click();
    void DXTimer1Timer();
    // The voltage button acts on its press, the speed and torque buttons on their release.
    void LedButton_TDown() { command(&CommandPanel::selectMode, Mode::Voltage); }
    void LedButton_TUp() { command(&CommandPanel::modeUp, Mode::Voltage); }
    void LedButton_VClick() { command(&CommandPanel::selectMode, Mode::Speed); }
    void LedButton_VUp() { command(&CommandPanel::modeUp, Mode::Speed); }
    void LedButton_CClick() { command(&CommandPanel::selectMode, Mode::Torque); }
    void LedButton_CUp() { command(&CommandPanel::modeUp, Mode::Torque); }
    void Consigne_TChanging();
    void Avance_PhaseChanged();
    void Com_ON_OFFDown();
    void Com_ON_OFFUp();

    void wireEvents();
    template <typename Handler>
    void runHandler(Handler handler);
    void portMenuClick(QAction* own, QAction* other, const char* comName);
    void closePortAsMenuDoes(QAction* item);
    void closePort(CloseReason why);
    std::string menuName() const;
    void sleepTickSourceWhileClosed();
    void command(void (CommandPanel::*gesture)(Mode), Mode mode);
    void showCommands();
    void placeInFrame();

    // TelemetrySink: where decoded frames land.
    void setPhaseIncrementText(const std::string& text) override;
    void setPhaseOffsetText(const std::string& text) override;
    void setModulationIndexText(const std::string& text) override;
    void setBatteryCurrent(double amperes) override;
    void setBatteryVoltage(double volts) override;
    void setVehicleSpeed(double kmh) override;
    void setFrequencyText(const std::string& text) override;
    void setShaftSpeed(double revPerSecond) override;
    void setQueueLevel(double bytes) override;
    double wheelDiameter() const override;

    Ui_Form1 ui_;
    LineTap tap_;
    ReceiveCycle receive_{&tap_};
    std::unique_ptr<SerialPort> port_;
    CommandPanel commands_;
    // Where the layout puts the window, frame included, and whether its frame is taken back yet.
    QRect asked_;
    enum class Placing { NotShown, WaitingForFrame, Done } placing_ = Placing::NotShown;
    bool raiseOnClose_ = false;
    std::function<void(const std::string&)> operatorGesture_;
    bool outside_ = false;
};

}  // namespace ondalis
