#pragma once

class QAction;
class QGroupBox;
class QLabel;
class QMainWindow;
class QMenu;

namespace ondalis {

class DisplayClock;
class TDXTimer;
class TGaugeGp;
class TLedButton;
class TMemo;
class TMeter270;
class TMeterPanelV;
class TNumEdit;
class TPotiSlide;
class TRotLabel;
class TSlider;

// The window's controls under their layout names, as uic would generate them: setupUi builds
// each at its place with its settings (layout.cpp), the meters and the tick source on the
// panel's beat `clock`; the window then wires them to its handlers.
struct Ui_Form1 {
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
    TMemo* Temp_Batt = nullptr;

    TRotLabel* RotLabel6 = nullptr;
    TMeter270* Tours_par_S = nullptr;
    TRotLabel* RotLabel1 = nullptr;
    TMeter270* Vitesse = nullptr;
    TRotLabel* RotLabel5 = nullptr;
    TSlider* Avance_Phase = nullptr;
    TMemo* Offset_angle = nullptr;
    QLabel* Label1 = nullptr;
    TMemo* Indice_mod = nullptr;
    QLabel* Label3 = nullptr;
    TMemo* Frequence = nullptr;
    QLabel* Label4 = nullptr;
    TMemo* Inc_Phase = nullptr;
    QLabel* Label9 = nullptr;
    TMemo* Temp_Mot = nullptr;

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

    void setupUi(QMainWindow* Form1, DisplayClock& clock);
};

}  // namespace ondalis
