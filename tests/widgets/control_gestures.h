#pragma once

#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>
#include <QWidget>

#include <string>
#include <vector>

namespace ondalis::test {

// Mouse gestures as the operator makes them. QTest remembers which buttons are held, so a move
// after a press arrives with that button in buttons(), as a real drag does.
inline void pressAt(QWidget& w, QPoint pos, Qt::MouseButton button = Qt::LeftButton,
                    Qt::KeyboardModifiers mods = Qt::NoModifier) {
    QTest::mousePress(&w, button, mods, pos);
}
inline void releaseAt(QWidget& w, QPoint pos, Qt::MouseButton button = Qt::LeftButton) {
    QTest::mouseRelease(&w, button, Qt::NoModifier, pos);
}
// The second press of a double-click: Qt sends it as a double-click event instead of a press.
inline void doubleClickPressAt(QWidget& w, QPoint pos, Qt::MouseButton button = Qt::LeftButton) {
    QTest::mouseDClick(&w, button, Qt::NoModifier, pos);
}
inline void moveTo(QWidget& w, QPoint pos) {
    QTest::mouseMove(&w, pos);
}

// Lets queued work (a field taking the focus back) run.
inline void settle() {
    for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
}

// Presses a script of keys on whatever has the focus: '\n' Enter, '\t' Tab, '{' Shift+Tab,
// '\b' Backspace, '\x1b' Escape, '<' Left arrow, '^' Shift alone, '@' a click on `elsewhere`;
// anything else is typed.
inline void pressKeys(const std::string& script, QWidget* elsewhere = nullptr) {
    for (const char c : script) {
        QWidget* target = QApplication::focusWidget();
        ASSERT_NE(target, nullptr);
        switch (c) {
            case '@':
                ASSERT_NE(elsewhere, nullptr);
                QTest::mouseClick(elsewhere, Qt::LeftButton);
                break;
            case '\n':
                QTest::keyClick(target, Qt::Key_Return);
                break;
            case '\t':
                QTest::keyClick(target, Qt::Key_Tab);
                break;
            case '{':
                QTest::keyClick(target, Qt::Key_Backtab, Qt::ShiftModifier);
                break;
            case '\b':
                QTest::keyClick(target, Qt::Key_Backspace);
                break;
            case '\x1b':
                QTest::keyClick(target, Qt::Key_Escape);
                break;
            case '<':
                QTest::keyClick(target, Qt::Key_Left);
                break;
            case '^':
                QTest::keyClick(target, Qt::Key_Shift);
                break;
            default:
                QTest::keyClicks(target, QString(QChar(c)));
                break;
        }
        settle();
    }
}

// Keys pressed on a numeric field (a script for pressKeys), and what the field then holds.
struct TypedEntry {
    const char* keys;
    double value;
    const char* shown;
    int beeps;
};

// Ordered names of the signals a control fired.
using EventLog = std::vector<std::string>;

}  // namespace ondalis::test
