#pragma once

#include <QMainWindow>
#include <memory>

#include "commands/command_panel.h"
#include "link/serial_port.h"
#include "telemetry/decoding.h"
#include "telemetry/receive_cycle.h"

class QAction;
class QGroupBox;
class QLabel;
class QMenu;
class QPlainTextEdit;

namespace ondalis {

class TDXTimer;
class TGaugeGp;
class TLedButton;
class TMeter270;
class TMeterPanelV;
class TNumEdit;
class TPotiSlide;
class TRotLabel;
class TSlider;

// The operator window. It owns every control, the serial port and the tick source; its
// handlers are wired to the controls' events one for one, and each runs to completion.
class TForm1 : public QMainWindow, private TelemetrySink {
    Q_OBJECT
public:
    // The port defaults to the real serial device behind "Com1"/"Com2".
    explicit TForm1(std::unique_ptr<SerialPort> port = nullptr, QWidget* parent = nullptr);
    ~TForm1() override;

    // The shared state the handlers keep beside the controls.
    ReceiveCycle receive;
    const CommandPanel& commands() const { return commands_; }

    // Controls, under their layout names.
    TLedButton* Com_ON_OFF = nullptr;
    QGroupBox* GroupBox5 = nullptr;
    QGroupBox* GroupBox4 = nullptr;
    QGroupBox* GroupBox3 = nullptr;
    QGroupBox* GroupBox1 = nullptr;

    QLabel* StaticText1 = nullptr;
    TLedButton* LedButton_T = nullptr;
    TLedButton* LedButton_V = nullptr;
    TLedButton* LedButton_C = nullptr;
    TPotiSlide* Consigne_T = nullptr;
    TPotiSlide* Consigne_V = nullptr;
    TPotiSlide* Consigne_C = nullptr;
    QLabel* Label5 = nullptr;
    QLabel* Label7 = nullptr;
    QLabel* Label8 = nullptr;

    TMeterPanelV* Batt_V = nullptr;
    TMeterPanelV* Batt_I = nullptr;
    QLabel* Label6 = nullptr;
    QPlainTextEdit* Temp_Batt = nullptr;

    TRotLabel* RotLabel6 = nullptr;
    TMeter270* Tours_par_S = nullptr;
    TRotLabel* RotLabel1 = nullptr;
    TMeter270* Vitesse = nullptr;
    TRotLabel* RotLabel5 = nullptr;
    TSlider* Avance_Phase = nullptr;
    QPlainTextEdit* Offset_angle = nullptr;
    QLabel* Label1 = nullptr;
    QPlainTextEdit* Indice_mod = nullptr;
    QLabel* Label3 = nullptr;
    QPlainTextEdit* Frequence = nullptr;
    QLabel* Label4 = nullptr;
    QPlainTextEdit* Inc_Phase = nullptr;
    QLabel* Label9 = nullptr;
    QPlainTextEdit* Temp_Mot = nullptr;

    QLabel* Label10 = nullptr;
    TNumEdit* Diam_roue = nullptr;
    QLabel* Label11 = nullptr;
    QLabel* Label12 = nullptr;
    TNumEdit* Correcteur_P = nullptr;
    QLabel* Label13 = nullptr;
    TNumEdit* Correcteur_I = nullptr;
    QLabel* Label14 = nullptr;
    TNumEdit* Correcteur_D = nullptr;
    QLabel* Label15 = nullptr;
    TGaugeGp* Buf_RXD_gauge = nullptr;

    QMenu* PortCOM1 = nullptr;
    QAction* COM11 = nullptr;
    QAction* COM21 = nullptr;
    TDXTimer* DXTimer1 = nullptr;

    SerialPort& ComPortT1() { return *port_; }

    // Handlers, one per wired event; the sender is ignored.
    void FormCreate(QObject* Sender);
    void COM11Click(QObject* Sender);
    void COM21Click(QObject* Sender);
    void DXTimer1Timer(QObject* Sender, int LagCount);
    void LedButton_TDown(QObject* Sender);
    void LedButton_TUp(QObject* Sender);
    void LedButton_VClick(QObject* Sender);
    void LedButton_VUp(QObject* Sender);
    void LedButton_CClick(QObject* Sender);
    void LedButton_CUp(QObject* Sender);
    void Consigne_TChanging(QObject* Sender);
    void Avance_PhaseChanged(QObject* Sender);
    void Com_ON_OFFDown(QObject* Sender);
    void Com_ON_OFFUp(QObject* Sender);

protected:
    void showEvent(QShowEvent* event) override;

private:
    void createLayout();
    void wireEvents();
    template <typename Handler>
    void runHandler(Handler handler);
    void portMenuClick(QAction* own, QAction* other, const char* comName);
    void closePortAsMenuDoes(QAction* item);
    void sleepTickSourceWhileClosed();
    void showCommands();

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

    std::unique_ptr<SerialPort> port_;
    CommandPanel commands_;
    bool placed_ = false;
};

}  // namespace ondalis
