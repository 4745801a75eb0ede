/*
 * Paints a raised frame around a rectangle and works out the area it leaves free. Both drawing
 * methods take the inside from the same inset calculation, so the filled face and the edge meet
 * without overlapping.
 */
#include "widgets/panel_frame.h"

#include <QPainter>
#include <QRegion>

#include "widgets/colors.h"

namespace ondalis {

QRect PanelFrame::inner(const QRect& outer) const {
    const int w = bevelWidth + borderWidth;
    return outer.adjusted(left ? w : 0, top ? w : 0, right ? -w : 0, bottom ? -w : 0);
}

void PanelFrame::draw(QPainter& p, const QRect& outer) const {
    p.fillRect(inner(outer), background.isValid() ? background : colors::kBtnFace);
    drawEdge(p, outer);
}

void PanelFrame::drawEdge(QPainter& p, const QRect& outer) const {
    p.save();
    // The ring goes down first because the bevel lines are drawn over its outer part. An inner
    // rectangle with no area subtracts nothing, so the whole of outer gets the face colour.
    for (const QRect& ring : QRegion(outer).subtracted(QRegion(inner(outer)))) {
        p.fillRect(ring, colors::kBtnFace);
    }
    const QRect r = outer;
    for (int i = 0; i < bevelWidth; ++i) {
        // Light on the top and left, dark on the bottom and right: raised.
        p.setPen(colors::kBtnHighlight);
        if (top) p.drawLine(r.left(), r.top() + i, r.right() - i, r.top() + i);
        if (left) p.drawLine(r.left() + i, r.top(), r.left() + i, r.bottom() - i);
        p.setPen(colors::kBtnShadow);
        if (bottom) p.drawLine(r.left() + i, r.bottom() - i, r.right(), r.bottom() - i);
        if (right) p.drawLine(r.right() - i, r.top() + i, r.right() - i, r.bottom());
    }
    p.restore();
}

}  // namespace ondalis
