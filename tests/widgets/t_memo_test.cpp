#include "widgets/t_memo.h"

#include <gtest/gtest.h>

#include <QAccessible>
#include <QAccessibleTextInterface>
#include <QApplication>
#include <QClipboard>
#include <QImage>
#include <QInputMethodQueryEvent>
#include <QScreen>
#include <QSignalSpy>
#include <QStyleHints>
#include <QTest>
#include <QTextDocument>
#include <functional>
#include <set>

#include "widgets/control_gestures.h"

namespace ondalis {
namespace {

QImage shot(QWidget& w) {
    return w.grab().toImage().convertToFormat(QImage::Format_RGB32);
}

// A field the program wrote while the operator was elsewhere must look exactly like one whose
// document holds the line: readings are drawn both ways, depending only on where focus is.
TEST(TMemo, ALineShownBeforeItIsWrittenLooksAsWritten) {
    const struct {
        const char* line;
        QSize size;
        int pixels;
    } cases[] = {
        {"130.2 Hz", {64, 25}, 12}, {"-180.0\u00B0", {50, 25}, 12}, {"4095.9%", {64, 25}, 16},
        {"", {64, 25}, 12},         {"1.88\u00B0", {64, 25}, 9},
    };
    for (const auto& c : cases) {
        const QString line = QString::fromUtf8(c.line);
        QWidget parent;
        QFont font(QStringLiteral("DejaVu Sans"));
        font.setPixelSize(c.pixels);
        parent.setFont(font);
        TMemo shown(QStringLiteral("20 Hz"), &parent);
        TMemo written(QStringLiteral("20 Hz"), &parent);
        for (TMemo* m : {&shown, &written}) m->resize(c.size);
        QSignalSpy changed(&shown, &TMemo::textChanged);
        shown.showLine(line);
        written.setPlainText(line);
        ASSERT_TRUE(shown.documentBehind()) << c.line;
        EXPECT_EQ(shown.text(), line);
        EXPECT_EQ(changed.count(), 1) << c.line;
        EXPECT_EQ(shot(shown), shot(written)) << c.line;
    }
}

// Whatever lags behind, the operator edits what the field shows, with no history of readings
// to undo; an unchanged reading leaves the operator's selection alone.
TEST(TMemo, TheOperatorTurningToTheFieldFindsTheShownLineInTheDocument) {
    QWidget window;
    auto* memo = new TMemo(QStringLiteral("20 Hz"), &window);
    auto* other = new TMemo(QStringLiteral("1 \u00B0"), &window);
    memo->setGeometry(0, 0, 64, 25);
    other->setGeometry(0, 30, 64, 25);
    window.show();
    QApplication::setActiveWindow(&window);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));

    memo->setFocus();
    QTest::keyClicks(memo, "abc");
    QTest::keyClick(memo, Qt::Key_Return);
    QTest::keyClicks(memo, "def");
    other->setFocus();
    memo->showLine(QStringLiteral("130.2 Hz"));
    EXPECT_TRUE(memo->documentBehind());
    EXPECT_EQ(memo->text(), "130.2 Hz");

    memo->setFocus();
    EXPECT_FALSE(memo->documentBehind());
    EXPECT_EQ(memo->toPlainText(), "130.2 Hz");
    EXPECT_EQ(memo->document()->blockCount(), 1);
    EXPECT_FALSE(memo->document()->isUndoAvailable());

    memo->selectAll();
    other->setFocus();
    memo->showLine(QStringLiteral("130.2 Hz"));
    memo->setFocus();
    EXPECT_EQ(memo->textCursor().selectedText(), "130.2 Hz");
    QTest::keyClicks(memo, "7");
    EXPECT_EQ(memo->toPlainText(), "7");
}

// Assistive technology reads the document: once one starts listening, the document catches
// up with what the field shows.
TEST(TMemo, AssistiveTechnologyStartingFindsTheShownLineInTheDocument) {
    TMemo memo(QStringLiteral("20 Hz"));
    memo.showLine(QStringLiteral("65.1 Hz"));
    ASSERT_TRUE(memo.documentBehind());
    QAccessible::setActive(true);
    QAccessible::setActive(false);
    EXPECT_FALSE(memo.documentBehind());
    EXPECT_EQ(memo.toPlainText(), "65.1 Hz");
}

// ---- The field with the focus ------------------------------------------------------------

// The caret's blink period for a test, the usual one restored afterwards.
struct CaretFlash {
    int before = QGuiApplication::styleHints()->cursorFlashTime();
    explicit CaretFlash(int ms) { QGuiApplication::styleHints()->setCursorFlashTime(ms); }
    ~CaretFlash() { QGuiApplication::styleHints()->setCursorFlashTime(before); }
};

// A window with two fields, the first with the focus, as the operator finds it: a reading
// written into its document while it had the focus, "1.5 Hz" with the caret after it, then a
// new one, "130.2 Hz", only shown. The two lines differ in every gesture's outcome.
struct FocusedField {
    QWidget window;
    TMemo* memo;
    TMemo* other;
    FocusedField() {
        QFont font(QStringLiteral("DejaVu Sans"));
        font.setPixelSize(12);
        window.setFont(font);
        memo = new TMemo(QStringLiteral("20 Hz"), &window);
        other = new TMemo(QStringLiteral("1 \u00B0"), &window);
        memo->setGeometry(0, 0, 64, 25);
        other->setGeometry(0, 30, 64, 25);
        window.show();
        QApplication::setActiveWindow(&window);
        EXPECT_TRUE(QTest::qWaitForWindowActive(&window));
        memo->setFocus();
        memo->showLine(QStringLiteral("1.5 Hz"));
        memo->showLine(QStringLiteral("130.2 Hz"));
    }
    // What the window's backing store holds of the field: what was last drawn for the screen.
    QImage onScreen() const {
        const QImage all = window.screen()->grabWindow(window.winId()).toImage();
        return all.copy(QRect(memo->mapTo(&window, QPoint(0, 0)), memo->size()))
            .convertToFormat(QImage::Format_RGB32);
    }
};

// What an input method reads of a field.
QVariant ask(QWidget* w, Qt::InputMethodQuery query) {
    QInputMethodQueryEvent event(query);
    QApplication::sendEvent(w, &event);
    return event.value(query);
}

// The reading is drawn as the document would draw it, the caret after it, on the screen too.
TEST(TMemo, AFocusedFieldShowsANewReadingAsWrittenWithTheCaretAfterIt) {
    const CaretFlash steady(0);  // no blinking: the caret stays on
    for (const char* line : {"130.2 Hz", "-180.0\u00B0", "", "4095.9%", "1.88\u00B0"}) {
        FocusedField f;
        f.memo->showLine(QString::fromUtf8(line));
        ASSERT_TRUE(f.memo->hasFocus());
        ASSERT_TRUE(f.memo->documentBehind()) << line;
        const QImage shown = shot(*f.memo);
        EXPECT_TRUE(QTest::qWaitFor([&] { return f.onScreen() == shown; })) << line;
        // An input method asking for the text finds the line in the document.
        EXPECT_EQ(ask(f.memo, Qt::ImSurroundingText).toString(), QString::fromUtf8(line));
        ASSERT_FALSE(f.memo->documentBehind()) << line;
        EXPECT_EQ(f.memo->textCursor().position(), QString::fromUtf8(line).size()) << line;
        EXPECT_EQ(shot(*f.memo), shown) << line;
    }
}

// The caret after a reading not yet written blinks on the screen, not only in the paint.
TEST(TMemo, TheCaretAfterAFocusedReadingBlinksOnTheScreen) {
    const CaretFlash fast(300);
    FocusedField f;
    ASSERT_TRUE(f.memo->documentBehind());
    std::set<QByteArray> seen;
    std::vector<QImage> phases;
    ASSERT_TRUE(QTest::qWaitFor([&] {
        const QImage now = shot(*f.memo);
        const QByteArray key(reinterpret_cast<const char*>(now.constBits()), now.sizeInBytes());
        if (seen.insert(key).second) phases.push_back(now);
        return phases.size() == 2;
    })) << "the caret does not blink";
    for (const QImage& phase : phases)
        EXPECT_TRUE(QTest::qWaitFor([&] {
            return shot(*f.memo) == phase && f.onScreen() == phase;
        })) << "the screen misses a phase of the blink";
    EXPECT_TRUE(f.memo->documentBehind());
}

// Whatever the operator does in the field works on the reading it shows, as if that were
// written; the next reading then replaces it all, with nothing to undo, and is again only
// drawn.
TEST(TMemo, WhatTheOperatorDoesInAFocusedFieldActsOnTheReadingShown) {
    using test::doubleClickPressAt;
    using test::moveTo;
    using test::pressAt;
    using test::releaseAt;
    const struct {
        const char* what;
        std::function<void(QWidget& memo, QWidget& viewport)> gesture;
        const char* shown;
        int caret;
        const char* selected;
        const char* copied;  // the clipboard afterwards; it held "-" before
        bool undo;
    } rows[] = {
        {"a digit typed", [](QWidget& m, QWidget&) { QTest::keyClicks(&m, "7"); }, "130.2 Hz7", 9,
         "", "-", true},
        {"Backspace", [](QWidget& m, QWidget&) { QTest::keyClick(&m, Qt::Key_Backspace); },
         "130.2 H", 7, "", "-", true},
        {"Home, then a minus",
         [](QWidget& m, QWidget&) {
             QTest::keyClick(&m, Qt::Key_Home);
             QTest::keyClick(&m, Qt::Key_Minus);
         },
         "-130.2 Hz", 1, "", "-", true},
        {"Shift+Home, then Ctrl+C",
         [](QWidget& m, QWidget&) {
             QTest::keyClick(&m, Qt::Key_Home, Qt::ShiftModifier);
             QTest::keyClick(&m, Qt::Key_C, Qt::ControlModifier);
         },
         "130.2 Hz", 0, "130.2 Hz", "130.2 Hz", false},
        {"Ctrl+A, then Ctrl+C",
         [](QWidget& m, QWidget&) {
             QTest::keyClick(&m, Qt::Key_A, Qt::ControlModifier);
             QTest::keyClick(&m, Qt::Key_C, Qt::ControlModifier);
         },
         "130.2 Hz", 8, "130.2 Hz", "130.2 Hz", false},
        {"Ctrl+Z",
         [](QWidget& m, QWidget&) { QTest::keyClick(&m, Qt::Key_Z, Qt::ControlModifier); },
         "130.2 Hz", 8, "", "-", false},
        {"a click before the first digit, then an x",
         [](QWidget& m, QWidget& v) {
             pressAt(v, {1, 12});
             releaseAt(v, {1, 12});
             QTest::keyClick(&m, Qt::Key_X);
         },
         "x130.2 Hz", 1, "", "-", true},
        {"a double-click on the first digit, then Ctrl+C",
         [](QWidget& m, QWidget& v) {
             pressAt(v, {5, 12});
             releaseAt(v, {5, 12});
             doubleClickPressAt(v, {5, 12});
             QTest::keyClick(&m, Qt::Key_C, Qt::ControlModifier);
         },
         "130.2 Hz", 3, "130", "130", false},
        {"a drag across the field",
         [](QWidget&, QWidget& v) {
             pressAt(v, {1, 12});
             moveTo(v, {v.width() - 1, 12});
             releaseAt(v, {v.width() - 1, 12});
         },
         "130.2 Hz", 8, "130.2 Hz", "-", false},
    };
    for (const auto& r : rows) {
        FocusedField f;
        ASSERT_TRUE(f.memo->documentBehind()) << r.what;
        QGuiApplication::clipboard()->setText(QStringLiteral("-"));
        r.gesture(*f.memo, *f.memo->viewport());
        EXPECT_EQ(f.memo->text(), QString::fromUtf8(r.shown)) << r.what;
        EXPECT_EQ(f.memo->toPlainText(), QString::fromUtf8(r.shown)) << r.what;
        EXPECT_EQ(f.memo->textCursor().position(), r.caret) << r.what;
        EXPECT_EQ(f.memo->textCursor().selectedText(), QString::fromUtf8(r.selected)) << r.what;
        EXPECT_EQ(QGuiApplication::clipboard()->text(), QString::fromUtf8(r.copied)) << r.what;
        EXPECT_EQ(f.memo->document()->isUndoAvailable(), r.undo) << r.what;

        // A reading repeating what is shown leaves it all alone.
        f.memo->showLine(QString::fromUtf8(r.shown));
        EXPECT_EQ(ask(f.memo, Qt::ImCursorPosition).toInt(), r.caret) << r.what;
        EXPECT_EQ(ask(f.memo, Qt::ImCurrentSelection).toString(), QString::fromUtf8(r.selected))
            << r.what;
        // A new one replaces it all.
        f.memo->showLine(QStringLiteral("65.1 Hz"));
        EXPECT_EQ(ask(f.memo, Qt::ImSurroundingText).toString(), "65.1 Hz") << r.what;
        EXPECT_EQ(ask(f.memo, Qt::ImCursorPosition).toInt(), 7) << r.what;
        EXPECT_EQ(ask(f.memo, Qt::ImCurrentSelection).toString(), "") << r.what;
        EXPECT_FALSE(f.memo->document()->isUndoAvailable()) << r.what;
        EXPECT_EQ(f.memo->document()->blockCount(), 1) << r.what;
        // Once the field has settled (a line typed past its edge scrolled it), the next one is
        // only drawn again.
        QCoreApplication::processEvents();
        f.memo->showLine(QStringLiteral("66.0 Hz"));
        EXPECT_TRUE(f.memo->documentBehind()) << r.what;
    }
}

// While assistive technology listens, every reading goes into the document it reads, the caret
// after it; once it stops, readings are only drawn again. (The text events Qt sends to one
// need QAccessible::isActive(), which no test platform gives.)
TEST(TMemo, AssistiveTechnologyReadsEachReadingOfAFocusedField) {
    FocusedField f;
    ASSERT_TRUE(f.memo->documentBehind());
    QAccessible::setActive(true);
    QAccessibleInterface* a = QAccessible::queryAccessibleInterface(f.memo);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(a->textInterface(), nullptr);
    auto heard = [&] {
        QAccessibleTextInterface* t = a->textInterface();
        return t->text(0, t->characterCount());
    };
    EXPECT_EQ(heard(), "130.2 Hz");
    for (const char* line : {"65.1 Hz", "7.25 Hz", "1024.0 Hz"}) {
        f.memo->showLine(QString::fromUtf8(line));
        EXPECT_FALSE(f.memo->documentBehind()) << line;
        EXPECT_EQ(heard(), QString::fromUtf8(line));
        EXPECT_EQ(a->text(QAccessible::Value), QString::fromUtf8(line));
        EXPECT_EQ(a->textInterface()->cursorPosition(), QString::fromUtf8(line).size()) << line;
    }
    QAccessible::setActive(false);
    f.memo->showLine(QStringLiteral("3.0 Hz"));
    EXPECT_TRUE(f.memo->documentBehind());
}

}  // namespace
}  // namespace ondalis
