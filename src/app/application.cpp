#include "app/application.h"

#include <QApplication>
#include <QStyleFactory>

namespace ondalis {

void setUpApplication(QApplication& app) {
    QApplication::setApplicationName("Ondalis");
    // One look on every desktop, close to the flat grey panels operators know.
    app.setStyle(QStyleFactory::create("Fusion"));
}

}  // namespace ondalis
