/*
 * Settles the end of a message, then shows it in a box that blocks in exec() until the operator
 * dismisses it.
 */
#include "app/error_box.h"

#include <QApplication>
#include <QMessageBox>

namespace ondalis {

QString withFullStop(const QString& message) {
    // back() needs a character, hence the empty test first.
    if (!message.isEmpty() && message.back() > QChar('.')) return message + '.';
    return message;
}

void showErrorBox(QWidget* parent, const QString& message) {
    QMessageBox box(QMessageBox::Critical, QApplication::applicationName(), withFullStop(message),
                    QMessageBox::Ok, parent);
    box.setObjectName("ErrorBox");
    box.exec();
}

}  // namespace ondalis
