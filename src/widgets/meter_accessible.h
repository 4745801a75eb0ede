#pragma once

#include <QString>

class QAccessibleInterface;
class QObject;

namespace ondalis {

// Accessibility for the meters: a read-only value (Value, within the scale's range), the
// name from accessibleName or the caption, and the readout text as text and description.
// Returns nullptr for any other class. Install with QAccessible::installFactory.
QAccessibleInterface* meterAccessibleFactory(const QString& classname, QObject* object);

}  // namespace ondalis
