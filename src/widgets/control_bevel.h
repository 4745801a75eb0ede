#pragma once

#include <QLine>
#include <QRect>

class QColor;
class QPainter;

namespace ondalis {

// The 3-D edge of the operator controls: a button, a knob or a groove. Two pixels draw a
// darker outer line and a softer inner one; one pixel only the outer line.
enum class Bevel { Raised, Sunken };
void drawBevel(QPainter& p, const QRect& r, Bevel style, int width = 2);

// The slides' track: a dark slot of the text colour set into the face.
void drawSlideGroove(QPainter& p, const QRect& groove, const QColor& colText);
// The slides' knob: raised in the face colour, with an index line in the text colour that
// marks the exact value.
void drawSlideKnob(QPainter& p, const QRect& knob, const QLine& index, const QColor& colFace,
                   const QColor& colText);

}  // namespace ondalis
