/*
 * Drives a numeric entry field with simulated keys and clicks, and checks the value it holds, the
 * text it shows, its beeps and where the focus ends up. Tests that need focus build a Panel, type
 * through pressKeys and let settle() run before they look at the result. Two ways of ending an
 * entry are contrasted: Enter and the right button clamp an out-of-range number, while Tab or a
 * click elsewhere refuses it and keeps the focus. The text shows which happened, since a committed
 * value is right-aligned in nine characters and a refused entry stays left-aligned as typed.
 */
#include "widgets/t_num_edit.h"

#include <gtest/gtest.h>

#include <QAccessible>
#include <QAccessibleValueInterface>
#include <QApplication>
#include <QLineEdit>
#include <QMenu>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>
#include <memory>

#include "control_gestures.h"
#include "widgets/kit_accessible.h"

namespace ondalis {
namespace {

TNumEdit::Settings diamRoue() {
    TNumEdit::Settings s;
    s.valueMin = 1;
    s.valueMax = 1000;
    s.value = 10;
    return s;
}

// No value is set here, so tests using this range rely on the default of TNumEdit::Settings being
// 0.
TNumEdit::Settings correcteurI() {
    TNumEdit::Settings s;
    s.valueMin = 0;
    s.valueMax = 10;
    s.frame.top = false;
    s.frame.bottom = false;
    return s;
}

// A shown, active window holding the field and, next in the tab chain, a line edit.
struct Panel {
    // The field is created before the line edit because Qt builds the tab chain in creation order,
    // and Tab must lead from one to the other. The window has to be active before a test starts,
    // since hasFocus() and focusWidget() depend on it. The spy is attached last, so it counts only
    // beeps that come after the set-up.
    explicit Panel(const TNumEdit::Settings& settings, QSize size = {49, 30}) {
        window = std::make_unique<QWidget>();
        field = new TNumEdit(settings, window.get());
        field->setGeometry(QRect({8, 8}, size));
        other = new QLineEdit(window.get());
        other->setGeometry(8, 60, 80, 24);
        window->resize(200, 100);
        window->show();
        QApplication::setActiveWindow(window.get());
        EXPECT_TRUE(QTest::qWaitForWindowActive(window.get()));
        beeps = std::make_unique<QSignalSpy>(field, &TNumEdit::beeped);
    }
    // The window owns both child widgets, so the raw pointers below stay valid as long as it does.
    // Members are destroyed in reverse order: the spy goes first, while the field it watches still
    // exists.
    std::unique_ptr<QWidget> window;
    TNumEdit* field = nullptr;
    QLineEdit* other = nullptr;
    std::unique_ptr<QSignalSpy> beeps;
};

using test::pressKeys;
using test::settle;
using test::TypedEntry;

TEST(TNumEdit, ShowsTheLayoutValuesRightAligned) {
    struct Row {
        double min, max, value;
        const char* valueText;
    };
    const Row rows[] = {{1, 1000, 10, "10.0"}, {0, 10000, 0, "0.0"}, {0, 10, 0, "0.0"}};
    for (const auto& r : rows) {
        TNumEdit::Settings s;
        s.valueMin = r.min;
        s.valueMax = r.max;
        s.value = r.value;
        TNumEdit field(s);
        EXPECT_EQ(field.valueText(), r.valueText);
        // Padding is on the left: "10.0" has four characters, so five blanks precede it.
        EXPECT_EQ(field.text(), QString(r.valueText).rightJustified(9));
        EXPECT_EQ(field.valueFloat(), r.value);
    }
}

TEST(TNumEdit, KeySequencesCommitBeepAndKeepOrReleaseTheFocus) {
    struct Row {
        const char* name;
        bool diam;  // Diam_roue (1..1000, 10) or Correcteur_I (0..10, 0)
        // Control characters and a few symbols stand for gestures, as the row names tell: \t is
        // Tab, { is Shift+Tab, \b is Backspace, ^ is Shift alone and @ is a click away and back.
        const char* keys;
        double value;
        const char* shown;
        int beeps;
        bool focusStays;
    };
    // Typing overwrites and Backspace only steps back: in "12\b\b3" the 3 lands on the 1 and
    // leaves 32. After a refused Tab the cursor stays put, so "-", Tab, "5" reads -5, which Enter
    // clamps to 1. After a click away and back, the next key starts a blank entry, so 500 replaces
    // 2000. A second Enter reads the text as shown: 10.04 is displayed as 10.0, and the value
    // becomes 10.
    const Row rows[] = {
        {"EnterClampsAbove", true, "2000\n", 1000, "   1000.0", 0, true},
        {"TabRefusesAbove", true, "2000\t", 10, "2000     ", 1, true},
        {"ShiftTabRefusesAbove", true, "2000{", 10, "2000     ", 1, true},
        {"EnterClampsBelow", true, "0.5\n", 1, "      1.0", 0, true},
        {"TabRefusesBelow", true, "0.5\t", 10, "0.5      ", 1, true},
        {"TabCommitsValid", true, "25\t", 25, "     25.0", 0, false},
        {"TabWithoutTyping", true, "\t", 10, "     10.0", 0, false},
        {"TabAfterEnter", true, "2000\n\t", 1000, "   1000.0", 0, false},
        {"EnterOnNonNumberBeeps", true, "1-2\n", 10, "     10.0", 1, true},
        {"TabOnNonNumberRefused", true, "1-2\t", 10, "1-2      ", 1, true},
        {"OtherKeysBeep", true, "x<\n", 10, "     10.0", 2, true},
        {"FirstKeyNotWrittenNoBlank", true, "\b7\n", 10, "     10.0", 1, true},
        {"BackspaceOverwrites", true, "12\b\b3\n", 32, "     32.0", 0, true},
        {"ShiftAloneIsNoKey", true, "^5\n", 5, "      5.0", 0, true},
        {"ExponentTyped", false, "5E-1\n", 0.5, "      0.5", 0, true},
        {"NegativeZeroShowsZero", false, "-0\n", 0, "      0.0", 0, true},
        {"EscapeBeepsAndKeepsTheTyping", true, "12\x1b", 10, "12       ", 1, true},
        {"EscapeThenEnterCommitsTheTyping", true, "30\x1b\n", 30, "     30.0", 1, true},
        {"EscapeIsNoWayOut", true, "2000\t\x1b\t", 10, "2000     ", 3, true},
        {"RefusedThenCorrected", true, "2000\t\b\b\b\b0020\t", 20, "     20.0", 1, false},
        // Tab never lets the focus go, so typing carries on; a click away and back does.
        {"TabRefusedThenAppended", true, "-\t5\n", 1, "      1.0", 1, true},
        {"ClickAwayRefusedThenTypedAfresh", true, "2000@500\n", 500, "    500.0", 1, true},
        {"UntouchedEnterTakesTheShownValue", true, "10.04\n\n", 10, "     10.0", 0, true},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        // A new panel for each row keeps the value, the focus and the beep count of one sequence
        // out of the next.
        Panel panel(r.diam ? diamRoue() : correcteurI());
        panel.field->setFocus();
        settle();
        ASSERT_TRUE(panel.field->hasFocus());
        // The line edit is passed along so that a sequence can click away from the field.
        pressKeys(r.keys, panel.other);
        EXPECT_EQ(panel.field->valueFloat(), r.value);
        EXPECT_EQ(panel.field->text(), r.shown);
        EXPECT_EQ(panel.beeps->count(), r.beeps);
        // The casts give both branches a common type, as TNumEdit* and QLineEdit* do not convert
        // to each other.
        EXPECT_EQ(QApplication::focusWidget(), r.focusStays ? static_cast<QWidget*>(panel.field)
                                                            : static_cast<QWidget*>(panel.other));
    }
}

// Types `keys` into the field, then clicks the other widget.
void typeThenClickElsewhere(Panel& panel, const char* keys) {
    panel.field->setFocus();
    pressKeys(keys);
    QTest::mouseClick(panel.other, Qt::LeftButton);
    // The focus may move twice, to the clicked widget and back to the field, so callers must not
    // check it before this has run.
    settle();
}

// 2000 exceeds the maximum of 1000, so leaving by mouse is refused just as with Tab: one beep, and
// the value remains 10.
TEST(TNumEdit, ClickingElsewhereWithARefusedEntryBringsTheFocusBack) {
    Panel panel(diamRoue());
    typeThenClickElsewhere(panel, "2000");
    EXPECT_EQ(QApplication::focusWidget(), panel.field);
    EXPECT_EQ(panel.beeps->count(), 1);
    EXPECT_EQ(panel.field->text(), "2000     ");
    EXPECT_EQ(panel.field->valueFloat(), 10);
    // The focus came back: the entry as typed, the cursor on the first position.
    EXPECT_EQ(panel.field->entry().cursor(), 1);
}

TEST(TNumEdit, AMenuOpenedAndClosedLeavesTheTypingGoingOn) {
    // The menu takes no focus from the operator's point of view: no blanking afterwards.
    Panel panel(diamRoue());
    panel.field->setFocus();
    pressKeys("20");
    // Declared after the panel, the menu is destroyed first and leaves its parent window, which
    // therefore does not delete it a second time.
    QMenu menu(panel.window.get());
    menu.addAction(QStringLiteral("COM1"));
    menu.popup(panel.window->mapToGlobal(QPoint(100, 10)));
    settle();
    // Without this check the test could pass with no menu ever having opened.
    ASSERT_TRUE(menu.isVisible());
    menu.close();
    settle();
    ASSERT_TRUE(panel.field->hasFocus());
    pressKeys("0\n");
    // The 0 is appended to 20. Had the field blanked itself on the menu's closing, the entry would
    // be a lone 0 and Enter would clamp it to 1.
    EXPECT_EQ(panel.field->valueFloat(), 200);
    EXPECT_EQ(panel.beeps->count(), 0);
}

TEST(TNumEdit, ClickingElsewhereWithAValidEntryCommitsIt) {
    Panel panel(diamRoue());
    typeThenClickElsewhere(panel, "250");
    EXPECT_EQ(QApplication::focusWidget(), panel.other);
    EXPECT_EQ(panel.field->valueFloat(), 250);
    EXPECT_EQ(panel.field->text(), "    250.0");
    EXPECT_EQ(panel.beeps->count(), 0);
}

TEST(TNumEdit, PositionMapCoversTheRowAndClamps) {
    TNumEdit field(diamRoue());
    field.resize(49, 30);
    const QRect area = field.textArea();
    // Nine positions share the width, so it must exceed nine pixels for each cell to have at least
    // one.
    ASSERT_GT(area.width(), 9);
    for (int p = 1; p <= 9; ++p) {
        const QRect cell = field.cellRect(p);
        EXPECT_TRUE(area.contains(cell)) << p;
        EXPECT_EQ(field.positionAt(cell.left()), p);
        EXPECT_EQ(field.positionAt(cell.right()), p);
        if (p > 1) {
            // QRect::right() is the last pixel inside the rectangle, so the + 1 demands neighbours
            // with neither gap nor overlap.
            EXPECT_EQ(cell.left(), field.cellRect(p - 1).right() + 1) << p;
        }
    }
    EXPECT_EQ(field.cellRect(1).left(), area.left());
    EXPECT_EQ(field.cellRect(9).right(), area.right());
    // Pixels 0 and 48 are the outermost columns of the 49-pixel field and must still give a valid
    // position.
    EXPECT_EQ(field.positionAt(0), 1);
    EXPECT_EQ(field.positionAt(48), 9);
}

TEST(TNumEdit, FirstClickOnlyGivesTheFocusLaterClicksMoveTheCursor) {
    Panel panel(diamRoue());
    // The focus is parked on the other widget so that the first click really is the one that
    // brings it in. Both of the first two clicks hit position 5, and only the second may move the
    // cursor there.
    panel.other->setFocus();
    settle();
    const QPoint fifth = panel.field->cellRect(5).center();
    QTest::mouseClick(panel.field, Qt::LeftButton, {}, fifth);
    EXPECT_TRUE(panel.field->hasFocus());
    EXPECT_EQ(panel.field->entry().cursor(), 1);
    QTest::mouseClick(panel.field, Qt::LeftButton, {}, fifth);
    EXPECT_EQ(panel.field->entry().cursor(), 5);
    QTest::mouseClick(panel.field, Qt::LeftButton, {}, panel.field->cellRect(8).center());
    EXPECT_EQ(panel.field->entry().cursor(), 8);
    EXPECT_EQ(panel.beeps->count(), 0);
}

TEST(TNumEdit, RightClickCommitsAsEnter) {
    // The first row is clamped silently; the second is not a number, so it beeps and the former
    // value returns.
    const TypedEntry rows[] = {{"2000", 1000, "   1000.0", 0}, {"1-2", 10, "     10.0", 1}};
    for (const auto& r : rows) {
        SCOPED_TRACE(r.keys);
        Panel panel(diamRoue());
        panel.field->setFocus();
        settle();
        pressKeys(r.keys);
        QTest::mouseClick(panel.field, Qt::RightButton, {}, panel.field->cellRect(3).center());
        EXPECT_EQ(panel.field->valueFloat(), r.value);
        EXPECT_EQ(panel.field->text(), r.shown);
        EXPECT_EQ(panel.beeps->count(), r.beeps);
        EXPECT_TRUE(panel.field->hasFocus());
    }
}

TEST(TNumEdit, ExposesEditableTextWithItsValueToAssistiveTechnology) {
    // Installed before the field exists, because Qt caches an object's interface once it has been
    // queried and would keep one made without this factory.
    QAccessible::installFactory(kitAccessibleFactory);
    Panel panel(diamRoue());
    panel.field->setAccessibleName(QStringLiteral("Diamètre roue"));
    panel.field->setFocus();
    pressKeys("250\n");
    QAccessibleInterface* a = QAccessible::queryAccessibleInterface(panel.field);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->role(), QAccessible::EditableText);
    EXPECT_EQ(a->text(QAccessible::Name), QStringLiteral("Diamètre roue"));
    EXPECT_EQ(a->text(QAccessible::Value), panel.field->text());
    ASSERT_NE(a->valueInterface(), nullptr);
    EXPECT_EQ(a->valueInterface()->currentValue().toDouble(), 250);
    EXPECT_EQ(a->valueInterface()->minimumValue().toDouble(), 1);
    EXPECT_EQ(a->valueInterface()->maximumValue().toDouble(), 1000);
    ASSERT_NE(a->textInterface(), nullptr);
    // The end offset is exclusive, so 0 to 9 covers the whole padded text.
    EXPECT_EQ(a->textInterface()->text(0, 9), panel.field->text());
    // A null result tells Qt that the factory does not handle this class, so it goes on to its
    // other factories.
    EXPECT_EQ(kitAccessibleFactory(QStringLiteral("QLineEdit"), panel.other), nullptr);
}

}  // namespace
}  // namespace ondalis
