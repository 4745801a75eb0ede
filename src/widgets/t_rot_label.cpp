/*
 * Draws one caption three times inside a frame, and since the copies overlap their order counts:
 * the light and the dark one first, the coloured one last and on top.
 */
#include "widgets/t_rot_label.h"

#include <QFontMetrics>
#include <QPainter>

namespace ondalis {

TRotLabel::TRotLabel(const Settings& settings, QWidget* parent)
    : QWidget(parent), settings_(settings) {
    setAutoFillBackground(false);  // transparent: the group box shows through
}

QSize TRotLabel::sizeHint() const {
    const QFontMetrics fm(settings_.font);
    // Frame widths count once per side; the other 2 pixels make room for the copies shifted by one
    // pixel each way.
    const int frame = 2 * (settings_.frame.bevelWidth + settings_.frame.borderWidth);
    return fm.size(Qt::TextSingleLine, settings_.caption) + QSize(2 + frame, 2 + frame);
}

void TRotLabel::paintEvent(QPaintEvent*) {
    QPainter p(this);
    drawFrame(p);
    drawCaption(p, QPoint(-1, -1), settings_.highlight);
    drawCaption(p, QPoint(1, 1), settings_.shadow);
    drawCaption(p, QPoint(0, 0), settings_.color);
}

void TRotLabel::drawFrame(QPainter& p) const {
    p.save();
    settings_.frame.drawEdge(p, rect());
    p.restore();
}

void TRotLabel::drawCaption(QPainter& p, const QPoint& offset, const QColor& color) const {
    p.save();
    p.setFont(settings_.font);
    p.setPen(color);
    const QRect inside = settings_.frame.inner(rect());
    // Keeps the shifted copies from painting over the frame.
    p.setClipRect(inside);
    p.drawText(inside.translated(offset), Qt::AlignCenter, settings_.caption);
    p.restore();
}

}  // namespace ondalis
