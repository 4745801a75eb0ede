#pragma once

class QAccessibleInterface;
class QObject;
class QString;

namespace ondalis {

// Accessible views of TNumEdit (editable text with a value), TGaugeGp (progress bar with a
// value) and TRotLabel (static text named by its caption); nullptr for anything else.
// The application installs it with QAccessible::installFactory.
QAccessibleInterface* fieldAccessibleFactory(const QString& classname, QObject* object);

}  // namespace ondalis
