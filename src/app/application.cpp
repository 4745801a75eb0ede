#include "app/application.h"

#include <QAccessible>
#include <QApplication>
#include <QStyleFactory>

#include "widgets/control_accessible.h"
#include "widgets/field_accessible.h"
#include "widgets/meter_accessible.h"

namespace ondalis {

void setUpApplication(QApplication& app) {
    QApplication::setApplicationName("Ondalis");
    // One look on every desktop, close to the flat grey panels operators know.
    app.setStyle(QStyleFactory::create("Fusion"));
    // Before any control exists: Qt keeps the first interface it makes for an object.
    QAccessible::installFactory(controlAccessibleFactory);
    QAccessible::installFactory(fieldAccessibleFactory);
    QAccessible::installFactory(meterAccessibleFactory);
}

}  // namespace ondalis
