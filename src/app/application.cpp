#include "app/application.h"

#include <QAccessible>
#include <QApplication>
#include <QIcon>
#include <QStyleFactory>

#include "widgets/kit_accessible.h"

namespace ondalis {

void setUpApplication(QApplication& app) {
    QApplication::setApplicationName("Ondalis");
    // The installed desktop entry's name, so docks and Wayland compositors group the window
    // under it. No display name: Qt would append it to the window caption.
    QGuiApplication::setDesktopFileName("ondalis");
    // The icons are built in, so the window has one even when the panel is not installed.
    QIcon icon;
    for (int size : {16, 32, 48, 64, 128, 256})
        icon.addFile(QString(":/icons/%1x%1/apps/ondalis.png").arg(size), QSize(size, size));
    QApplication::setWindowIcon(icon);
    // One look on every desktop, close to the flat grey panels operators know.
    app.setStyle(QStyleFactory::create("Fusion"));
    // Before any control exists: Qt keeps the first interface it makes for an object.
    QAccessible::installFactory(kitAccessibleFactory);
}

}  // namespace ondalis
