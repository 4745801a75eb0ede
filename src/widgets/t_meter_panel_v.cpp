/*
 * Draws a vertical bar meter whose face is always 72 units wide and as tall as the control's
 * proportions give. Values become whole widget rows in yFor, and levelY brings those rows back to
 * face units for drawing, so ticks, zones, bar and peak agree on the same rows. afterStep compares
 * rows and requests the column only when one has changed; drawMoving then redraws the parts the
 * requested area touches. All geometry is computed from the current size at each call.
 */
#include "widgets/t_meter_panel_v.h"

#include <QPainter>
#include <QResizeEvent>
#include <algorithm>
#include <cmath>

#include "widgets/meter_format.h"
#include "widgets/seven_segment.h"

namespace ondalis {

namespace {

// The face is laid out 72 logical units wide (its width at the layout's 80-pixel control)
// and as tall as the control allows at that scale; the column takes what the texts leave.
constexpr double kWidth = 72;
constexpr double kHeaderHeight = 34;  // TextName and the LEDs
constexpr double kFooterHeight = 70;  // readout and Caption
constexpr double kColumnLeft = 38, kColumnRight = 54;
constexpr double kLabelRight = 27;
constexpr double kMainTickIn = 29, kMinorTickIn = 33, kTickOut = 37;
constexpr double kPeakWidth = 7, kPeakHalfHeight = 4;
constexpr double kMarkerX = 6;
constexpr double kLedRadius = 3.5;

}  // namespace

TMeterPanelV::TMeterPanelV(const Settings& s, DisplayClock& clock, QWidget* parent)
    : MeterWidget(s.meter, clock, parent), s_(s) {
    shownY_ = yFor(model_.shown());
    peakY_ = yFor(model_.peak());
}

QTransform TMeterPanelV::faceTransform() const {
    const QRect inner = s_.frame.inner(rect());
    // The width alone sets the scale, for both directions; the height only decides how long the
    // column gets.
    const double k = inner.width() / kWidth;
    QTransform t;
    t.translate(inner.left(), inner.top());
    t.scale(k, k);
    return t;
}

double TMeterPanelV::faceHeight() const {
    const QRect inner = s_.frame.inner(rect());
    // The inner height in face units: 144 × 400 pixels have a scale of 2 and give 200. The lower
    // bound of 1 keeps the division defined when the frame leaves no width.
    return inner.height() * kWidth / std::max(1, inner.width());
}

double TMeterPanelV::columnTop() const {
    return kHeaderHeight;
}

double TMeterPanelV::columnBottom() const {
    // At least one unit below the top, so that on a very short control the map's target range is
    // neither empty nor upside down: a face height of 90 gives 35, not 20.
    return std::max(columnTop() + 1, faceHeight() - kFooterHeight);
}

ScaleMap TMeterPanelV::columnMap() const {
    // The bottom comes first because rows grow downwards while values grow upwards.
    return {s_.meter.valueStart, s_.meter.valueEnd, columnBottom(), columnTop()};
}

int TMeterPanelV::yFor(double v) const {
    // Rounding happens after the face transform, so the result is a whole row of the widget and
    // not of the face.
    return qRound(faceTransform().map(QPointF(0, columnMap().clampedTransform(v))).y());
}

double TMeterPanelV::levelY(double v) const {
    // Undoes the transform the painter will apply. With a scale of 1.5 and no offset, logical row
    // 51 maps to 76.5 and rounds to 77; this returns 51.33, which is painted exactly at 77.
    return faceTransform().inverted().map(QPointF(0, yFor(v))).y();
}

QRect TMeterPanelV::toDevice(const QRectF& logical) const {
    return faceTransform().mapRect(logical).toAlignedRect().adjusted(-2, -2, 2, 2);
}

QRect TMeterPanelV::columnRect() const {
    // Reaches half a triangle above and below the column and past its right side, so the peak
    // triangle is included even when it rests at an end.
    return toDevice(QRectF(kColumnLeft, columnTop() - kPeakHalfHeight,
                           kColumnRight + kPeakWidth + 1 - kColumnLeft,
                           columnBottom() - columnTop() + 2 * kPeakHalfHeight));
}

QRectF TMeterPanelV::readoutArea() const {
    // Measured from the bottom of the face, like the caption. With a face height of 352 the column
    // ends at 282 and the readout takes 294 to 320.
    return QRectF(7, faceHeight() - 58, kWidth - 14, 26);
}

QRect TMeterPanelV::readoutRect() const {
    return toDevice(readoutArea());
}

QRect TMeterPanelV::markerRect(bool top) const {
    const double y = top ? columnTop() : columnBottom();
    return toDevice(QRectF(kMarkerX - 5, y - 5, 10, 10));
}

void TMeterPanelV::afterStep(bool changed) {
    if (!changed) return;
    const int y = yFor(model_.shown());
    const int peak = yFor(model_.peak());
    // Comparing rows leaves out changes that would not move the bar by a pixel. The bar and the
    // peak share one area, so either of them repaints both.
    if (y != shownY_ || (s_.meter.peakMode != PeakMode::None && peak != peakY_)) {
        updateArea(columnRect());
        shownY_ = y;
        peakY_ = peak;
    }
    // Requested apart from the column, since the digits can change while the bar stays on its row.
    updateReadoutAndMarkers(readoutRect());
}

void TMeterPanelV::drawStatic(QPainter& p) const {
    s_.frame.draw(p, rect());
    p.setRenderHint(QPainter::Antialiasing);
    p.setTransform(faceTransform());
    drawFace(p);
    drawScale(p);
    drawTexts(p);
    drawLedPair(p, s_, {8, 13}, {kWidth - 8, 13}, kLedRadius, 0.8);
    if (s_.dispEnable) paintReadoutFrame(p, readoutArea(), readoutColors(s_));
}

void TMeterPanelV::drawMoving(QPainter& p, const QRect& area) const {
    // Antialiasing is not turned on here, as the bar is made of plain rectangles; the peak and the
    // range marker turn it on for themselves.
    p.setTransform(faceTransform());
    // A moving bar leaves the readout alone and a new readout the bar: draw what was asked.
    if (area.intersects(columnRect())) {
        drawBar(p);
        drawPeak(p);
    }
    if (area.intersects(markerRect(false)) || area.intersects(markerRect(true))) drawRangeMarker(p);
    if (area.intersects(readoutRect())) drawReadout(p);
}

void TMeterPanelV::drawFace(QPainter& p) const {
    p.save();
    p.setPen(QPen(s_.colShape, 1));
    p.setBrush(s_.colBack);
    p.drawRoundedRect(QRectF(0.5, 0.5, kWidth - 1, faceHeight() - 1), 6, 6);
    p.restore();
}

void TMeterPanelV::drawScale(QPainter& p) const {
    p.save();
    const MeterSettings& m = s_.meter;
    auto row = [&](double v) { return levelY(v) + 0.5; };  // centre of the pixel row
    p.setPen(QPen(s_.colScala, 1, Qt::SolidLine, Qt::FlatCap));
    for (double v : minorTickValues(m.valueStart, m.valueEnd, s_.scalaPart, s_.scalaPsub)) {
        p.drawLine(QPointF(kMinorTickIn, row(v)), QPointF(kTickOut, row(v)));
    }
    const std::vector<double> ticks = mainTickValues(m.valueStart, m.valueEnd, s_.scalaPart);
    for (double v : ticks) p.drawLine(QPointF(kMainTickIn, row(v)), QPointF(kTickOut, row(v)));
    p.setFont(s_.font);
    p.setPen(s_.fontColor);
    const std::vector<std::string> labels =
        scaleLabels(ScaleKind::Bar, m.valueStart, m.valueEnd, s_.scalaPart);
    for (std::size_t i = 0; i < labels.size(); ++i) {
        // The box is centred on the tick's row and ends at 27, two units before the main ticks
        // begin.
        p.drawText(QRectF(0, row(ticks[i]) - 8, kLabelRight, 16), Qt::AlignRight | Qt::AlignVCenter,
                   QString::fromStdString(labels[i]));
    }
    // The column's outline, just outside it.
    p.setPen(QPen(s_.colShape, 1));
    p.setBrush(Qt::NoBrush);
    // The pen's centre runs 1.5 units outside the column, which leaves a gap of one unit between
    // the outline and the bar. The ends come from levelY, so they match the zones' ends.
    p.drawRect(QRectF(kColumnLeft - 1.5, levelY(m.valueEnd) - 1.5, kColumnRight - kColumnLeft + 3,
                      levelY(m.valueStart) - levelY(m.valueEnd) + 3));
    p.restore();
}

void TMeterPanelV::drawTexts(QPainter& p) const {
    p.save();
    p.setFont(s_.fontCapt);
    p.setPen(s_.fontCaptColor);
    p.drawText(QRectF(0, 4, kWidth, 18), Qt::AlignCenter, s_.textName);
    p.drawText(QRectF(0, faceHeight() - 26, kWidth, 18), Qt::AlignCenter, s_.caption);
    p.restore();
}

void TMeterPanelV::drawBar(QPainter& p) const {
    p.save();
    const MeterSettings& m = s_.meter;
    // Neighbouring zones share a limit and so the same row, leaving neither gap nor overlap
    // between them.
    const ScaleZone zones[] = {{m.valueStart, s_.valueMin, s_.colMin},
                               {s_.valueMin, s_.valueMid, s_.colMid},
                               {s_.valueMid, m.valueEnd, s_.colMax}};
    // Rows are snapped to device pixels through yFor, so zone edges and the bar top are crisp.
    const double level = levelY(model_.shown());
    for (const auto& z : zones) {
        const double bottom = levelY(z.from), top = levelY(z.to);
        // Drops empty or reversed zones, which also guarantees the ordered bounds std::clamp
        // requires.
        if (bottom <= top) continue;
        // The boundary between dimmed and lit within this zone. For rows 100 to 200 and a level at
        // 150, the upper half is dimmed and the lower half lit. A level above the zone gives 100,
        // all lit; one below gives 200, all dimmed.
        const double litTop = std::clamp(level, top, bottom);
        p.fillRect(QRectF(kColumnLeft, top, kColumnRight - kColumnLeft, litTop - top),
                   maskedColor(z.color, s_.colAnd));
        p.fillRect(QRectF(kColumnLeft, litTop, kColumnRight - kColumnLeft, bottom - litTop),
                   z.color);
    }
    p.restore();
}

void TMeterPanelV::drawPeak(QPainter& p) const {
    if (s_.meter.peakMode == PeakMode::None) return;
    const double y = levelY(model_.peak()) + 0.5;
    // The tip touches the column's right edge and points at the peak's row.
    const QPolygonF triangle({QPointF(kColumnRight, y),
                              QPointF(kColumnRight + kPeakWidth, y - kPeakHalfHeight),
                              QPointF(kColumnRight + kPeakWidth, y + kPeakHalfHeight)});
    // Drawn on every step of the bar: the dial's fill, the engine's pixels for less work.
    if (s_.colPeakPtr.alpha() == 255) {
        peakFill_.fill(p, triangle, s_.colPeakPtr);
        return;
    }
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(s_.colPeakPtr);
    p.drawPolygon(triangle);
    p.restore();
}

void TMeterPanelV::drawRangeMarker(QPainter& p) const {
    if (!model_.outOfRange() || !blinkPhase()) return;
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(s_.colBack == colors::kBlack ? colors::kWhite : s_.colPointer);
    // Exactly one marker is drawn, at the top when over range and otherwise at the bottom, its tip
    // pointing right towards the scale. It must stay inside markerRect, which decides whether it
    // is drawn at all.
    const double y =
        (model_.overRange() ? levelY(s_.meter.valueEnd) : levelY(s_.meter.valueStart)) + 0.5;
    p.drawPolygon(QPolygonF(
        {QPointF(kMarkerX + 3.5, y), QPointF(kMarkerX - 3, y - 4), QPointF(kMarkerX - 3, y + 4)}));
    p.restore();
}

void TMeterPanelV::drawReadout(QPainter& p) const {
    // With the display off drawStatic leaves out the readout's frame as well, so no empty box
    // remains.
    if (!s_.dispEnable) return;
    paintReadoutCells(p, readoutArea(), model_.displayText(), kReadoutCells, readoutColors(s_),
                      readoutCache_);
}

}  // namespace ondalis
