#pragma once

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

// Ordered names of the signals a control fired.
using EventLog = std::vector<std::string>;

}  // namespace ondalis::test
