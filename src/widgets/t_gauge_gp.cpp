#include "widgets/t_gauge_gp.h"

#include <QPainter>
#include <algorithm>

#include "widgets/value_announce.h"

namespace ondalis {

TGaugeGp::TGaugeGp(const Settings& settings, QWidget* parent)
    : QWidget(parent),
      settings_(settings),
      model_(settings.valueMin, settings.valueMax, settings.segmWidth, settings.segmGap) {
    // The frame and the segments cover every pixel; told so, Qt repaints a changed segment
    // without first painting the group box and the window under it.
    const QColor inside =
        settings.frame.background.isValid() ? settings.frame.background : colors::kBtnFace;
    const bool opaque = inside.alpha() == 255 && settings.segmColor.alpha() == 255 &&
                        settings.colBack.alpha() == 255;
    setAttribute(Qt::WA_OpaquePaintEvent, opaque);
}

void TGaugeGp::setValue(double value) {
    const int litBefore = litSegments();
    if (!model_.setValue(value)) return;
    // The value moves with nearly every byte received, the lit segments only now and then:
    // repaint just the segments that changed.
    const int lit = litSegments();
    if (lit != litBefore) {
        update(segmentRect(std::min(lit, litBefore))
                   .united(segmentRect(std::max(lit, litBefore) - 1)));
    }
    announceValueChange(this, model_.value());
}

int TGaugeGp::segmentCount() const {
    return model_.segmentCount(innerRect().width());
}

int TGaugeGp::litSegments() const {
    return model_.litSegments(innerRect().width());
}

QRect TGaugeGp::segmentRect(int index) const {
    const QRect inner = innerRect();
    return QRect(inner.left() + index * model_.pitch(), inner.top(), model_.segmWidth(),
                 inner.height());
}

void TGaugeGp::paintEvent(QPaintEvent*) {
    QPainter p(this);
    drawFrame(p);
    drawSegments(p);
}

void TGaugeGp::drawFrame(QPainter& p) const {
    p.save();
    settings_.frame.draw(p, rect());
    p.restore();
}

void TGaugeGp::drawSegments(QPainter& p) const {
    p.save();
    const int count = segmentCount();
    const int lit = litSegments();
    p.setPen(settings_.segmBorder ? QPen(settings_.colBorder) : QPen(Qt::NoPen));
    for (int i = 0; i < count; ++i) {
        const QRect r = segmentRect(i);
        if (i < lit) {
            p.fillRect(r, settings_.segmColor);
        } else {
            p.fillRect(r, settings_.colBack);
            if (settings_.segmBorder) p.drawRect(r.adjusted(0, 0, -1, -1));
        }
    }
    p.restore();
}

}  // namespace ondalis
