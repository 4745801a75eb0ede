/*
 * Builds the controls' edges from one-pixel rings, whose light and dark sides make a face look
 * raised or sunken. The groove and the knob fill their rectangle first and then lay the bevel over
 * or around it.
 */
#include "widgets/control_bevel.h"

#include <QPainter>

#include "widgets/colors.h"

namespace ondalis {

namespace {
// The second colour takes the top right and bottom left corners: in a 10 pixel square at 0 the top
// line ends at 8, the right one fills column 9.
void ring(QPainter& p, const QRect& r, const QColor& topLeft, const QColor& bottomRight) {
    p.setPen(topLeft);
    p.drawLine(r.left(), r.top(), r.right() - 1, r.top());
    p.drawLine(r.left(), r.top(), r.left(), r.bottom() - 1);
    p.setPen(bottomRight);
    p.drawLine(r.left(), r.bottom(), r.right(), r.bottom());
    p.drawLine(r.right(), r.top(), r.right(), r.bottom());
}
}  // namespace

void drawBevel(QPainter& p, const QRect& r, Bevel style, int width) {
    p.save();
    const bool raised = style == Bevel::Raised;
    // Light comes from the upper left: a raised edge is light there, a sunken one dark.
    ring(p, r, raised ? colors::kBtnHighlight : colors::kGray,
         raised ? colors::kGray : colors::kBtnHighlight);
    if (width > 1) {
        const QRect inner = r.adjusted(1, 1, -1, -1);
        if (raised)
            ring(p, inner, colors::kBtnHighlight, colors::kBtnShadow);
        else
            ring(p, inner, colors::kBtnShadow, colors::kBtnFace);
    }
    p.restore();
}

void drawSlideGroove(QPainter& p, const QRect& groove, const QColor& colText) {
    p.save();
    p.fillRect(groove, colText);
    // The edge lies one pixel outside the groove, so the slot keeps its full size.
    drawBevel(p, groove.adjusted(-1, -1, 1, 1), Bevel::Sunken, 1);
    p.restore();
}

void drawSlideKnob(QPainter& p, const QRect& knob, const QLine& index, const QColor& colFace,
                   const QColor& colText) {
    p.save();
    p.fillRect(knob, colFace);
    drawBevel(p, knob, Bevel::Raised);
    p.setPen(colText);
    p.drawLine(index);
    p.restore();
}

}  // namespace ondalis
