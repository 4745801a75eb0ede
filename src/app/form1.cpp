#include "app/form1.h"

#include <QAction>
#include <QApplication>
#include <cctype>
#include <exception>
#include <tuple>
#include <utility>

#include "app/error_box.h"
#include "app/problem_report.h"
#include "timing/dx_timer.h"
#include "widgets/t_gauge_gp.h"
#include "widgets/t_led_button.h"
#include "widgets/t_memo.h"
#include "widgets/t_meter_270.h"
#include "widgets/t_meter_panel_v.h"
#include "widgets/t_num_edit.h"
#include "widgets/t_poti_slide.h"
#include "widgets/t_slider.h"

namespace ondalis {

TForm1::TForm1(std::unique_ptr<SerialPort> port, DisplayClock& clock, QWidget* parent)
    : QMainWindow(parent), port_(std::move(port)), commands_(*port_, &tap_) {
    ui_.setupUi(this, clock);
    // The tick source knows no window: it holds its ticks while any modal box is up.
    ui_.DXTimer1->setModalOpen([] { return QApplication::activeModalWidget() != nullptr; });
    asked_ = geometry();  // before the first show there is no frame: this is the outer place
    wireEvents();
    FormCreate(this);
    ui_.DXTimer1->setEnabled(true);
    sleepTickSourceWhileClosed();
}

TForm1::~TForm1() {
    if (!port_->isOpen()) return;
    // No box on the way out: a line that takes no frame now is closed all the same.
    try {
        if (raiseOnClose_ && commands_.switchIsOn()) Com_ON_OFFUp();
    } catch (const std::exception&) {
    }
    closePort(CloseReason::PanelClosing);
}

// The layout gives the window's outer place and size; a window manager adds its frame around
// the client area, often only after the window has shown, so the frame is taken back on the
// first show, move or resize that finds it known, and only once.
void TForm1::showEvent(QShowEvent* event) {
    QMainWindow::showEvent(event);
    if (placing_ == Placing::NotShown) placing_ = Placing::WaitingForFrame;
    placeInFrame();
}
void TForm1::moveEvent(QMoveEvent* event) {
    QMainWindow::moveEvent(event);
    placeInFrame();
}
void TForm1::resizeEvent(QResizeEvent* event) {
    QMainWindow::resizeEvent(event);
    placeInFrame();
}

void TForm1::placeInFrame() {
    if (placing_ != Placing::WaitingForFrame || frameGeometry() == geometry()) return;
    placing_ = Placing::Done;
    resize(asked_.size() - (frameGeometry().size() - geometry().size()));
    move(asked_.topLeft());
}

// Every handler runs through here: an error that escapes it is shown once, in the error
// box, and the panel carries on with whatever the handler had changed so far.
template <typename Handler>
void TForm1::runHandler(Handler handler) {
    try {
        handler();
    } catch (const std::exception& e) {
        showErrorBox(this, QString::fromUtf8(e.what()));
    }
}

void TForm1::wireEvents() {
    using Handler = void (TForm1::*)();
    // `control`: how the operator knows it, for whoever listens to their gestures.
    auto wire = [this](auto* control, auto signal, Handler handler, const char* name) {
        connect(control, signal, this, [this, handler, name] {
            if (name && !outside_ && operatorGesture_) operatorGesture_(name);
            runHandler([&] { (this->*handler)(); });
        });
    };
    // A menu item's check mark records an open port, so it changes only when the handler
    // says so: undo the toggle Qt makes on its own before the handler looks at it.
    for (QAction* item : {ui_.COM11, ui_.COM21})
        connect(
            item, &QAction::triggered, item, [item](bool checked) { item->setChecked(!checked); },
            Qt::DirectConnection);
    wire(ui_.COM11, &QAction::triggered, &TForm1::COM11Click, "the port menu's COM1");
    wire(ui_.COM21, &QAction::triggered, &TForm1::COM21Click, "the port menu's COM2");
    wire(ui_.Consigne_T, &TPotiSlide::moved, &TForm1::Consigne_TChanging, "the voltage slide");
    wire(ui_.Avance_Phase, &TSlider::moveFinished, &TForm1::Avance_PhaseChanged,
         "the phase advance slider");
    // The LED buttons are not grouped: each press and release reaches its own handler alone.
    using Event = void (TLedButton::*)();
    constexpr const char* voltage = "the voltage button";
    constexpr const char* speed = "the speed button";
    constexpr const char* torque = "the torque button";
    constexpr const char* onOff = "the communication switch";
    const std::tuple<TLedButton*, Event, Handler, const char*> buttons[] = {
        {ui_.LedButton_T, &TLedButton::wentDown, &TForm1::LedButton_TDown, voltage},
        {ui_.LedButton_T, &TLedButton::wentUp, &TForm1::LedButton_TUp, voltage},
        {ui_.LedButton_V, &TLedButton::clicked, &TForm1::LedButton_VClick, speed},
        {ui_.LedButton_V, &TLedButton::wentUp, &TForm1::LedButton_VUp, speed},
        {ui_.LedButton_C, &TLedButton::clicked, &TForm1::LedButton_CClick, torque},
        {ui_.LedButton_C, &TLedButton::wentUp, &TForm1::LedButton_CUp, torque},
        {ui_.Com_ON_OFF, &TLedButton::wentDown, &TForm1::Com_ON_OFFDown, onOff},
        {ui_.Com_ON_OFF, &TLedButton::wentUp, &TForm1::Com_ON_OFFUp, onOff},
    };
    for (const auto& [button, event, handler, name] : buttons) wire(button, event, handler, name);
    wire(ui_.DXTimer1, &TDXTimer::OnTimer, &TForm1::DXTimer1Timer, nullptr);
}

void TForm1::FormCreate(QObject*) {
    receive_.clear();
}

// ---- Port menu -------------------------------------------------------------------------

void TForm1::COM11Click() {
    portMenuClick(ui_.COM11, ui_.COM21, "Com1");
}
void TForm1::COM21Click() {
    portMenuClick(ui_.COM21, ui_.COM11, "Com2");
}

void TForm1::portMenuClick(QAction* own, QAction* other, const char* comName) {
    if (other->isChecked()) return;  // the port is open on the other device
    if (own->isChecked()) return closePortAsMenuDoes(own);
    port_->setComName(comName);
    if (port_->OpenPort() != 0) {
        // The window stays silent; the operator learns why, and where the device's name came
        // from, on the terminal or from the desktop.
        std::string where = port_->devicePath();
        if (const std::string source = port_->deviceSource(); !source.empty())
            where += (where.empty() ? "from " : ", from ") + source;
        tellOperator(own->text().toLocal8Bit().toStdString() + " (" + where +
                     "): " + port_->lastOpenError());
        return;
    }
    own->setChecked(true);
    tap_.tell([&](LineListener& l) { l.portOpened(menuName(), port_->devicePath()); });
    // Bytes left from an earlier connection must not join new ones into a bogus frame.
    receive_.clear();
    sleepTickSourceWhileClosed();
}

// As the menu names it: "Com1" → COM1.
std::string TForm1::menuName() const {
    std::string name = port_->comName();
    for (char& c : name) c = char(std::toupper(static_cast<unsigned char>(c)));
    return name;
}

// The bytes no frame took are told of before the close, to which they belong.
void TForm1::closePort(CloseReason why) {
    receive_.lineClosed();
    port_->ClosePort();
    tap_.tell([&](LineListener& l) { l.portClosed(menuName(), why); });
}

void TForm1::closePortAsMenuDoes(QAction* item) {
    const bool lost = port_->isLost();
    if (raiseOnClose_ && !lost) raiseSwitch();
    closePort(lost ? CloseReason::DeviceLost : CloseReason::Menu);
    sleepTickSourceWhileClosed();
    item->setChecked(false);
    commands_.portClosed();
    showCommands();
}

// ---- Receive cycle ---------------------------------------------------------------------

// A tick on a closed port ends at once having done nothing, so while no port is open the
// tick source need not wake the thread at all.
void TForm1::sleepTickSourceWhileClosed() {
    ui_.DXTimer1->setSleeping(!port_->isOpen());
}

void TForm1::DXTimer1Timer() {
    // A device that went away is closed as the menu would close it, without a frame.
    if (port_->isLost()) {
        for (QAction* item : {ui_.COM11, ui_.COM21})
            if (item->isChecked()) closePortAsMenuDoes(item);
        return;
    }
    // Nothing waiting: the tick source may sleep until the line brings a byte (or hangs up).
    if (!receive_.tick(*port_, *this)) ui_.DXTimer1->foundNothing(port_->readableFd());
}

void TForm1::setPhaseIncrementText(const std::string& t) {
    ui_.Inc_Phase->showLine(QString::fromStdString(t));
}
void TForm1::setPhaseOffsetText(const std::string& t) {
    ui_.Offset_angle->showLine(QString::fromStdString(t));
}
void TForm1::setModulationIndexText(const std::string& t) {
    ui_.Indice_mod->showLine(QString::fromStdString(t));
}
void TForm1::setFrequencyText(const std::string& t) {
    ui_.Frequence->showLine(QString::fromStdString(t));
}
void TForm1::setBatteryCurrent(double amperes) {
    ui_.Batt_I->setValue(amperes);
}
void TForm1::setBatteryVoltage(double volts) {
    ui_.Batt_V->setValue(volts);
}
void TForm1::setVehicleSpeed(double kmh) {
    ui_.Vitesse->setValue(kmh);
}
void TForm1::setShaftSpeed(double revPerSecond) {
    ui_.Tours_par_S->setValue(revPerSecond);
}
void TForm1::setQueueLevel(double bytes) {
    ui_.Buf_RXD_gauge->setValue(bytes);
}
double TForm1::wheelDiameter() const {
    return ui_.Diam_roue->valueFloat();
}

// ---- Command side ----------------------------------------------------------------------

// Each handler hands its gesture to the command side, then shows what it says. The pack has
// already toggled the pressed button; the others are only ever raised, never pressed.
void TForm1::showCommands() {
    const std::pair<TLedButton*, Mode> modeButtons[] = {{ui_.LedButton_T, Mode::Voltage},
                                                        {ui_.LedButton_V, Mode::Speed},
                                                        {ui_.LedButton_C, Mode::Torque}};
    for (const auto& [button, mode] : modeButtons) {
        if (commands_.raised(mode)) button->setDown(false);
        button->setLedOn(commands_.ledOn(mode));
    }
    ui_.Com_ON_OFF->setDown(commands_.switchIsOn());
    ui_.Com_ON_OFF->setLedOn(commands_.switchIsOn());
    switch (commands_.slides()) {
        case Slides::AllAtZero:
            ui_.Consigne_V->setValue(0);
            ui_.Consigne_C->setValue(0);
            [[fallthrough]];
        case Slides::VoltageAtZero:
            ui_.Consigne_T->setValue(0);
            break;
        case Slides::AsTheyWere:
            break;
    }
}

void TForm1::command(void (CommandPanel::*gesture)(Mode), Mode mode) {
    (commands_.*gesture)(mode);
    showCommands();
}

void TForm1::Consigne_TChanging() {
    commands_.setVoltage(ui_.Consigne_T->value(), ui_.Consigne_T->settings().valueEnd);
}

void TForm1::Avance_PhaseChanged() {
    commands_.setPhaseAdvance(ui_.Avance_Phase->value());
}

// A port counts as open while its menu item is checked.
void TForm1::Com_ON_OFFDown() {
    commands_.switchOn(ui_.COM11->isChecked() || ui_.COM21->isChecked());
    showCommands();
}

void TForm1::Com_ON_OFFUp() {
    commands_.switchOff();
    showCommands();
}

void TForm1::raiseSwitch() {
    if (commands_.switchIsOn()) runHandler([this] { Com_ON_OFFUp(); });
}

}  // namespace ondalis
