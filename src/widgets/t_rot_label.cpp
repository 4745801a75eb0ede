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
    return fm.size(Qt::TextSingleLine, settings_.caption) + QSize(4, 4);
}

void TRotLabel::paintEvent(QPaintEvent*) {
    QPainter p(this);
    drawCaption(p, QPoint(-1, -1), settings_.highlight);
    drawCaption(p, QPoint(1, 1), settings_.shadow);
    drawCaption(p, QPoint(0, 0), settings_.color);
}

void TRotLabel::drawCaption(QPainter& p, const QPoint& offset, const QColor& color) const {
    p.save();
    p.setFont(settings_.font);
    p.setPen(color);
    p.drawText(rect().translated(offset), Qt::AlignCenter, settings_.caption);
    p.restore();
}

}  // namespace ondalis
