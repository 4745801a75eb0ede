#pragma once

#include <QString>

class QWidget;

namespace ondalis {

// The message as the error box shows it: a full stop is added when the last character
// sorts after '.', so "…flottante" gets one and "…)" or "… !" stay as they are.
QString withFullStop(const QString& message);

// Modal critical box titled with the application name, one OK button.
void showErrorBox(QWidget* parent, const QString& message);

}  // namespace ondalis
