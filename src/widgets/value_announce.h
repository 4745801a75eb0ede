#pragma once

class QObject;

namespace ondalis {

// Tells assistive technology, if any listens, that a control now holds `value`.
void announceValueChange(QObject* control, double value);

}  // namespace ondalis
