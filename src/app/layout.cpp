// The window's layout: every control at its place, with its settings (panel_layout.h) and
// initial text.
#include <QAction>
#include <QGroupBox>
#include <QLabel>
#include <QMainWindow>
#include <QMenuBar>

#include "app/panel_layout.h"
#include "app/ui_form1.h"
#include "timing/dx_timer.h"
#include "widgets/colors.h"
#include "widgets/t_gauge_gp.h"
#include "widgets/t_led_button.h"
#include "widgets/t_memo.h"
#include "widgets/t_meter_270.h"
#include "widgets/t_meter_panel_v.h"
#include "widgets/t_num_edit.h"
#include "widgets/t_poti_slide.h"
#include "widgets/t_rot_label.h"
#include "widgets/t_slider.h"

namespace ondalis {

namespace {

// Helpers that several controls share, by their bare names.
using panel::modeButton;
using panel::raised;
using panel::sansSerif;

const char kCaption[] =
    "Contr\u00F4le du moteur BLDC HURST via la carte PICDEM LV \u00E0 dsPIC30F2010 - Varnolet - "
    "28/09/2006";

// Returns the pointer it was given, still of its own type, so a control can be built, placed and
// stored in its member in one expression. The place is relative to the parent, so the control must
// already have been constructed with it; that parent also owns and deletes it.
template <typename W>
W* place(W* w, const char* name, int left, int top, int width, int height) {
    w->setObjectName(QString::fromLatin1(name));
    w->setGeometry(left, top, width, height);
    return w;
}

QGroupBox* groupBox(QWidget* parent, const char* name, const char* title, QRect r) {
    auto* box = place(new QGroupBox(QString::fromUtf8(title), parent), name, r.x(), r.y(),
                      r.width(), r.height());
    // Qt hands this font down to children that set none of their own: the text fields from memo()
    // depend on it, while label() sets its own.
    box->setFont(sansSerif(16, true));
    return box;
}

// The defaults suit a caption beside or above a field; the units under the slides pass a smaller
// size, and the corrector captions pass right alignment.
QLabel* label(QWidget* parent, const char* name, const char* text, QRect r, int pixels = 16,
              Qt::Alignment align = Qt::AlignLeft | Qt::AlignTop) {
    auto* l = place(new QLabel(QString::fromUtf8(text), parent), name, r.x(), r.y(), r.width(),
                    r.height());
    l->setFont(sansSerif(pixels));
    l->setAlignment(align);
    return l;
}

// A text field in its group box's font.
TMemo* memo(QWidget* parent, const char* name, const char* text, QRect r,
            const char* accessibleName) {
    auto* m = place(new TMemo(QString::fromUtf8(text), parent), name, r.x(), r.y(), r.width(),
                    r.height());
    // The field's text is only a value such as "20 Hz", so the accessible name has to say what is
    // being measured.
    m->setAccessibleName(QString::fromUtf8(accessibleName));
    return m;
}

}  // namespace

// Builds the whole control tree and fills the member pointers. TForm1's constructor calls it
// before anything else touches ui_, because wireEvents() connects through these pointers and would
// find them unset. Qt's parent links own all the controls, so nothing here needs deleting by hand.
void Ui_Form1::setupUi(QMainWindow* Form1, DisplayClock& clock) {
    Form1->setObjectName("Form1");
    Form1->setWindowTitle(QString::fromUtf8(kCaption));
    Form1->setFont(sansSerif(11));
    // Works on a copy of the window's palette, so the roles not named here keep their values;
    // children inherit the result unless they set their own.
    QPalette pal = Form1->palette();
    pal.setColor(QPalette::Window, colors::kBtnFace);
    pal.setColor(QPalette::Button, colors::kBtnFace);
    pal.setColor(QPalette::WindowText, colors::kWindowText);
    Form1->setPalette(pal);

    // No layout manager is installed, so the group boxes stay at fixed places, counted from below
    // the menu bar. They form a grid with gaps of 7 pixels: "Consignes" ends at 0 + 201 = 201 and
    // "Batterie" starts at 208, which ends at 385 before "Moteur" at 392. "Paramètres" and
    // "Moteur" share a bottom edge: 440 + 113 = 553.
    auto* client = new QWidget(Form1);
    client->setObjectName("ClientArea");
    Form1->setCentralWidget(client);

    // "Moteur"
    GroupBox3 = groupBox(client, "GroupBox3", "Moteur", {392, 0, 313, 553});
    RotLabel6 = place(new TRotLabel(raised("Vitesse en tours / s"), GroupBox3), "RotLabel6", 8, 24,
                      201, 27);
    Tours_par_S =
        place(new TMeter270(panel::toursParS(), clock, GroupBox3), "Tours_par_S", 1, 49, 200, 200);
    // The visible caption is a separate widget, so the meter needs the same text as its accessible
    // name; keep the two alike when rewording.
    Tours_par_S->setAccessibleName(QString::fromUtf8("Vitesse en tours / s"));
    RotLabel1 =
        place(new TRotLabel(raised("Vitesse en km/h"), GroupBox3), "RotLabel1", 0, 258, 201, 27);
    Vitesse = place(new TMeter270(panel::vitesse(), clock, GroupBox3), "Vitesse", 1, 281, 200, 200);
    Vitesse->setAccessibleName(QString::fromUtf8("Vitesse en km/h"));
    RotLabel5 = place(new TRotLabel(raised("Avance ou retard de phase"), GroupBox3), "RotLabel5", 8,
                      488, 249, 27);
    Avance_Phase =
        place(new TSlider(panel::avancePhase(), GroupBox3), "Avance_Phase", 8, 520, 217, 25);
    Avance_Phase->setAccessibleName(QString::fromUtf8("Avance ou retard de phase"));
    // The texts given to this field and to Indice_mod, Frequence and Inc_Phase are starting
    // values, which TForm1's telemetry setters replace through showLine().
    Offset_angle =
        memo(GroupBox3, "Offset_angle", "0 \u00B0", {232, 520, 50, 25}, "D\u00E9calage de phase");
    Label1 = label(GroupBox3, "Label1", "Indice", {208, 64, 43, 20});
    Indice_mod = memo(GroupBox3, "Indice_mod", "20 %", {209, 88, 64, 25}, "Indice");
    Label3 = label(GroupBox3, "Label3", "Fr\u00E9quence", {208, 136, 77, 20});
    Frequence = memo(GroupBox3, "Frequence", "20 Hz", {209, 160, 64, 25}, "Fr\u00E9quence");
    Label4 = label(GroupBox3, "Label4", "Inc. de phase", {208, 208, 96, 20});
    Inc_Phase = memo(GroupBox3, "Inc_Phase", "1 \u00B0", {209, 232, 64, 25}, "Inc. de phase");
    Label9 = label(GroupBox3, "Label9", "Temp\u00E9rature", {208, 288, 91, 20});
    Temp_Mot = memo(GroupBox3, "Temp_Mot", "40 \u00B0", {208, 320, 50, 25}, "Temp\u00E9rature");

    // "Batterie"
    GroupBox4 = groupBox(client, "GroupBox4", "Batterie", {208, 0, 177, 433});
    Batt_V = place(new TMeterPanelV(panel::battV(), clock, GroupBox4), "Batt_V", 8, 25, 80, 360);
    Batt_V->setAccessibleName(QString::fromUtf8("Tension"));
    Batt_I = place(new TMeterPanelV(panel::battI(), clock, GroupBox4), "Batt_I", 88, 25, 80, 360);
    Batt_I->setAccessibleName(QString::fromUtf8("Courant"));
    Label6 = label(GroupBox4, "Label6", "Temp\u00E9rature :", {14, 400, 99, 20});
    // The accessible name adds "batterie" because the motor group has a temperature field too, and
    // the caption alone would not tell them apart.
    Temp_Batt =
        memo(GroupBox4, "Temp_Batt", "35\u00B0", {120, 400, 49, 25}, "Temp\u00E9rature batterie");

    // "Consignes"
    GroupBox5 = groupBox(client, "GroupBox5", "Consignes", {0, 32, 201, 401});
    // Made without label(), so it keeps the group's font and QLabel's default left alignment. The
    // leading spaces are what push the word towards the middle of the frame, so a change of font
    // or text shifts it.
    StaticText1 =
        place(new QLabel(QString::fromUtf8("           S\u00E9lection          "), GroupBox5),
              "StaticText1", 8, 24, 184, 24);
    StaticText1->setFrameStyle(QFrame::Box | QFrame::Plain);
    // Buttons and slides share three columns, at 8, 72 and 136, each 60 wide with a gap of 4. A
    // button ends at 56 + 25 = 81 and its slide starts at 80, so they overlap by one pixel row,
    // where the slide, created later, lies on top.
    LedButton_T = place(new TLedButton(modeButton(), GroupBox5), "LedButton_T", 8, 56, 60, 25);
    LedButton_T->setAccessibleName("Tension");
    LedButton_V = place(new TLedButton(modeButton(), GroupBox5), "LedButton_V", 72, 56, 60, 25);
    LedButton_V->setAccessibleName("Vitesse");
    LedButton_C = place(new TLedButton(modeButton(), GroupBox5), "LedButton_C", 136, 56, 60, 25);
    LedButton_C->setAccessibleName("Couple");
    Consigne_T = place(new TPotiSlide(panel::consigneT(), GroupBox5), "Consigne_T", 8, 80, 60, 300);
    Consigne_T->setAccessibleName("Tension");
    Consigne_V =
        place(new TPotiSlide(panel::consigneV(), GroupBox5), "Consigne_V", 72, 80, 60, 300);
    Consigne_V->setAccessibleName("Vitesse");
    Consigne_C =
        place(new TPotiSlide(panel::consigneC(), GroupBox5), "Consigne_C", 136, 80, 60, 300);
    Consigne_C->setAccessibleName("Couple");
    // The slides end at 80 + 300 = 380, and the group is 401 high: the smaller 13 pixel font lets
    // the units fit in the 16 rows from 381.
    Label5 = label(GroupBox5, "Label5", "Volt", {22, 381, 23, 16}, 13);
    Label7 = label(GroupBox5, "Label7", "Amp\u00E8re", {78, 381, 48, 16}, 13);
    Label8 = label(GroupBox5, "Label8", "mN", {158, 381, 21, 16}, 13);

    // "Paramètres"
    GroupBox1 = groupBox(client, "GroupBox1", "Param\u00E8tres", {0, 440, 385, 113});
    // Right alignment makes the three corrector captions end on one column, 7 pixels before the
    // fields at 312: 208 + 97, 292 + 13 and 285 + 20 all give 305.
    const auto right = Qt::AlignRight | Qt::AlignTop;
    Label10 = label(GroupBox1, "Label10", "Diam\u00E8tre roue :", {8, 24, 109, 20});
    // No event is wired to this field: wheelDiameter() reads its current value when the receive
    // cycle asks for it.
    Diam_roue = place(new TNumEdit(panel::diamRoue(), GroupBox1), "Diam_roue", 120, 20, 49, 30);
    Diam_roue->setAccessibleName(QString::fromUtf8("Diam\u00E8tre roue :"));
    Label11 = label(GroupBox1, "Label11", "cm", {176, 24, 21, 20});
    Label12 = label(GroupBox1, "Label12", "Correcteur P :", {208, 24, 97, 20}, 16, right);
    Correcteur_P =
        place(new TNumEdit(panel::correcteurP(), GroupBox1), "Correcteur_P", 312, 24, 65, 26);
    Correcteur_P->setAccessibleName("Correcteur P :");
    Label13 = label(GroupBox1, "Label13", "I :", {292, 50, 13, 20}, 16, right);
    Correcteur_I =
        place(new TNumEdit(panel::correcteurI(), GroupBox1), "Correcteur_I", 312, 50, 65, 21);
    Correcteur_I->setAccessibleName("I :");
    Label14 = label(GroupBox1, "Label14", "D :", {285, 72, 20, 20}, 16, right);
    Correcteur_D =
        place(new TNumEdit(panel::correcteurD(), GroupBox1), "Correcteur_D", 312, 71, 65, 26);
    Correcteur_D->setAccessibleName("D :");
    Label15 = label(GroupBox1, "Label15", "Jauge du buffer RX s\u00E9rie", {56, 60, 177, 20});
    Buf_RXD_gauge =
        place(new TGaugeGp(TGaugeGp::Settings{}, GroupBox1), "Buf_RXD_gauge", 8, 80, 273, 25);
    Buf_RXD_gauge->setAccessibleName(QString::fromUtf8("Jauge du buffer RX s\u00E9rie"));

    // Top level, created after the groups as in the layout.
    Com_ON_OFF = place(new TLedButton(panel::comOnOff(), client), "Com_ON_OFF", 0, 0, 201, 33);

    // Menu: "Port COM" with its two device items, nothing else.
    Form1->menuBar()->setObjectName("MainMenu1");
    PortCOM1 = Form1->menuBar()->addMenu("Port COM");
    PortCOM1->setObjectName("PortCOM1");
    COM11 = PortCOM1->addAction("COM1");
    COM11->setObjectName("COM11");
    // The check mark stands for an open port. Qt toggles a checkable item at each click, which
    // wireEvents() undoes before the handler runs; portMenuClick() keeps the two items from being
    // checked together.
    COM11->setCheckable(true);
    COM21 = PortCOM1->addAction("COM2");
    COM21->setObjectName("COM21");
    COM21->setCheckable(true);

    // Only built and given its interval here. TForm1 enables it after connecting its handler and
    // setting its modal window test, so no tick comes before those are in place.
    DXTimer1 = new TDXTimer(clock, Form1);
    DXTimer1->setObjectName("DXTimer1");
    DXTimer1->setInterval(2);

    // The controls keep their layout places whatever the window's size.
    Form1->move(panel::kFrameGeometry.topLeft());
    // TForm1 reads this geometry back as the window's outer size, before any frame exists. Once
    // the frame is known, placeInFrame() takes it off: a frame adding 10 to the width and 30 to
    // the height leaves a client area smaller by just that.
    Form1->resize(panel::kFrameGeometry.size());
}

}  // namespace ondalis
