#pragma once

#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>
#include <QWidget>

#include <algorithm>
#include <iterator>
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

// One mouse event of a gesture, for tables of gestures.
enum class Mouse { Press, Move, Release, DoubleClick };
struct MouseStep {
    Mouse what;
    QPoint at;
    Qt::MouseButton button = Qt::LeftButton;
};

inline void perform(QWidget& w, const MouseStep& step) {
    switch (step.what) {
        case Mouse::Press:
            return pressAt(w, step.at, step.button);
        case Mouse::Move:
            return moveTo(w, step.at);
        case Mouse::Release:
            return releaseAt(w, step.at, step.button);
        case Mouse::DoubleClick:
            return doubleClickPressAt(w, step.at, step.button);
    }
}

// Lets queued work (a field taking the focus back) run.
inline void settle() {
    for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
}

// Presses a script of keys on whatever has the focus: '\n' Enter, '\t' Tab, '{' Shift+Tab,
// '\b' Backspace, '\x1b' Escape, '<' Left arrow, '^' Shift alone, '@' a click on `elsewhere`;
// anything else is typed.
inline void pressKeys(const std::string& script, QWidget* elsewhere = nullptr) {
    struct Named {
        char c;
        Qt::Key key;
        Qt::KeyboardModifiers mods = Qt::NoModifier;
    };
    static const Named named[] = {
        {'\n', Qt::Key_Return},
        {'\t', Qt::Key_Tab},
        {'{', Qt::Key_Backtab, Qt::ShiftModifier},
        {'\b', Qt::Key_Backspace},
        {'\x1b', Qt::Key_Escape},
        {'<', Qt::Key_Left},
        {'^', Qt::Key_Shift},
    };
    for (const char c : script) {
        QWidget* target = QApplication::focusWidget();
        ASSERT_NE(target, nullptr);
        const auto key = std::find_if(std::begin(named), std::end(named),
                                      [c](const Named& n) { return n.c == c; });
        if (c == '@') {
            ASSERT_NE(elsewhere, nullptr);
            QTest::mouseClick(elsewhere, Qt::LeftButton);
        } else if (key != std::end(named)) {
            QTest::keyClick(target, key->key, key->mods);
        } else {
            QTest::keyClicks(target, QString(QChar(c)));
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
