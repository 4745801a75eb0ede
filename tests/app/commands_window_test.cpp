#include <fcntl.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <QAction>
#include <QElapsedTimer>
#include <functional>
#include <ranges>

#include "app/window_fixture.h"
#include "commands/command_frames.h"
#include "widgets/control_gestures.h"
#include "widgets/t_led_button.h"
#include "widgets/t_memo.h"
#include "widgets/t_poti_slide.h"
#include "widgets/t_slider.h"

namespace ondalis {
namespace {

using Bytes = std::vector<std::uint8_t>;
using test::PanelOnPty;

using namespace test;  // the frames by name and their worked values

QPoint centre(QWidget* w) {
    return w->rect().center();
}

void click(QWidget* w, Qt::MouseButton button = Qt::LeftButton) {
    test::pressAt(*w, centre(w), button);
    test::releaseAt(*w, centre(w), button);
}

void pressSlideAt(TPotiSlide* s, int y) {
    test::pressAt(*s, {s->width() / 2, y});
    test::releaseAt(*s, {s->width() / 2, y});
}

// A window with COM1 open on a pseudo-terminal, the master side read by the test.
struct OpenPanel : PanelOnPty {
    OpenPanel() {
        form->ui().COM11->trigger();
        EXPECT_TRUE(form->ui().COM11->isChecked());
    }
    // What went out since the last look: every byte the port took, waited for however long
    // the pseudo-terminal takes to pass it on, then anything more within 150 ms (there should
    // be none).
    Bytes sent() {
        const std::size_t took = port->accepted.size();
        Bytes out = com1.readN(took > seen ? took - seen : 0);
        const Bytes more = com1.readAll(std::chrono::milliseconds(150));
        out.insert(out.end(), more.begin(), more.end());
        seen += out.size();
        return out;
    }
    std::size_t seen = 0;
};

struct ModeRow {
    const char* gestures;  // T/V/C: a left click on that mode button; v: right click on V
    Bytes frames;
    std::uint8_t controlMode;
    bool ledT, ledV, ledC;
    bool downT, downV, downC;
};

TEST(ModeButtons, EachGestureSendsExactlyItsFrames) {
    const ModeRow rows[] = {
        {"T", frames({kModeT, kZeroSetpoint}), 'T', 1, 0, 0, 1, 0, 0},
        {"TT", frames({kModeT, kZeroSetpoint, kModeP}), 'P', 0, 0, 0, 0, 0, 0},
        {"V", frames({kModeV}), 'V', 0, 1, 0, 0, 1, 0},
        {"VV", frames({kModeV, kModeP, kModeV}), 'V', 0, 1, 0, 0, 0, 0},
        {"VVV", frames({kModeV, kModeP, kModeV, kModeV}), 'V', 0, 1, 0, 0, 1, 0},
        {"C", frames({kModeC}), 'C', 0, 0, 1, 0, 0, 1},
        {"CC", frames({kModeC, kModeP, kModeC}), 'C', 0, 0, 1, 0, 0, 0},
        {"TC", frames({kModeT, kZeroSetpoint, kModeC}), 'C', 0, 0, 1, 0, 0, 1},
        {"TV", frames({kModeT, kZeroSetpoint, kModeV}), 'V', 0, 1, 0, 0, 1, 0},
        {"VT", frames({kModeV, kModeT, kZeroSetpoint}), 'T', 1, 0, 0, 1, 0, 0},
        {"VC", frames({kModeV, kModeC}), 'C', 0, 0, 1, 0, 0, 1},
        {"CV", frames({kModeC, kModeV}), 'V', 0, 1, 0, 0, 1, 0},
        {"v", frames({kModeV}), 'V', 0, 1, 0, 0, 1, 0},  // right button as the left
        {"vv", frames({kModeV, kModeP, kModeV}), 'V', 0, 1, 0, 0, 0, 0},
    };
    for (const ModeRow& r : rows) {
        OpenPanel panel;
        TForm1& f = *panel.form;
        for (const char* g = r.gestures; *g; ++g) {
            switch (*g) {
                case 'T':
                    click(f.ui().LedButton_T);
                    break;
                case 'V':
                    click(f.ui().LedButton_V);
                    break;
                case 'C':
                    click(f.ui().LedButton_C);
                    break;
                case 'v':
                    click(f.ui().LedButton_V, Qt::RightButton);
                    break;
            }
        }
        EXPECT_EQ(panel.sent(), r.frames) << r.gestures;
        EXPECT_EQ(f.commands().ControlMode(), r.controlMode) << r.gestures;
        EXPECT_EQ(f.ui().LedButton_T->ledOn(), r.ledT) << r.gestures;
        EXPECT_EQ(f.ui().LedButton_V->ledOn(), r.ledV) << r.gestures;
        EXPECT_EQ(f.ui().LedButton_C->ledOn(), r.ledC) << r.gestures;
        EXPECT_EQ(f.ui().LedButton_T->down(), r.downT) << r.gestures;
        EXPECT_EQ(f.ui().LedButton_V->down(), r.downV) << r.gestures;
        EXPECT_EQ(f.ui().LedButton_C->down(), r.downC) << r.gestures;
    }
}

TEST(ModeButtons, WhileASecondPressIsHeldAllLedsAreOff) {
    OpenPanel panel;
    TForm1& f = *panel.form;
    click(f.ui().LedButton_V);
    test::pressAt(*f.ui().LedButton_V, centre(f.ui().LedButton_V));
    EXPECT_FALSE(f.ui().LedButton_T->ledOn() || f.ui().LedButton_V->ledOn() ||
                 f.ui().LedButton_C->ledOn());
    EXPECT_EQ(f.commands().ControlMode(), 'P');
    test::releaseAt(*f.ui().LedButton_V, centre(f.ui().LedButton_V));
    EXPECT_TRUE(f.ui().LedButton_V->ledOn());
    EXPECT_EQ(panel.sent(), frames({kModeV, kModeP, kModeV}));
}

TEST(ModeButtons, WithoutAPortTheyStillChangeTheirState) {
    PanelOnPty panel;
    TForm1& f = *panel.form;
    click(f.ui().LedButton_C);
    EXPECT_EQ(f.commands().ControlMode(), 'C');
    EXPECT_TRUE(f.ui().LedButton_C->ledOn());
    EXPECT_TRUE(panel.com1.readAll().empty());
}

TEST(ModeButtons, EnteringVoltageModePullsTheSlideDownLeavingItDoesNot) {
    OpenPanel panel;
    TForm1& f = *panel.form;
    f.ui().Consigne_T->setValue(20);
    click(f.ui().LedButton_T);
    EXPECT_EQ(f.ui().Consigne_T->value(), 0);
    pressSlideAt(f.ui().Consigne_T, f.ui().Consigne_T->yForValue(9));
    click(f.ui().LedButton_T);  // leaves voltage mode
    EXPECT_EQ(f.ui().Consigne_T->value(), 9);
    f.ui().Consigne_T->setValue(12);
    click(f.ui().LedButton_C);
    EXPECT_EQ(f.ui().Consigne_T->value(), 12);
    panel.sent();
}

// ---- Voltage slide ---------------------------------------------------------------------

TEST(VoltageSlide, SendsTheWorkedSetpointsInVoltageModeOnly) {
    OpenPanel panel;
    TForm1& f = *panel.form;
    // Modes 0, 'V', 'C' and 'P' in turn: the slide moves but sends nothing.
    const std::vector<std::function<void()>> modes = {
        [] {}, [&] { click(f.ui().LedButton_V); }, [&] { click(f.ui().LedButton_C); },
        [&] { click(f.ui().LedButton_T), click(f.ui().LedButton_T); }};
    double at = 20;
    for (const auto& enter : modes) {
        enter();
        panel.sent();
        pressSlideAt(f.ui().Consigne_T, f.ui().Consigne_T->yForValue(at++));
        EXPECT_TRUE(panel.sent().empty()) << "mode " << f.commands().ControlMode();
    }
    EXPECT_EQ(f.commands().ControlMode(), 'P');

    click(f.ui().LedButton_T);
    EXPECT_EQ(panel.sent(), frames({kModeT, kZeroSetpoint}));
    // From the top down, so that each press moves the slide from where the last one left it.
    for (const auto& r : std::views::reverse(kVoltageSetpoints)) {
        pressSlideAt(f.ui().Consigne_T, f.ui().Consigne_T->yForValue(r.value));
        ASSERT_EQ(f.ui().Consigne_T->value(), r.value);
        EXPECT_EQ(panel.sent(), frames({r.frame})) << r.value;
    }
    // Below the bottom while already at 0: the clamped value is unchanged but sent again.
    pressSlideAt(f.ui().Consigne_T, f.ui().Consigne_T->yForValue(0) + 10);
    EXPECT_EQ(panel.sent(), frames({kZeroSetpoint}));
}

TEST(VoltageSlide, SendsOneSetpointPerMoveOfADrag) {
    OpenPanel panel;
    TForm1& f = *panel.form;
    click(f.ui().LedButton_T);
    panel.sent();
    TPotiSlide& s = *f.ui().Consigne_T;
    const int x = s.width() / 2;
    test::pressAt(s, {x, s.yForValue(0)});  // at the current value: nothing to announce
    for (double v : {1.0, 2.0, 3.0}) test::moveTo(s, {x, s.yForValue(v)});
    test::releaseAt(s, {x, s.yForValue(3)});
    EXPECT_EQ(panel.sent(), frames({voltageSetpointFrame(28), voltageSetpointFrame(57),
                                    voltageSetpointFrame(85)}));
}

// ---- Phase advance ---------------------------------------------------------------------

TEST(PhaseAdvance, SendsOneFrameOnReleaseInEveryModeAndWithCommunicationOff) {
    OpenPanel panel;
    TForm1& f = *panel.form;
    TSlider& s = *f.ui().Avance_Phase;
    const int y = s.height() / 2;
    // Beyond the left end: clamped to -10 degrees.
    test::pressAt(s, {0, y});
    test::releaseAt(s, {0, y});
    EXPECT_EQ(panel.sent(), frames({{0xAA, 0x42, 0xAA, 0xAB, 0xAA}}));
    for (const auto& r : kPhaseAdvances) {
        test::pressAt(s, {s.xForValue(r.value), y});
        EXPECT_TRUE(panel.sent().empty()) << "nothing before the release";
        test::releaseAt(s, {s.xForValue(r.value), y});
        ASSERT_EQ(s.value(), r.value);
        EXPECT_EQ(panel.sent(), frames({r.frame})) << r.value;
    }
    // Away and back to where it started still sends, once, the unchanged value.
    test::pressAt(s, {s.xForValue(-10), y});
    test::moveTo(s, {s.xForValue(3), y});
    test::moveTo(s, {s.xForValue(-10), y});
    test::releaseAt(s, {s.xForValue(-10), y});
    EXPECT_EQ(panel.sent(), frames({{0xAA, 0x42, 0xAA, 0xAB, 0xAA}}));
    EXPECT_EQ(f.commands().ControlMode(), 0);
    EXPECT_FALSE(f.ui().Com_ON_OFF->down());
}

// ---- A peer that stops reading ---------------------------------------------------------

// Fills the line towards the peer through a second descriptor of the same tty until the
// kernel takes no more, as a peer that stopped reading leaves it. Returns how many zero
// bytes went in. The kernel moves input on into the reader's buffer on its own time, later
// on a busy machine, freeing room behind it; so it is topped up until a round finds no room
// and nothing moves for half a second after it.
std::size_t stallPeer(test::Pty& pty) {
    const int fd = pty.slave();
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
    const auto readable = [&] {
        int n = -1;
        ::ioctl(pty.master(), FIONREAD, &n);
        return n;
    };
    const Bytes zeros(4096, 0x00);
    std::size_t total = 0;
    for (;;) {
        std::size_t round = 0;
        for (std::size_t chunk : {zeros.size(), std::size_t(1)})
            for (ssize_t n; (n = ::write(fd, zeros.data(), chunk)) > 0;) round += std::size_t(n);
        total += round;
        const int before = readable();
        const bool moved = QTest::qWaitFor([&] { return readable() != before; }, 500);
        if (round == 0 && !moved) return total;
    }
}

TEST(StalledPeer, WritesGiveUpInTimeAndOnlyWholeAcceptedFramesGoOutOnceItDrains) {
    OpenPanel panel;
    TForm1& f = *panel.form;
    const std::size_t stalled = stallPeer(panel.com1);
    ASSERT_GT(stalled, 0u);

    QElapsedTimer clock;
    clock.start();
    click(f.ui().LedButton_V);
    // One write gives up after 12 ms and the rest of the frame is not tried; the bound only
    // says the handler did not hang.
    EXPECT_LT(clock.elapsed(), 1000);
    EXPECT_EQ(panel.port->refused, Bytes{kSync});
    EXPECT_TRUE(panel.port->accepted.empty());
    EXPECT_EQ(f.commands().ControlMode(), 'V');
    EXPECT_TRUE(f.ui().LedButton_V->ledOn());

    // The window goes on receiving while its output is stuck.
    panel.com1.write({0xAA, 0x49, 0x00, 0x04, 0xAA});
    EXPECT_TRUE(panel.waitFor([&] { return f.ui().Indice_mod->text() == "0.3%"; }));

    // The peer drains: the line held only the filler, nothing of the frame that timed out...
    EXPECT_EQ(panel.com1.readN(stalled, std::chrono::milliseconds(10000)), Bytes(stalled, 0x00));
    EXPECT_TRUE(panel.sent().empty());
    // ...and the next frame goes out whole: what the peer sees is what WriteByte took.
    click(f.ui().LedButton_C);
    EXPECT_EQ(panel.sent(), frames({kModeC}));
    EXPECT_EQ(panel.port->accepted, frames({kModeC}));
}

// ---- Communication switch --------------------------------------------------------------

TEST(CommSwitch, WithoutAPortItRefusesSilently) {
    PanelOnPty panel;
    TForm1& f = *panel.form;
    for (int i = 0; i < 2; ++i) {
        click(f.ui().Com_ON_OFF);
        EXPECT_FALSE(f.ui().Com_ON_OFF->down());
        EXPECT_FALSE(f.ui().Com_ON_OFF->ledOn());
        EXPECT_EQ(f.ui().Com_ON_OFF->faceText(), "Communication OFF");
    }
    EXPECT_TRUE(panel.com1.readAll().empty());
}

TEST(CommSwitch, OnThenOffResetsTheCommandSideWithOneFrame) {
    OpenPanel panel;
    TForm1& f = *panel.form;
    click(f.ui().Com_ON_OFF);
    EXPECT_TRUE(f.ui().Com_ON_OFF->down());
    EXPECT_TRUE(f.ui().Com_ON_OFF->ledOn());
    EXPECT_EQ(f.ui().Com_ON_OFF->faceText(), "Communication ON");
    click(f.ui().LedButton_T);
    pressSlideAt(f.ui().Consigne_T, f.ui().Consigne_T->yForValue(18));
    f.ui().Consigne_V->setValue(30);
    f.ui().Consigne_C->setValue(6);
    EXPECT_EQ(panel.sent(), frames({kCommOn, kModeT, kZeroSetpoint, voltageSetpointFrame(512)}));

    click(f.ui().Com_ON_OFF);
    EXPECT_EQ(panel.sent(), frames({kCommOff}));
    EXPECT_FALSE(f.ui().Com_ON_OFF->down());
    EXPECT_FALSE(f.ui().Com_ON_OFF->ledOn());
    EXPECT_EQ(f.commands().ControlMode(), 'P');
    for (TLedButton* b : {f.ui().LedButton_T, f.ui().LedButton_V, f.ui().LedButton_C}) {
        EXPECT_FALSE(b->down());
        EXPECT_FALSE(b->ledOn());
    }
    for (TPotiSlide* s : {f.ui().Consigne_T, f.ui().Consigne_V, f.ui().Consigne_C})
        EXPECT_EQ(s->value(), 0);

    // Off: the voltage slide is silent until voltage mode is chosen again; the rest still sends.
    pressSlideAt(f.ui().Consigne_T, f.ui().Consigne_T->yForValue(9));
    EXPECT_TRUE(panel.sent().empty());
    click(f.ui().LedButton_C);
    EXPECT_EQ(panel.sent(), frames({kModeC}));
}

TEST(CommSwitch, ClosingThePortFromTheMenuTurnsItOffWithoutAFrame) {
    OpenPanel panel;
    TForm1& f = *panel.form;
    click(f.ui().Com_ON_OFF);
    click(f.ui().LedButton_V);
    panel.sent();
    f.ui().COM11->trigger();
    EXPECT_FALSE(f.ui().Com_ON_OFF->down());
    EXPECT_FALSE(f.ui().Com_ON_OFF->ledOn());
    EXPECT_EQ(f.commands().ControlMode(), 'V');
    EXPECT_TRUE(f.ui().LedButton_V->ledOn());
    EXPECT_TRUE(panel.sent().empty());
}

}  // namespace
}  // namespace ondalis
