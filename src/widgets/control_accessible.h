#pragma once

#include <QString>

class QAccessibleInterface;
class QObject;

namespace ondalis {

// Accessibility for the operator controls, as a factory for QAccessible::installFactory:
// TLedButton is a checkable button (pressed and checked while Down, LED state in the
// description); TPotiSlide and TSlider are sliders with a read-only value. nullptr for anything
// else. The application installs it; the library does not.
QAccessibleInterface* controlAccessibleFactory(const QString& classname, QObject* object);

}  // namespace ondalis
