/*
 * Drives the real main window with a pseudo-terminal in place of the serial device. A test that
 * needs data opens COM1 through the menu action and writes bytes to the master side; timer ticks
 * then move them one by one into a five-byte window, and a complete frame updates its display.
 * This happens while events are processed, so the tests wait with waitFor on a visible result
 * instead of checking straight after a write. Around that path the tests cover the layout, the
 * port menu, modal boxes, a zero period and a device that disappears.
 */
#include <unistd.h>

#include <gtest/gtest.h>

#include <QAction>
#include <QClipboard>
#include <QDialog>
#include <QGroupBox>
#include <QIcon>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QSignalSpy>
#include <QSocketNotifier>
#include <QTimer>
#include <cstdio>
#include <functional>
#include <string>

#include "app/application.h"
#include "app/error_box.h"
#include "app/window_fixture.h"
#include "support/stderr_capture.h"
#include "timing/dx_timer.h"
#include "timing/tick_log.h"
#include "widgets/colors.h"
#include "widgets/control_gestures.h"
#include "widgets/meter_format.h"
#include "widgets/t_gauge_gp.h"
#include "widgets/t_led_button.h"
#include "widgets/t_memo.h"
#include "widgets/t_meter_270.h"
#include "widgets/t_meter_panel_v.h"
#include "widgets/t_num_edit.h"
#include "widgets/t_poti_slide.h"
#include "widgets/t_rot_label.h"

namespace ondalis {
namespace {

using Bytes = std::vector<std::uint8_t>;
using test::ModalBoxCounter;
using test::PanelOnPty;
using test::stderrOf;

// Reads the visible text whatever the kind of control. A number field is trimmed so that padding
// does not matter. A widget of any other kind gives an empty string, which fails a row that
// expects words.
QString textOf(QWidget* w) {
    if (auto* m = qobject_cast<TMemo*>(w)) return m->text();
    if (auto* l = qobject_cast<QLabel*>(w)) return l->text();
    if (auto* g = qobject_cast<QGroupBox*>(w)) return g->title();
    if (auto* n = qobject_cast<TNumEdit*>(w)) return n->text().trimmed();
    if (auto* b = qobject_cast<TLedButton*>(w)) return b->faceText();
    return {};
}

// The expected values are the state before any port is opened or button pressed. show() is not
// called here; the drawn frame has a test of its own below.
TEST(Form1, StartsWithTheLayoutsPlacesAndTexts) {
    PanelOnPty panel;
    TForm1& f = *panel.form;
    EXPECT_EQ(f.objectName(), "Form1");
    EXPECT_EQ(f.windowTitle(),
              QString::fromUtf8("Contrôle du moteur BLDC HURST via la carte PICDEM LV à "
                                "dsPIC30F2010 - Varnolet - 28/09/2006"));
    EXPECT_EQ(f.frameGeometry().topLeft(), QPoint(200, 78));
    EXPECT_EQ(f.frameGeometry().size(), QSize(714, 609));

    struct Row {
        const char* name;
        const char* parent;
        // Relative to the parent, as QWidget::geometry() reports it: LedButton_T at (8, 56) in
        // GroupBox5, itself at (0, 32), lies at (8, 88) in the client area.
        QRect geometry;
        const char* text;  // nullptr: not checked
    };
    const Row rows[] = {
        {"Com_ON_OFF", "ClientArea", {0, 0, 201, 33}, "Communication OFF"},
        {"GroupBox5", "ClientArea", {0, 32, 201, 401}, "Consignes"},
        {"GroupBox4", "ClientArea", {208, 0, 177, 433}, "Batterie"},
        {"GroupBox3", "ClientArea", {392, 0, 313, 553}, "Moteur"},
        {"GroupBox1", "ClientArea", {0, 440, 385, 113}, "Paramètres"},
        {"StaticText1", "GroupBox5", {8, 24, 184, 24}, "           Sélection          "},
        {"LedButton_T", "GroupBox5", {8, 56, 60, 25}, ""},
        {"LedButton_V", "GroupBox5", {72, 56, 60, 25}, ""},
        {"LedButton_C", "GroupBox5", {136, 56, 60, 25}, ""},
        {"Consigne_T", "GroupBox5", {8, 80, 60, 300}, nullptr},
        {"Consigne_V", "GroupBox5", {72, 80, 60, 300}, nullptr},
        {"Consigne_C", "GroupBox5", {136, 80, 60, 300}, nullptr},
        {"Label5", "GroupBox5", {22, 381, 23, 16}, "Volt"},
        {"Label7", "GroupBox5", {78, 381, 48, 16}, "Ampère"},
        {"Label8", "GroupBox5", {158, 381, 21, 16}, "mN"},
        {"Batt_V", "GroupBox4", {8, 25, 80, 360}, nullptr},
        {"Batt_I", "GroupBox4", {88, 25, 80, 360}, nullptr},
        {"Label6", "GroupBox4", {14, 400, 99, 20}, "Température :"},
        {"Temp_Batt", "GroupBox4", {120, 400, 49, 25}, "35°"},
        {"RotLabel6", "GroupBox3", {8, 24, 201, 27}, nullptr},
        {"Tours_par_S", "GroupBox3", {1, 49, 200, 200}, nullptr},
        {"RotLabel1", "GroupBox3", {0, 258, 201, 27}, nullptr},
        {"Vitesse", "GroupBox3", {1, 281, 200, 200}, nullptr},
        {"RotLabel5", "GroupBox3", {8, 488, 249, 27}, nullptr},
        {"Avance_Phase", "GroupBox3", {8, 520, 217, 25}, nullptr},
        {"Offset_angle", "GroupBox3", {232, 520, 50, 25}, "0 °"},
        {"Label1", "GroupBox3", {208, 64, 43, 20}, "Indice"},
        {"Indice_mod", "GroupBox3", {209, 88, 64, 25}, "20 %"},
        {"Label3", "GroupBox3", {208, 136, 77, 20}, "Fréquence"},
        {"Frequence", "GroupBox3", {209, 160, 64, 25}, "20 Hz"},
        {"Label4", "GroupBox3", {208, 208, 96, 20}, "Inc. de phase"},
        {"Inc_Phase", "GroupBox3", {209, 232, 64, 25}, "1 °"},
        {"Label9", "GroupBox3", {208, 288, 91, 20}, "Température"},
        {"Temp_Mot", "GroupBox3", {208, 320, 50, 25}, "40 °"},
        {"Label10", "GroupBox1", {8, 24, 109, 20}, "Diamètre roue :"},
        {"Diam_roue", "GroupBox1", {120, 20, 49, 30}, "10.0"},
        {"Label11", "GroupBox1", {176, 24, 21, 20}, "cm"},
        {"Label12", "GroupBox1", {208, 24, 97, 20}, "Correcteur P :"},
        {"Correcteur_P", "GroupBox1", {312, 24, 65, 26}, "0.0"},
        {"Label13", "GroupBox1", {292, 50, 13, 20}, "I :"},
        {"Correcteur_I", "GroupBox1", {312, 50, 65, 21}, "0.0"},
        {"Label14", "GroupBox1", {285, 72, 20, 20}, "D :"},
        {"Correcteur_D", "GroupBox1", {312, 71, 65, 26}, "0.0"},
        {"Label15", "GroupBox1", {56, 60, 177, 20}, "Jauge du buffer RX série"},
        {"Buf_RXD_gauge", "GroupBox1", {8, 80, 273, 25}, nullptr},
    };
    for (const Row& r : rows) {
        // Controls are found by object name, so renaming one in the layout breaks its row. The
        // assertion that follows ends the test at a missing control, because the later lines
        // dereference w.
        auto* w = f.findChild<QWidget*>(r.name);
        ASSERT_NE(w, nullptr) << r.name;
        EXPECT_EQ(w->parentWidget()->objectName(), r.parent) << r.name;
        EXPECT_EQ(w->geometry(), r.geometry) << r.name;
        if (r.text) {
            EXPECT_EQ(textOf(w), QString::fromUtf8(r.text)) << r.name;
        }
    }

    EXPECT_EQ(f.menuBar()->actions().size(), 1);
    EXPECT_EQ(f.ui().PortCOM1->title(), "Port COM");
    ASSERT_EQ(f.ui().PortCOM1->actions().size(), 2);
    EXPECT_EQ(f.ui().COM11->text(), "COM1");
    EXPECT_EQ(f.ui().COM21->text(), "COM2");
    EXPECT_FALSE(f.ui().COM11->isChecked());
    EXPECT_FALSE(f.ui().COM21->isChecked());
    EXPECT_FALSE(f.ComPortT1().isOpen());
    // The name is already set while the port is closed.
    EXPECT_EQ(f.ComPortT1().comName(), "Com1");
    // 0 means that no mode was chosen yet, which differs from 'P', the mode after a mode button is
    // released or communication is switched off.
    EXPECT_EQ(f.commands().ControlMode(), 0);
    for (TLedButton* b :
         {f.ui().Com_ON_OFF, f.ui().LedButton_T, f.ui().LedButton_V, f.ui().LedButton_C}) {
        EXPECT_FALSE(b->down()) << b->objectName().toStdString();
        EXPECT_FALSE(b->ledOn()) << b->objectName().toStdString();
    }
    EXPECT_DOUBLE_EQ(f.ui().Diam_roue->valueFloat(), 10);
    EXPECT_EQ(f.receive().RxWindow(), (Frame{}));
    // Enabled does not mean ticking: with no port open the timer sleeps although enabled() is
    // true.
    EXPECT_TRUE(f.ui().DXTimer1->enabled());
    EXPECT_EQ(f.ui().DXTimer1->interval(), 2);
}

// A window manager's frame (offscreen Qt draws a thin one) is taken back from the client area
// once it is known, so the window keeps the layout's outer size and place; after that the
// operator's own resizing is left alone.
TEST(Form1, TheFrameIsTakenBackOnceToKeepTheLayoutsOuterPlace) {
    PanelOnPty panel;
    TForm1& f = *panel.form;
    const QRect outer(200, 78, 714, 609);
    // The frame's size is not known before the window is on screen, so the correction arrives some
    // time after show() and has to be waited for.
    f.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&f));
    EXPECT_TRUE(panel.waitFor([&] { return f.frameGeometry() == outer; }))
        << f.frameGeometry().x() << "," << f.frameGeometry().y() << " " << f.frameGeometry().width()
        << "x" << f.frameGeometry().height();
    // Outer size minus client size gives what the frame adds. If that were zero, the test would
    // pass without any correction having taken place.
    const QSize frame = f.frameGeometry().size() - f.size();
    ASSERT_NE(frame, QSize(0, 0)) << "no frame here: nothing was tested";
    f.resize(800, 700);
    ASSERT_TRUE(panel.waitFor([&] { return f.size() == QSize(800, 700); }));
    // Gives a second correction time to happen. It would take the frame off again and leave the
    // client area smaller than 800 x 700.
    test::settle();
    EXPECT_EQ(f.size(), QSize(800, 700));
    // The client size is now the operator's, so the outer size is 800 x 700 plus the frame, still
    // at the first top left corner.
    EXPECT_EQ(f.frameGeometry(), QRect(outer.topLeft(), QSize(800, 700) + frame));
}

TEST(Form1, ResizingLeavesEveryControlInPlace) {
    PanelOnPty panel;
    TForm1& f = *panel.form;
    f.show();
    // Every control of the layout is named; the controls' own inner parts are not.
    auto layoutControls = [&] {
        QMap<QString, QRect> places;
        // The search goes down through the group boxes. Positions are relative to the parent, and
        // a group that moved would show up under its own name.
        for (QWidget* w : f.centralWidget()->findChildren<QWidget*>())
            if (!w->objectName().isEmpty()) places[w->objectName()] = w->geometry();
        return places;
    };
    const QMap<QString, QRect> before = layoutControls();
    // Guards against comparing two empty maps. 45 is the number of rows in the layout table of the
    // first test.
    ASSERT_GE(before.size(), 45);
    // One size is smaller than the layout's 714 x 609 and one larger, so both clipping and spare
    // room are tried.
    for (QSize size : {QSize(300, 200), QSize(1400, 1000)}) {
        f.resize(size);
        QApplication::processEvents();
        EXPECT_EQ(layoutControls(), before);
    }
}

// What the layout sets on the instruments, the fields and the raised labels, written out here
// independently of layout.cpp: a slip there shows on the screen but in no other test.
void expectCommonFrame(const PanelFrame& frame, const QString& name, bool top = true,
                       bool bottom = true) {
    SCOPED_TRACE(name.toStdString());
    EXPECT_EQ(frame.bevelWidth, 2);
    EXPECT_EQ(frame.borderWidth, 2);
    EXPECT_TRUE(frame.left);
    EXPECT_TRUE(frame.right);
    EXPECT_EQ(frame.top, top);
    EXPECT_EQ(frame.bottom, bottom);
    // A background that was never set is an invalid QColor and passes as well as the button face
    // colour.
    EXPECT_TRUE(!frame.background.isValid() || frame.background == colors::kBtnFace);
}

// What the layout sets alike on every meter, dial or bar: the peak marker, the readout and
// its LEDs, the colours they share, and the frame.
template <typename MeterSettings>
void expectCommonMeter(const MeterSettings& s, const QString& name) {
    // The template takes the settings of both meter classes, which are separate types with fields
    // of the same names. A field renamed in just one of them stops this from compiling.
    EXPECT_EQ(s.meter.peakMode, PeakMode::Drag);
    EXPECT_EQ(s.meter.dampPeak, 100);
    EXPECT_TRUE(s.dispEnable);
    EXPECT_TRUE(s.ledEnable);
    // Both LEDs are enabled yet start unlit.
    EXPECT_FALSE(s.ledOn1);
    EXPECT_FALSE(s.ledOn2);
    EXPECT_EQ(s.colBack, colors::kNavy);
    EXPECT_EQ(s.colShape, colors::kWhite);
    EXPECT_EQ(s.colScala, colors::kWhite);
    EXPECT_EQ(s.colPeakPtr, colors::kYellow);
    EXPECT_EQ(s.colMin, colors::kYellow);
    EXPECT_EQ(s.colMid, colors::kLime);
    EXPECT_EQ(s.colMax, colors::kRed);
    EXPECT_EQ(s.colDBack, colors::kBlack);
    EXPECT_EQ(s.colDRand, colors::kWhite);
    EXPECT_EQ(s.colDisplay, colors::kAqua);
    EXPECT_EQ(s.colLed1, colors::kRed);
    EXPECT_EQ(s.colLed2, colors::kLime);
    expectCommonFrame(s.frame, name);
}

TEST(Form1, InstrumentsFieldsAndLabelsCarryTheLayoutsSettings) {
    PanelOnPty panel;
    TForm1& f = *panel.form;

    // The three zones are given as start and end pairs and cover the same shares of both scales:
    // the first tenth, 50 to 60 % and the last tenth. For an end of 50 that is 0 to 5, 25 to 30
    // and 45 to 50; for 60 it is 0 to 6, 30 to 36 and 54 to 60. One scale part is 5 units on
    // either dial, as 50 / 10 and 60 / 12.
    const struct {
        TMeter270* dial;
        double end;
        int parts;
        double minA, minE, midA, midE, maxA, maxE;
        const char* caption;
    } dials[] = {
        {f.ui().Tours_par_S, 50, 10, 0, 5, 25, 30, 45, 50, "Tours / S"},
        {f.ui().Vitesse, 60, 12, 0, 6, 30, 36, 54, 60, "km"},
    };
    for (const auto& d : dials) {
        SCOPED_TRACE(d.dial->objectName().toStdString());
        const TMeter270::Settings& s = d.dial->settings();
        EXPECT_EQ(s.meter.valueStart, 0);
        EXPECT_EQ(s.meter.valueEnd, d.end);
        EXPECT_EQ(s.scalaPart, d.parts);
        EXPECT_EQ(s.scalaPsub, 4);
        EXPECT_EQ(s.valueMinA, d.minA);
        EXPECT_EQ(s.valueMinE, d.minE);
        EXPECT_EQ(s.valueMidA, d.midA);
        EXPECT_EQ(s.valueMidE, d.midE);
        EXPECT_EQ(s.valueMaxA, d.maxA);
        EXPECT_EQ(s.valueMaxE, d.maxE);
        EXPECT_EQ(s.caption, d.caption);
        EXPECT_EQ(s.meter.damping, 5);
        EXPECT_TRUE(s.meter.dispFixPnt);
        EXPECT_EQ(readoutDecimals(s.meter, 0), 2);
        EXPECT_EQ(s.colCircle, colors::kGray);
        EXPECT_EQ(s.colPointer, colors::kRed);
        EXPECT_EQ(s.fontColor, colors::kWhite);
        expectCommonMeter(s, d.dial->objectName());
    }

    // A bar has two single limits where a dial has three pairs. The current bar spans 2 in 10
    // parts, so 0.2 for each part.
    const struct {
        TMeterPanelV* bar;
        double start, end, min, mid;
        int parts, sub;
        const char* textName;
        const char* caption;
    } bars[] = {
        {f.ui().Batt_V, 0.001, 30, 18, 24, 6, 4, "Tension", "Volt"},
        {f.ui().Batt_I, 0, 2, 0.005, 0.8, 10, 3, "Courant", "Amp"},
    };
    for (const auto& b : bars) {
        SCOPED_TRACE(b.bar->objectName().toStdString());
        const TMeterPanelV::Settings& s = b.bar->settings();
        // Exact comparison of doubles is right here because these are stored literals and not
        // computed results. A setting kept as float would already fail on 0.001.
        EXPECT_EQ(s.meter.valueStart, b.start);
        EXPECT_EQ(s.meter.valueEnd, b.end);
        EXPECT_EQ(s.valueMin, b.min);
        EXPECT_EQ(s.valueMid, b.mid);
        EXPECT_EQ(s.scalaPart, b.parts);
        EXPECT_EQ(s.scalaPsub, b.sub);
        EXPECT_EQ(s.textName, b.textName);
        EXPECT_EQ(s.caption, b.caption);
        EXPECT_EQ(s.meter.damping, 10);
        EXPECT_FALSE(s.meter.dispFixPnt);
        EXPECT_EQ(s.colAnd, 0x60);
        EXPECT_EQ(s.fontColor, colors::kYellow);
        EXPECT_EQ(s.fontCaptColor, colors::kWhite);
        expectCommonMeter(s, b.bar->objectName());
    }

    {
        const TGaugeGp::Settings& s = f.ui().Buf_RXD_gauge->settings();
        EXPECT_EQ(s.valueMin, 0);
        EXPECT_EQ(s.valueMax, 4095);
        EXPECT_EQ(s.segmWidth, 8);
        EXPECT_EQ(s.segmGap, 1);
        EXPECT_EQ(s.segmColor, colors::kNavy);
        EXPECT_EQ(s.colBack, colors::kBtnFace);
        EXPECT_TRUE(s.segmBorder);
        EXPECT_EQ(s.colBorder, colors::kGray);
        expectCommonFrame(s.frame, "Buf_RXD_gauge");
    }

    const struct {
        TNumEdit* field;
        double min, max, value;
        bool top, bottom;  // the correction fields read as one framed column
    } fields[] = {
        {f.ui().Diam_roue, 1, 1000, 10, true, true},
        {f.ui().Correcteur_P, 0, 10000, 0, true, false},
        {f.ui().Correcteur_I, 0, 10, 0, false, false},
        {f.ui().Correcteur_D, 0, 10, 0, false, true},
    };
    for (const auto& n : fields) {
        SCOPED_TRACE(n.field->objectName().toStdString());
        const TNumEdit::Settings& s = n.field->settings();
        EXPECT_EQ(s.valueMin, n.min);
        EXPECT_EQ(s.valueMax, n.max);
        // The values are inside their own limits from the start; the diameter's lower limit of 1
        // also keeps 0 out.
        EXPECT_EQ(n.field->valueFloat(), n.value);
        EXPECT_EQ(s.digits, 1);
        EXPECT_EQ(s.precision, 7);
        EXPECT_EQ(n.field->entry().length(), 9);
        EXPECT_EQ(s.colTxtBack, colors::kWhite);
        EXPECT_EQ(s.fontColor, colors::kBlack);
        // Tests the Tab bit alone, so a policy that accepts clicks or the wheel as well passes
        // too.
        EXPECT_EQ(n.field->focusPolicy() & Qt::TabFocus, Qt::TabFocus);
        expectCommonFrame(s.frame, n.field->objectName(), n.top, n.bottom);
    }

    const struct {
        TRotLabel* label;
        const char* caption;
    } labels[] = {
        {f.ui().RotLabel6, "Vitesse en tours / s"},
        {f.ui().RotLabel1, "Vitesse en km/h"},
        {f.ui().RotLabel5, "Avance ou retard de phase"},
    };
    for (const auto& l : labels) {
        SCOPED_TRACE(l.label->objectName().toStdString());
        EXPECT_EQ(l.label->caption(), QString::fromUtf8(l.caption));
        EXPECT_EQ(l.label->settings().color, colors::kRed);
        EXPECT_FALSE(l.label->autoFillBackground());
        expectCommonFrame(l.label->settings().frame, l.label->objectName());
    }
}

// The wheel diameter typed as an operator would, in the real window: a click on another
// field ('@') that is refused brings the focus back, and the next digit starts afresh.
TEST(Form1, WheelDiameterFieldCommitsWhatTheOperatorSees) {
    const test::TypedEntry rows[] = {
        {"2000@500\n", 500, "500.0", 1},
        {"30\x1b\n", 30, "30.0", 1},   // Escape beeps and cancels nothing
        {"10.04\n\n", 10, "10.0", 0},  // Enter on the untouched "10.0" commits 10.0
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.keys);
        // A new window for each row, so every entry starts from the layout's 10.0 and no focus or
        // half-typed text carries over.
        PanelOnPty panel;
        TForm1& f = *panel.form;
        f.show();
        // Keyboard focus needs an active window, and here no user clicks on it to make it so.
        QApplication::setActiveWindow(&f);
        ASSERT_TRUE(QTest::qWaitForWindowActive(&f));
        QSignalSpy beeps(f.ui().Diam_roue, &TNumEdit::beeped);
        f.ui().Diam_roue->setFocus();
        test::settle();
        test::pressKeys(r.keys, f.ui().Correcteur_P);
        EXPECT_EQ(f.ui().Diam_roue->valueFloat(), r.value);
        EXPECT_EQ(f.ui().Diam_roue->valueText(), r.shown);
        EXPECT_EQ(beeps.count(), r.beeps);
        // The focus must end on the diameter field even in the row that clicked on another one.
        EXPECT_EQ(QApplication::focusWidget(), f.ui().Diam_roue);
        // The field used as the other place to click must not have taken any of the keys.
        EXPECT_EQ(f.ui().Correcteur_P->valueFloat(), 0);
    }
}

// ---- Port menu -------------------------------------------------------------------------

TEST(Form1, PortMenuFollowsItsStateTable) {
    PanelOnPty panel;
    TForm1& f = *panel.form;
    // The steps run on one window and build on each other, so their order matters: COM2 is ignored
    // in the third step because the second opened COM1.
    struct Step {
        const char* what;
        QAction* item;
        bool com1Checked, com2Checked, open;
    };
    const Step steps[] = {
        {"COM2 missing: stays closed", f.ui().COM21, false, false, false},
        {"COM1 opens", f.ui().COM11, true, false, true},
        {"COM2 while COM1 open: nothing", f.ui().COM21, true, false, true},
        {"COM1 again closes", f.ui().COM11, false, false, false},
        {"COM1 reopens", f.ui().COM11, true, false, true},
    };
    for (const Step& s : steps) {
        s.item->trigger();
        EXPECT_EQ(f.ui().COM11->isChecked(), s.com1Checked) << s.what;
        EXPECT_EQ(f.ui().COM21->isChecked(), s.com2Checked) << s.what;
        EXPECT_EQ(f.ComPortT1().isOpen(), s.open) << s.what;
    }
    // The failed and the ignored COM2 choices leave no trace in the name of the port that is open
    // at the end.
    EXPECT_EQ(f.ComPortT1().comName(), "Com1");
    EXPECT_TRUE(panel.com1.readAll().empty()) << "opening and closing send nothing";
}

// A click that chooses a port from the menu ends there: the switch beneath the item never
// sees its press or its release, whatever the rhythm of the click.
TEST(Form1, ChoosingAPortWithTheMouseReachesNothingBeneathTheMenu) {
    PanelOnPty panel;
    TForm1& f = *panel.form;
    f.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&f));
    QMenuBar* bar = f.menuBar();
    QAction* portMenu = bar->actions().first();
    QMenu* menu = portMenu->menu();
    const QPoint title = bar->actionGeometry(portMenu).center();
    // Counts presses and releases of all the LED buttons together. It is not reset between
    // rhythms, so one stray event fails the remaining rhythms too.
    int buttonEvents = 0;
    for (TLedButton* b : f.findChildren<TLedButton*>())
        for (auto signal : {&TLedButton::wentDown, &TLedButton::wentUp})
            QObject::connect(b, signal, [&] { ++buttonEvents; });
    struct Rhythm {
        const char* what;
        int titleHeldMs, itemHeldMs;
        bool drag;  // pressed on the title, released on the item
    };
    const Rhythm rhythms[] = {
        {"quick clicks", 0, 0, false},
        {"unhurried clicks", 150, 150, false},
        {"a long press on the item", 0, 600, false},
        {"a drag from the title", 0, 0, true},
        {"a slow drag from the title", 300, 300, true},
    };
    // Every rhythm chooses COM1 once and so flips the port: open after the first, closed after the
    // second, and so on. That is why the check compares with the state before instead of a fixed
    // one.
    for (const Rhythm& r : rhythms) {
        SCOPED_TRACE(r.what);
        const bool wasOpen = f.ui().COM11->isChecked();
        QTest::mousePress(bar, Qt::LeftButton, {}, title);
        ASSERT_TRUE(panel.waitFor([&] { return menu->isVisible(); }));
        // Taken after the menu is up, since it is also mapped to the screen position to find out
        // what lies beneath.
        const QPoint item = menu->actionGeometry(f.ui().COM11).center();
        // What lies beneath the item, in the window: the switch, for this test to mean much.
        ASSERT_TRUE(qobject_cast<TLedButton*>(f.childAt(f.mapFromGlobal(menu->mapToGlobal(item)))));
        QTest::qWait(r.titleHeldMs);
        // With clicks, the release on the title leaves the menu open and a second press lands on
        // the item. With a drag, the button from the first press is still held and only the
        // pointer moves. The release on the item below makes the choice in both cases.
        if (!r.drag) {
            QTest::mouseRelease(bar, Qt::LeftButton, {}, title);
            QTest::mousePress(menu, Qt::LeftButton, {}, item);
        } else {
            QTest::mouseMove(menu, item);
        }
        QTest::qWait(r.itemHeldMs);
        QTest::mouseRelease(menu, Qt::LeftButton, {}, item);
        ASSERT_TRUE(panel.waitFor([&] { return !menu->isVisible(); }));
        QTest::qWait(100);  // a press gone astray would be handled by now
        EXPECT_NE(f.ui().COM11->isChecked(), wasOpen) << "the item was chosen";
        EXPECT_EQ(buttonEvents, 0);
        EXPECT_TRUE(panel.com1.readAll().empty()) << "nothing went on the line";
    }
}

TEST(Form1, DeviceHeldElsewhereStaysUncheckedUntilFreed) {
    PanelOnPty panel;
    TForm1& f = *panel.form;
    // A second port object on the same device. Its resolver returns the slave path whatever name
    // it is asked for.
    auto other = std::make_unique<PosixSerialPort>(
        [&](const std::string&) { return panel.com1.slavePath(); });
    ASSERT_EQ(other->OpenPort(), 0);
    f.ui().COM11->trigger();
    EXPECT_FALSE(f.ui().COM11->isChecked());
    EXPECT_FALSE(f.ComPortT1().isOpen());
    // Destroying the holder frees the device. Without this the second trigger would be refused
    // like the first.
    other.reset();
    f.ui().COM11->trigger();
    EXPECT_TRUE(f.ui().COM11->isChecked());
}

TEST(Form1, APortThatWillNotOpenTellsTheTerminalWhichDeviceAndWhy) {
    PanelOnPty panel;
    TForm1& f = *panel.form;
    PosixSerialPort holder([&](const std::string&) { return panel.com1.slavePath(); });
    ASSERT_EQ(holder.OpenPort(), 0);
    // The whole captured output is compared, so an additional line would fail as well as a wrong
    // one.
    EXPECT_EQ(stderrOf([&] { f.ui().COM11->trigger(); }),
              "ondalis: COM1 (" + panel.com1.slavePath() + "): in use by another program\n");
    EXPECT_EQ(stderrOf([&] { f.ui().COM21->trigger(); }),
              "ondalis: COM2 (/nonexistent/ondalis-com2): no such device\n");
    // The path is looked up at each attempt, so the change works on the window that already
    // exists. /dev/null is there but is no terminal, which gives the third reason for a refusal.
    panel.com2Path = "/dev/null";
    EXPECT_EQ(stderrOf([&] { f.ui().COM21->trigger(); }),
              "ondalis: COM2 (/dev/null): not a serial device\n");
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr) << "the window must stay silent";

    holder.ClosePort();
    EXPECT_EQ(stderrOf([&] { f.ui().COM11->trigger(); }), "") << "opening says nothing";
    ASSERT_TRUE(f.ui().COM11->isChecked());
    EXPECT_EQ(stderrOf([&] { f.ui().COM11->trigger(); }), "") << "closing says nothing";
}

TEST(Form1, ClosingThePortFromTheMenuRaisesTheSwitchAndKeepsTheRest) {
    PanelOnPty panel;
    TForm1& f = *panel.form;
    f.ui().COM11->trigger();
    QTest::mouseClick(f.ui().Com_ON_OFF, Qt::LeftButton);   // communication on
    QTest::mouseClick(f.ui().LedButton_T, Qt::LeftButton);  // voltage mode
    ASSERT_TRUE(f.ui().Com_ON_OFF->down() && f.ui().Com_ON_OFF->ledOn());
    // Three frames of five bytes. Reading them here empties the line, so whatever the last check
    // of the test finds must come from the closing.
    ASSERT_EQ(panel.com1.readN(15).size(), 15u);  // on, mode 'T', zero setpoint
    // None of these is the sync byte 0xAA, so no display changes; they only give the receive
    // window contents that can be recognised later.
    panel.com1.write({1, 2, 3, 4, 5});
    ASSERT_TRUE(panel.waitFor([&] { return f.receive().RxWindow() == Frame{1, 2, 3, 4, 5}; }));
    f.ui().COM11->trigger();
    EXPECT_FALSE(f.ui().COM11->isChecked());
    EXPECT_FALSE(f.ui().Com_ON_OFF->down());
    EXPECT_FALSE(f.ui().Com_ON_OFF->ledOn());
    // Closing the port leaves the mode and its button alone. Switching communication off with the
    // button is different: it sends a frame and resets them.
    EXPECT_TRUE(f.ui().LedButton_T->down());
    EXPECT_TRUE(f.ui().LedButton_T->ledOn());
    EXPECT_EQ(f.commands().ControlMode(), 'T');
    // Closing keeps the window's bytes; it is the next opening that clears them.
    EXPECT_EQ(f.receive().RxWindow(), (Frame{1, 2, 3, 4, 5}));
    EXPECT_TRUE(panel.com1.readAll().empty());
}

TEST(Form1, OpeningAPortForgetsBytesFromTheLastConnection) {
    PanelOnPty panel;
    TForm1& f = *panel.form;
    f.ui().COM11->trigger();
    panel.com1.write({0xAA, 0x49, 0x00, 0x04});  // a frame cut before its end
    // New bytes enter at index 4 and push the others towards 0, so the window now holds 0x00,
    // 0xAA, 0x49, 0x00, 0x04.
    ASSERT_TRUE(panel.waitFor([&] { return f.receive().RxWindow()[4] == 0x04; }));
    f.ui().COM11->trigger();  // closes
    f.ui().COM11->trigger();  // opens again
    ASSERT_TRUE(f.ui().COM11->isChecked());
    // If the four bytes survived, a 0xAA arriving first on the new connection would complete AA 49
    // 00 04 AA, and the panel would show a reading that was never sent whole.
    EXPECT_EQ(f.receive().RxWindow(), (Frame{}));
}

// ---- Telemetry on the line -------------------------------------------------------------

TEST(Form1, FramesOnTheLineReachTheirDisplays) {
    PanelOnPty panel;
    TForm1& f = *panel.form;
    f.ui().COM11->trigger();
    ASSERT_TRUE(f.ui().COM11->isChecked());
    panel.com1.write(test::kKnownTelemetry);
    panel.com1.write({0xAA, 0x43, 0x54, 0x20, 0xAA});  // not telemetry: ignored
    // With 0x43 at index 1 the last frame is fully in the window. Bytes are taken in order, so all
    // the telemetry before it has been handled.
    ASSERT_TRUE(panel.waitFor([&] { return f.receive().RxWindow()[1] == 0x43; }));
    test::expectKnownTelemetryShown(f);
    // The temperatures still show the texts the layout gave them, since none of these frames
    // changes them.
    EXPECT_EQ(f.ui().Temp_Mot->text(), QString::fromUtf8("40 °"));
    EXPECT_EQ(f.ui().Temp_Batt->text(), QString::fromUtf8("35°"));
}

// An operator copying a figure out of a memo keeps the selection while the reading holds.
TEST(Form1, AReadingThatRepeatsLeavesTheMemoAndItsSelectionAlone) {
    PanelOnPty panel;
    TForm1& f = *panel.form;
    f.ui().COM11->trigger();
    f.show();
    QApplication::setActiveWindow(&f);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&f));
    f.ui().Frequence->setFocus();
    const Bytes period100{0xAA, 0x50, 0x00, 0x64, 0xAA};
    panel.com1.write(period100);
    ASSERT_TRUE(panel.waitFor([&] { return f.ui().Frequence->text() == "130.2 Hz"; }));
    f.ui().Frequence->selectAll();
    // The window becomes 50 00 64 AA 01. Without this byte it would still equal the first frame,
    // and the wait for the second one would succeed before anything had arrived.
    panel.com1.write({0x01});  // out of the window goes the frame, to come again
    ASSERT_TRUE(panel.waitFor([&] { return f.receive().RxWindow()[4] == 0x01; }));
    panel.com1.write(period100);
    ASSERT_TRUE(panel.waitFor([&] {
        return f.receive().RxWindow() == Frame{0xAA, 0x50, 0x00, 0x64, 0xAA};
    }));
    // The frame was handled again but its text is the same. Writing it anew would have dropped the
    // selection.
    EXPECT_EQ(f.ui().Frequence->textCursor().selectedText(), "130.2 Hz");
    // Twice the period halves the frequency, from 130.2 to 65.1 Hz. The text differs now, so it is
    // written and the selection goes.
    panel.com1.write({0xAA, 0x50, 0x00, 0xC8, 0xAA});  // period 200
    ASSERT_TRUE(panel.waitFor([&] { return f.ui().Frequence->text() == "65.1 Hz"; }));
    EXPECT_FALSE(f.ui().Frequence->textCursor().hasSelection());
}

// Readings come tens of times a second: each replaces whatever the memo held, lines the
// operator typed included, and none leaves an undo step behind.
TEST(Form1, AReadingReplacesTheOperatorsLinesAndLeavesNothingToUndo) {
    PanelOnPty panel;
    TForm1& f = *panel.form;
    f.ui().COM11->trigger();
    f.show();
    QApplication::setActiveWindow(&f);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&f));
    f.ui().Frequence->setFocus();
    QTest::keyClicks(f.ui().Frequence, "abc");
    QTest::keyClick(f.ui().Frequence, Qt::Key_Return);
    QTest::keyClicks(f.ui().Frequence, "def");
    // The two lines and the undo step must exist first, otherwise the checks after the readings
    // would prove nothing.
    ASSERT_EQ(f.ui().Frequence->document()->blockCount(), 2);
    ASSERT_TRUE(f.ui().Frequence->document()->isUndoAvailable());
    const struct {
        Bytes frame;
        const char* shown;
    } readings[] = {{{0xAA, 0x50, 0x00, 0x64, 0xAA}, "130.2 Hz"},
                    {{0xAA, 0x50, 0x00, 0xC8, 0xAA}, "65.1 Hz"}};
    for (const auto& r : readings) {
        panel.com1.write(r.frame);
        ASSERT_TRUE(panel.waitFor([&] { return f.ui().Frequence->text() == r.shown; }))
            << f.ui().Frequence->text().toStdString();
        // A single block shows that the reading replaced both typed lines instead of just the one
        // with the cursor.
        EXPECT_EQ(f.ui().Frequence->document()->blockCount(), 1) << r.shown;
        EXPECT_FALSE(f.ui().Frequence->document()->isUndoAvailable()) << r.shown;
    }
}

// As the operator has the panel: the window active and the focus where Qt puts it, in
// Offset_angle. Its readings keep coming without being written into its document one by one,
// and what the operator does there acts on the reading shown: Ctrl+A and Ctrl+C copy it.
TEST(Form1, WithThePanelActiveTheFocusedFieldCopiesTheReadingItShows) {
    PanelOnPty panel;
    TForm1& f = *panel.form;
    f.ui().COM11->trigger();
    f.show();
    QApplication::setActiveWindow(&f);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&f));
    TMemo* field = f.ui().Offset_angle;
    // No setFocus() here: the test relies on the place Qt chooses itself, and stops if that is no
    // longer this field.
    ASSERT_EQ(QApplication::focusWidget(), field);
    // The two middle bytes are a signed 16-bit number, high byte first: FF 92 is -110, 3A 98 is
    // 15000 and C5 68 is -15000.
    const struct {
        Bytes frame;
        const char* shown;
    } readings[] = {{{0xAA, 0x42, 0xFF, 0x92, 0xAA}, "-0.1\u00B0"},
                    {{0xAA, 0x42, 0x3A, 0x98, 0xAA}, "6.9\u00B0"},
                    {{0xAA, 0x42, 0xC5, 0x68, 0xAA}, "-6.9\u00B0"}};
    for (const auto& r : readings) {
        panel.com1.write(r.frame);
        ASSERT_TRUE(panel.waitFor([&] { return field->text() == QString::fromUtf8(r.shown); }))
            << field->text().toStdString();
    }
    // The field shows the newest reading while its document still lags. The copy below works only
    // if the keys first bring the document up to date.
    EXPECT_TRUE(field->documentBehind());
    // Puts a known text on the clipboard, so that a copy that does nothing cannot pass on what was
    // there before.
    QGuiApplication::clipboard()->setText(QStringLiteral("-"));
    QTest::keyClick(field, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(field, Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QString::fromUtf8("-6.9\u00B0"));
}

TEST(Form1, GaugeShowsTheBacklogWhileItIsWorkedOff) {
    PanelOnPty panel;
    TForm1& f = *panel.form;
    f.ui().COM11->trigger();
    double highest = 0;
    // Zeros contain no sync byte and so form no frame; they do nothing but fill the queue.
    panel.com1.write(Bytes(300, 0x00));
    ASSERT_TRUE(panel.waitFor([&] {
        // The maximum is gathered inside the wait, since the gauge may already have dropped again
        // by the time the wait returns.
        highest = std::max(highest, f.ui().Buf_RXD_gauge->value());
        return highest > 0;
    }));
    // At one byte per tick and an interval of 2 ms, 300 bytes need at least 600 ms, hence the
    // longer limit.
    ASSERT_TRUE(panel.waitFor(
        [&] { return f.ComPortT1().RxQueueCount() == 0 && f.ui().Buf_RXD_gauge->value() == 0; },
        10000));
    // The gauge shows what is still waiting and not the amount that was sent.
    EXPECT_LT(highest, 300);
}

TEST(Form1, WheelDiameterIsReadForEachPeriod) {
    PanelOnPty panel;
    TForm1& f = *panel.form;
    f.ui().COM11->trigger();
    panel.com1.write({0xAA, 0x50, 0x00, 0x64, 0xAA});
    ASSERT_TRUE(panel.waitFor([&] { return f.ui().Vitesse->value() != 0; }));
    // The diameter field still holds the layout's 10.0 at this point.
    const double at10cm = f.ui().Vitesse->value();
    // Typing a new diameter changes the speed only with the next period frame.
    f.show();
    QApplication::setActiveWindow(&f);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&f));
    f.ui().Diam_roue->setFocus();
    QTest::keyClicks(f.ui().Diam_roue, "20");
    // Return commits the entry; the digits alone are not yet the field's value.
    QTest::keyClick(f.ui().Diam_roue, Qt::Key_Return);
    ASSERT_DOUBLE_EQ(f.ui().Diam_roue->valueFloat(), 20);
    // The speed is not recomputed by the entry, so the dial keeps the value from the last period
    // frame.
    EXPECT_DOUBLE_EQ(f.ui().Vitesse->value(), at10cm);
    panel.com1.write({0xAA, 0x50, 0x00, 0x64, 0xAA});
    ASSERT_TRUE(panel.waitFor([&] { return f.ui().Vitesse->value() != at10cm; }));
    // The same period with a diameter of 20 instead of 10 gives twice the speed. The tolerance
    // covers rounding only.
    EXPECT_NEAR(f.ui().Vitesse->value(), 2 * at10cm, 1e-9);
}

// ---- Tick source -----------------------------------------------------------------------

TEST(Form1, TickSourceSleepsWhileNoPortIsOpen) {
    PanelOnPty panel;
    TForm1& f = *panel.form;
    // Each step acts on the state the one before it left, so they cannot be reordered: the same
    // menu action opens the port in one step and closes it in the next.
    const struct {
        const char* what;
        std::function<void()> act;
        bool sleeping;
    } steps[] = {
        {"at start", [] {}, true},
        {"COM2 fails to open", [&] { f.ui().COM21->trigger(); }, true},
        {"COM1 opens", [&] { f.ui().COM11->trigger(); }, false},
        {"COM1 closes", [&] { f.ui().COM11->trigger(); }, true},
        {"COM1 opens again", [&] { f.ui().COM11->trigger(); }, false},
        {"the device goes away",
         [&] {
             panel.com1.closeMaster();
             // ASSERT_TRUE returns from this lambda and not from the test. The checks in the loop
             // still run after a timeout here.
             ASSERT_TRUE(panel.waitFor([&] { return !f.ui().COM11->isChecked(); }));
         },
         true},
    };
    for (const auto& s : steps) {
        s.act();
        // Sleeping is a separate state: enabled() stays true through all the steps, so it cannot
        // be used to tell whether ticks are running.
        EXPECT_TRUE(f.ui().DXTimer1->enabled()) << s.what;
        EXPECT_EQ(f.ui().DXTimer1->sleeping(), s.sleeping) << s.what;
    }
}

TEST(Form1, AfterAnOpenTicksTakeOneByteEachFromTheFirstTickOn) {
    PanelOnPty panel;
    TForm1& f = *panel.form;
    QTest::qWait(30);  // the tick source has been asleep meanwhile
    std::vector<std::uint8_t> newest;
    // Index 4 is the newest byte, so the log gets the one byte that each tick brought in.
    test::TickLog log(*f.ui().DXTimer1, [&] { newest.push_back(f.receive().RxWindow()[4]); });
    // Taken before the trigger, so the pace is measured from the opening and a late first tick
    // counts against it.
    const qint64 openedAt = nowMs();
    f.ui().COM11->trigger();
    Bytes burst;
    // The values 1 to 40 are all different and none is 0. A tick that took nothing would repeat a
    // value or record 0, and one that took two would leave a gap.
    for (std::uint8_t b = 1; b <= 40; ++b) burst.push_back(b);
    panel.com1.write(burst);
    // Only once the burst waits on the line may the ticks run: an earlier tick would wait out
    // its read for the first byte, or take none.
    ASSERT_TRUE(panel.com1.waitQueued(int(burst.size())));
    ASSERT_TRUE(panel.waitFor([&] { return newest.size() >= burst.size(); }));
    // Ticks go on after the burst until the wait notices, so entries past the fortieth are cut off
    // before the comparison.
    newest.resize(burst.size());
    EXPECT_EQ(newest, burst);
    // The 2 is the timer's interval, the value checked in the first test.
    log.expectPaceFrom(openedAt, 2);
}

// The tick source knows no window; the window tells it when a modal box is up. A box that no
// tick opened (here, one the operator could open) holds the receive cycle too, with bytes
// waiting on the line, for every beat it stays open.
TEST(Form1, NoTickRunsWhileAModalBoxIsOpenOverTheWindow) {
    PanelOnPty panel;
    TForm1& f = *panel.form;
    f.ui().COM11->trigger();
    ASSERT_TRUE(f.ui().COM11->isChecked());
    int ticks = 0;
    QObject::connect(f.ui().DXTimer1, &TDXTimer::OnTimer, [&] { ++ticks; });
    // The beat's descriptor: each activation is one beat.
    auto* beat = panel.clock.findChild<QSocketNotifier*>();
    ASSERT_NE(beat, nullptr);
    int beats = 0;
    QObject::connect(beat, &QSocketNotifier::activated, [&] { ++beats; });
    // Stays -1 if the box was never examined, so the 0 expected below can come only from a real
    // measurement.
    int ticksWhileOpen = -1;
    bool beatsRang = false, closed = false;
    // exec() blocks, so it is started from a timer and runs its own event loop inside the waitFor
    // below. The locals captured by reference stay valid because that wait lasts until the box is
    // closed.
    QTimer::singleShot(0, [&] {
        QDialog box(&f);
        box.setModal(true);
        // This one fires once exec() is processing events, so the counting starts with the box
        // already open.
        QTimer::singleShot(0, [&] {
            const int ticksBefore = ticks, beatsBefore = beats;
            // Gives a tick something to read, so that no tick can be explained by an idle line.
            panel.com1.write({0xAA, 0x49, 0x00, 0x04, 0xAA});
            // Three beats prove that the clock kept ringing. Without them, zero ticks could just
            // mean that no time had passed.
            beatsRang = QTest::qWaitFor([&] { return beats >= beatsBefore + 3; }, 10000);
            ticksWhileOpen = ticks - ticksBefore;
            box.accept();
        });
        box.exec();
        closed = true;
    });
    ASSERT_TRUE(panel.waitFor([&] { return closed; }));
    EXPECT_TRUE(beatsRang);
    EXPECT_EQ(ticksWhileOpen, 0);
    // The bytes waited in the line's queue: once the box is closed the frame comes in.
    EXPECT_TRUE(panel.waitFor([&] { return f.ui().Indice_mod->text() == "0.3%"; }));
}

// ---- Errors ----------------------------------------------------------------------------

TEST(Form1, FullStopIsAddedOnlyAfterCharactersThatSortAfterIt) {
    // The last character decides. '2' (0x32) and '?' (0x3F) come after '.' (0x2E) and get a full
    // stop; '!' (0x21), ')' (0x29) and '.' itself do not. An empty message has no last character
    // and stays empty.
    const struct {
        const char* message;
        const char* shown;
    } rows[] = {
        {"Division par zéro en virgule flottante", "Division par zéro en virgule flottante."},
        {"Erreur 42", "Erreur 42."},
        {"Fin.", "Fin."},
        {"Quoi ?", "Quoi ?."},  // '?' sorts after '.'
        {"Attention !", "Attention !"},
        {"(note)", "(note)"},
        {"", ""}};
    for (const auto& r : rows)
        EXPECT_EQ(withFullStop(QString::fromUtf8(r.message)), QString::fromUtf8(r.shown));
}

TEST(Form1, ZeroPeriodShowsTheErrorBoxAndTheCycleCarriesOnAfterIt) {
    setUpApplication(*qApp);
    PanelOnPty panel;
    TForm1& f = *panel.form;
    f.ui().COM11->trigger();
    panel.com1.write({0xAA, 0x50, 0x00, 0x64, 0xAA});
    ASSERT_TRUE(panel.waitFor([&] { return f.ui().Vitesse->value() != 0; }));
    // A good period is shown first, so that the three readings have values other than their
    // starting ones to keep through the failure.
    const double speed = f.ui().Vitesse->value();
    const QString frequency = f.ui().Frequence->text();
    const double revs = f.ui().Tours_par_S->value();

    QString title, text;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    Frame windowWhileOpen{}, windowLater{};
    bool seen = false;
    // The box is modal: look at it from a timer, check that no tick runs meanwhile, close it.
    QTimer poll;
    // The box runs its own event loop, and this timer goes on firing in it. That is how the test
    // reaches the box while the tick that opened it has not yet returned.
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        // After the first look later polls do nothing, so the captured values are all from the
        // same moment.
        if (!box || seen) return;
        seen = true;
        title = box->windowTitle();
        text = box->text();
        icon = box->icon();
        windowWhileOpen = f.receive().RxWindow();
        // Events are processed during this wait. At an interval of 2 ms some 50 ticks would fit
        // into it if the box did not hold them back.
        QTest::qWait(100);
        windowLater = f.receive().RxWindow();
        box->accept();
    });
    poll.start(5);
    // Both frames go out in one write, so the second is already waiting while the box is open. Its
    // reading appears only if the cycle goes on afterwards.
    panel.com1.write({0xAA, 0x50, 0x00, 0x00, 0xAA, 0xAA, 0x49, 0x00, 0x04, 0xAA});
    ASSERT_TRUE(panel.waitFor([&] { return f.ui().Indice_mod->text() == "0.3%"; }));
    ASSERT_TRUE(seen);
    EXPECT_EQ(title, "Ondalis");
    EXPECT_EQ(text, QString::fromUtf8("Division par zéro en virgule flottante."));
    EXPECT_EQ(icon, QMessageBox::Critical);
    // The window stopped exactly at the end of the frame with period 0. One more tick would have
    // made it 50 00 00 AA AA.
    EXPECT_EQ(windowWhileOpen, (Frame{0xAA, 0x50, 0x00, 0x00, 0xAA}));
    EXPECT_EQ(windowLater, windowWhileOpen) << "a tick ran while the box was open";
    // The failed period must leave all three displays at the last good reading, with none of them
    // updated halfway.
    EXPECT_EQ(f.ui().Vitesse->value(), speed);
    EXPECT_EQ(f.ui().Frequence->text(), frequency);
    EXPECT_EQ(f.ui().Tours_par_S->value(), revs);
}

// ---- Application -----------------------------------------------------------------------

TEST(Form1, ApplicationCarriesTheDesktopEntryNameAndTheIconInEverySize) {
    // Called here as well as in the error box test, so neither depends on the other having run
    // first.
    setUpApplication(*qApp);
    EXPECT_EQ(QGuiApplication::desktopFileName(), "ondalis");
    const QIcon icon = QApplication::windowIcon();
    const QList<QSize> sizes = {{16, 16}, {32, 32}, {48, 48}, {64, 64}, {128, 128}, {256, 256}};
    // Only the files that made it into the resources are listed.
    EXPECT_EQ(icon.availableSizes(), sizes);
}

// ---- Lifecycle -------------------------------------------------------------------------

TEST(Form1, ALostDeviceIsClosedAsTheMenuWould) {
    auto panel = std::make_unique<PanelOnPty>();
    TForm1& f = *panel->form;
    f.ui().COM11->trigger();
    // Sets the switch by hand instead of clicking it; what counts here is that the loss of the
    // device raises it and turns its LED off.
    f.ui().Com_ON_OFF->setDown(true);
    f.ui().Com_ON_OFF->setLedOn(true);
    panel->com1.closeMaster();
    // No menu action or click closes the port here. The panel has to notice the loss by itself
    // while events are processed.
    ASSERT_TRUE(panel->waitFor([&] { return !f.ui().COM11->isChecked(); }));
    EXPECT_FALSE(f.ComPortT1().isOpen());
    EXPECT_FALSE(f.ui().Com_ON_OFF->down());
    EXPECT_FALSE(f.ui().Com_ON_OFF->ledOn());
}

TEST(Form1, ALostDeviceIsClosedOnTheNextTickNotPolledAgainAndReopensOnceBack) {
    PanelOnPty panel;
    TForm1& f = *panel.form;
    ModalBoxCounter boxes;
    int ticks = 0;
    QObject::connect(f.ui().DXTimer1, &TDXTimer::OnTimer, [&] { ++ticks; });
    f.ui().COM11->trigger();
    QTest::mouseClick(f.ui().Com_ON_OFF, Qt::LeftButton);  // communication on
    ASSERT_TRUE(f.ui().Com_ON_OFF->ledOn());
    ASSERT_EQ(panel.com1.readN(5).size(), 5u);
    // Accepted and refused bytes together are all the bytes handed to the port, so an off frame
    // attempted on the dead device would show up as well.
    const std::size_t written = panel.port->accepted.size() + panel.port->refused.size();

    panel.com1.closeMaster();  // the adapter is pulled
    ASSERT_TRUE(panel.waitFor([&] { return !f.ui().COM11->isChecked(); }));
    EXPECT_FALSE(f.ComPortT1().isOpen());
    EXPECT_FALSE(f.ui().Com_ON_OFF->down());
    EXPECT_FALSE(f.ui().Com_ON_OFF->ledOn());
    // With no port open the tick source sleeps; nothing touches the device again.
    EXPECT_TRUE(f.ui().DXTimer1->sleeping());
    const int readsAtClose = panel.port->reads;
    const int ticksAtClose = ticks;
    // The condition never holds, so this simply processes events for 200 ms, room for about 100
    // ticks if the timer were awake.
    panel.waitFor([] { return false; }, 200);
    EXPECT_EQ(ticks, ticksAtClose);
    EXPECT_EQ(panel.port->reads, readsAtClose);
    // Covers the whole time since the loss, including the moment of closing, which the comparison
    // of reads above does not.
    EXPECT_EQ(panel.port->callsWhileLost, 0) << "a lost device was read or written again";
    EXPECT_EQ(panel.port->accepted.size() + panel.port->refused.size(), written)
        << "closing sent something";
    EXPECT_EQ(boxes.seen, 0);

    // The path still leads to the old terminal, so the attempt fails, and it must do so without a
    // message box.
    f.ui().COM11->trigger();  // still gone
    EXPECT_FALSE(f.ui().COM11->isChecked());

    test::Pty back;  // the adapter is plugged in again
    // The new terminal may have another path, so the one COM1 resolves to is changed before the
    // next attempt.
    panel.com1Path = back.slavePath();
    f.ui().COM11->trigger();
    ASSERT_TRUE(f.ui().COM11->isChecked());
    // A full frame that reaches its display shows that the reopened port receives again, beyond
    // the menu item being checked.
    back.write({0xAA, 0x49, 0x00, 0x04, 0xAA});
    EXPECT_TRUE(panel.waitFor([&] { return f.ui().Indice_mod->text() == "0.3%"; }));
    EXPECT_EQ(boxes.seen, 0);
}

TEST(Form1, ClosingTheWindowClosesThePortAndSendsNothing) {
    PanelOnPty panel;
    panel.form->ui().COM11->trigger();
    panel.form->ui().Com_ON_OFF->setDown(true);
    panel.form->ui().Com_ON_OFF->setLedOn(true);
    // Destroys the window but not the pseudo-terminal, so the master side can still be read for
    // anything sent on the way out.
    panel.form.reset();
    EXPECT_TRUE(panel.com1.readAll().empty());
    PosixSerialPort again([&](const std::string&) { return panel.com1.slavePath(); });
    // A device still held by the window would be refused here, as in the test with a device held
    // elsewhere.
    EXPECT_EQ(again.OpenPort(), 0) << "the device is free again";
}

}  // namespace
}  // namespace ondalis
