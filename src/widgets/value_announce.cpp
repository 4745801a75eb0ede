/*
 * Passes a control's new value to Qt's accessibility layer, and does nothing while that is
 * inactive.
 */
#include "widgets/value_announce.h"

#include <QAccessible>

namespace ondalis {

void announceValueChange(QObject* control, double value) {
    if (!QAccessible::isActive()) return;
    QAccessibleValueChangeEvent ev(control, value);
    QAccessible::updateAccessibility(&ev);
}

}  // namespace ondalis
