#pragma once

#include <QRect>

class QPainter;

namespace ondalis {

// The 3-D edge of the operator controls: a button, a knob or a groove. Two pixels draw a
// darker outer line and a softer inner one; one pixel only the outer line.
enum class Bevel { Raised, Sunken };
void drawBevel(QPainter& p, const QRect& r, Bevel style, int width = 2);

}  // namespace ondalis
