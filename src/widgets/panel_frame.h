#pragma once

#include <QColor>
#include <QRect>

class QPainter;

namespace ondalis {

// The frame every instrument, parameter field and raised label sits in: a raised bevel, then
// a plain border in the button-face colour. Sides can be left open so stacked fields read as
// one.
struct PanelFrame {
    int bevelWidth = 2;
    int borderWidth = 2;
    bool left = true;
    bool top = true;
    bool right = true;
    bool bottom = true;
    QColor background{};  // ColBgnd: what the control's own face leaves free

    // The area left inside the frame on the drawn sides.
    QRect inner(const QRect& outer) const;
    // The frame with its inside filled in the background colour.
    void draw(QPainter& p, const QRect& outer) const;
    // Bevel and border only: the inside is left as it was (a transparent control).
    void drawEdge(QPainter& p, const QRect& outer) const;
};

}  // namespace ondalis
