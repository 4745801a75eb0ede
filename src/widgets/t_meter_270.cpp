/*
 * Draws a dial meter in a 200-unit square and repaints only the parts that change. A step of the
 * model reaches afterStep, which converts values to angles with angleFor and requests the areas
 * the pointers leave and enter. drawStatic paints the face, scale and captions, while drawMoving
 * paints whatever can change between steps. Requests and painting must use the same geometry, so
 * the area helpers build on the shapes, transforms and constants the drawing uses. Angles run
 * clockwise from the lower left, 0 to 270.
 */
#include "widgets/t_meter_270.h"

#include <QPainter>
#include <QPainterPath>
#include <QResizeEvent>
#include <algorithm>
#include <cmath>
#include <numbers>

#include "widgets/meter_format.h"
#include "widgets/scale_map.h"
#include "widgets/seven_segment.h"

namespace ondalis {

namespace {

// The face is laid out in a 200 × 200 logical square that is scaled to the control.
constexpr double kSide = 200;
const QPointF kCenter{100, 100};
constexpr double kSweep = 270;
// The band spans radii 78 to 84, inside the 72 to 88 of the main ticks, so the ticks cross the
// coloured arcs.
constexpr double kBandRadius = 81, kBandWidth = 6;
constexpr double kMainTickIn = 72, kMinorTickIn = 79, kTickOut = 88;
constexpr double kLabelRadius = 59;
constexpr double kPointerLength = 82, kPeakLength = 64, kHubRadius = 9;
constexpr double kHubOutline = 1.5;
const QRectF kHub{kCenter.x() - kHubRadius, kCenter.y() - kHubRadius, 2 * kHubRadius,
                  2 * kHubRadius};
const QRectF kReadout{70, 148, 60, 23};
const QRectF kCaption{40, 172, 120, 20};
constexpr double kLedRadius = 5;
const QPointF kLed1{20, 182}, kLed2{180, 182};
constexpr double kMarkerOffset = 13;  // below the end labels
// Pointer moves smaller than this (in logical units at its tip) are not worth a repaint.
constexpr double kPointerResolution = 0.15;
// The pointers pointing straight up from the centre, in face units.
const QPolygonF kPointerShape({QPointF(-3.5, 14), QPointF(-1.2, -kPointerLength),
                               QPointF(1.2, -kPointerLength), QPointF(3.5, 14)});
const QPolygonF kPeakShape({QPointF(-2.2, 0), QPointF(-1, -kPeakLength), QPointF(1, -kPeakLength),
                            QPointF(2.2, 0)});

// Turns a pointer shape to `angle` degrees along the scale, about the centre.
QTransform pointerTransform(double angle) {
    // Qt applies the later call first: a point is rotated about the shape's origin, then moved to
    // the centre. The shapes point up, which is the middle of the scale, hence the 135 degrees
    // taken off: angle 0 turns the pointer by -135, to the lower left.
    QTransform t;
    t.translate(kCenter.x(), kCenter.y());
    t.rotate(angle - kSweep / 2);
    return t;
}

// Where a point at `angle` degrees along the scale lies, at radius r from the centre.
QPointF polar(double angle, double r) {
    // Converts to the mathematical angle, counterclockwise from three o'clock: 0 becomes 225, 135
    // becomes 90 (straight up) and 270 becomes -45. The sine is negated because y grows downwards
    // on the device.
    const double m = (225 - angle) * std::numbers::pi / 180;
    return kCenter + QPointF(r * std::cos(m), -r * std::sin(m));
}

QRectF labelBox(double angle) {
    const QPointF at = polar(angle, kLabelRadius);
    return {at.x() - 20, at.y() - 9, 40, 18};
}

// `end` picks the upper end of the scale. Being derived from the label's box, the marker follows
// any change of the label radius.
QPointF markerAt(bool end) {
    return labelBox(end ? kSweep : 0).center() + QPointF(0, kMarkerOffset);
}

}  // namespace

TMeter270::TMeter270(const Settings& s, DisplayClock& clock, QWidget* parent)
    : MeterWidget(s.meter, clock, parent), s_(s) {
    shownAngle_ = angleFor(model_.shown());
    peakAngle_ = angleFor(model_.peak());
}

double TMeter270::angleFor(double shown) const {
    // Clamping keeps a pointer at 0 or 270 when the value leaves the scale; the range marker then
    // tells the operator so.
    return ScaleMap(s_.meter.valueStart, s_.meter.valueEnd, 0, kSweep).clampedTransform(shown);
}

void TMeter270::afterStep(bool changed) {
    if (!changed) return;
    const double angle = angleFor(model_.shown());
    const double peak = angleFor(model_.peak());
    // A turn is measured as the distance the tip travels, so at length 82 the threshold of 0.15
    // units is reached at about 0.105 degrees, and at the peak pointer's 64 at about 0.134.
    const double perDegree = std::numbers::pi / 180;
    const bool pointerMoved =
        std::fabs(angle - shownAngle_) * perDegree * kPointerLength >= kPointerResolution ||
        (s_.meter.peakMode != PeakMode::None &&
         std::fabs(peak - peakAngle_) * perDegree * kPeakLength >= kPointerResolution);
    if (pointerMoved) {
        // Where the pointers were and where they are now; the rest of the face stays.
        updateArea(pointerArea(shownAngle_) | pointerArea(angle));
        if (s_.meter.peakMode != PeakMode::None) updateArea(peakArea(peakAngle_) | peakArea(peak));
        // Stored only when a repaint was requested, so that moves too small to count add up until
        // they pass the threshold instead of being lost.
        shownAngle_ = angle;
        peakAngle_ = peak;
    }
    // Outside the pointer test, because the text or the range state can change while the pointers
    // stay within the threshold.
    updateReadoutAndMarkers(toDevice(kReadout));
}

QRect TMeter270::pointerArea(double angle) const {
    return toDevice(pointerTransform(angle).map(kPointerShape).boundingRect());
}

QRect TMeter270::peakArea(double angle) const {
    return toDevice(pointerTransform(angle).map(kPeakShape).boundingRect());
}

// The outline is centred on the circle's edge, so half its width lies outside; a full width is
// added on each side. drawHub also uses this rectangle as the size and place of its image.
QRect TMeter270::hubArea() const {
    const double m = kHubOutline;
    return faceTransform().mapRect(kHub.adjusted(-m, -m, m, m)).toAlignedRect();
}

QRect TMeter270::markerRect(bool end) const {
    const QPointF at = markerAt(end);
    return toDevice(QRectF(at.x() - 6, at.y() - 5, 12, 10));
}

QTransform TMeter270::faceTransform() const {
    const QRect inner = s_.frame.inner(rect());
    // The smaller side sets the scale and the rest is split evenly: an inner area of 300 × 200
    // gives a scale of 1 and a margin of 50 left and right.
    const double side = std::min(inner.width(), inner.height());
    const double k = side / kSide;
    QTransform t;
    t.translate(inner.left() + (inner.width() - side) / 2,
                inner.top() + (inner.height() - side) / 2);
    t.scale(k, k);
    return t;
}

QRect TMeter270::toDevice(const QRectF& logical) const {
    // Two pixels more on each side make room for antialiased edges and for the pointer's outline,
    // which the bounding box of the bare shape leaves out.
    return faceTransform().mapRect(logical).toAlignedRect().adjusted(-2, -2, 2, 2);
}

void TMeter270::drawStatic(QPainter& p) const {
    // The frame is drawn in widget pixels, so it has to come before the face transform is set.
    s_.frame.draw(p, rect());
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    p.setTransform(faceTransform());
    drawFace(p);
    drawScale(p);
    drawCaption(p);
    drawLedPair(p, s_, kLed1, kLed2, kLedRadius, 1);
    if (s_.dispEnable) paintReadoutFrame(p, kReadout, readoutColors(s_));
}

void TMeter270::drawMoving(QPainter& p, const QRect& area) const {
    p.setRenderHint(QPainter::Antialiasing);
    p.setTransform(faceTransform());
    // The readout and the markers are costly to draw and mostly lie outside a pointer's move,
    // and the pointers and the hub, antialiased and turned, are the costliest shapes of all.
    if (area.intersects(toDevice(kReadout))) drawReadout(p);
    if (area.intersects(markerRect(false)) || area.intersects(markerRect(true))) drawRangeMarker(p);
    // The order of painting is the stacking order: the pointer covers the peak pointer, and the
    // hub covers the middle of both.
    if (s_.meter.peakMode != PeakMode::None && area.intersects(peakArea(angleFor(model_.peak()))))
        drawPeakPointer(p);
    if (area.intersects(pointerArea(angleFor(model_.shown())))) drawPointer(p);
    if (area.intersects(hubArea())) drawHub(p);
}

void TMeter270::drawFace(QPainter& p) const {
    p.save();
    p.setPen(QPen(s_.colShape, 2));
    p.setBrush(s_.colBack);
    // Inset by half the pen's width, so the outline ends exactly at the edge of the face.
    p.drawRoundedRect(QRectF(1, 1, kSide - 2, kSide - 2), 16, 16);
    p.restore();
}

void TMeter270::drawScale(QPainter& p) const {
    p.save();
    // Coloured arcs under the ticks.
    const ScaleZone arcs[] = {{s_.valueMinA, s_.valueMinE, s_.colMin},
                              {s_.valueMidA, s_.valueMidE, s_.colMid},
                              {s_.valueMaxA, s_.valueMaxE, s_.colMax}};
    const QRectF band(kCenter.x() - kBandRadius, kCenter.y() - kBandRadius, 2 * kBandRadius,
                      2 * kBandRadius);
    for (const auto& arc : arcs) {
        const double a0 = angleFor(arc.from), a1 = angleFor(arc.to);
        // Skips zones that are empty, reversed or wholly off the scale; in the last case clamping
        // gives both ends the same angle.
        if (a1 <= a0) continue;
        p.setPen(QPen(arc.color, kBandWidth, Qt::SolidLine, Qt::FlatCap));
        // drawArc counts sixteenths of a degree, counterclockwise from three o'clock, so the
        // clockwise span is negative: a zone from 0 to 90 starts at 3600 and spans -1440.
        p.drawArc(band, qRound((225 - a0) * 16), -qRound((a1 - a0) * 16));
    }
    // Ticks.
    const MeterSettings& m = s_.meter;
    p.setPen(QPen(s_.colScala, 1.0, Qt::SolidLine, Qt::FlatCap));
    for (double v : minorTickValues(m.valueStart, m.valueEnd, s_.scalaPart, s_.scalaPsub)) {
        const double a = angleFor(v);
        p.drawLine(polar(a, kMinorTickIn), polar(a, kTickOut));
    }
    p.setPen(QPen(s_.colScala, 2.2, Qt::SolidLine, Qt::FlatCap));
    for (double v : mainTickValues(m.valueStart, m.valueEnd, s_.scalaPart)) {
        const double a = angleFor(v);
        p.drawLine(polar(a, kMainTickIn), polar(a, kTickOut));
    }
    // Labels at the main ticks.
    p.setFont(s_.font);
    p.setPen(s_.fontColor);
    const std::vector<double> ticks = mainTickValues(m.valueStart, m.valueEnd, s_.scalaPart);
    const std::vector<std::string> labels =
        scaleLabels(ScaleKind::Dial, m.valueStart, m.valueEnd, s_.scalaPart);
    // Labels and ticks are paired by index, so both lists must come from the same range and
    // division, and there must not be more labels than ticks.
    for (std::size_t i = 0; i < labels.size(); ++i) {
        p.drawText(labelBox(angleFor(ticks[i])), Qt::AlignCenter,
                   QString::fromStdString(labels[i]));
    }
    p.restore();
}

void TMeter270::drawCaption(QPainter& p) const {
    p.save();
    p.setFont(s_.font);
    p.setPen(s_.fontColor);
    p.drawText(kCaption, Qt::AlignCenter, s_.caption);
    p.restore();
}

void TMeter270::drawReadout(QPainter& p) const {
    if (!s_.dispEnable) return;
    paintReadoutCells(p, kReadout, model_.displayText(), kReadoutCells, readoutColors(s_),
                      readoutCache_);
}

void TMeter270::drawRangeMarker(QPainter& p) const {
    if (!model_.outOfRange() || !blinkPhase()) return;
    p.save();
    p.setPen(Qt::NoPen);
    // On a black face the marker is white, whatever the pointer's colour.
    p.setBrush(s_.colBack == colors::kBlack ? colors::kWhite : s_.colPointer);
    const QPointF at = markerAt(model_.overRange());
    p.drawPolygon(QPolygonF({at + QPointF(0, -4), at + QPointF(5, 3), at + QPointF(-5, 3)}));
    p.restore();
}

void TMeter270::drawPeakPointer(QPainter& p) const {
    if (s_.meter.peakMode == PeakMode::None) return;
    const QTransform face = p.worldTransform();
    // The pointer's own transform goes on the left so that it applies before the face's; the face
    // transform is put back afterwards for whatever is drawn next.
    p.setWorldTransform(pointerTransform(angleFor(model_.peak())) * face);
    paintPointerShape(p, kPeakShape, s_.colPeakPtr, Qt::NoPen);
    p.setWorldTransform(face);
}

void TMeter270::drawPointer(QPainter& p) const {
    const QTransform face = p.worldTransform();
    p.setWorldTransform(pointerTransform(angleFor(model_.shown())) * face);
    paintPointerShape(p, kPointerShape, s_.colPointer, QPen(s_.colPointer.darker(160), 0.8));
    p.setWorldTransform(face);
}

void TMeter270::paintPointerShape(QPainter& p, const QPolygonF& shape, const QColor& fill,
                                  const QPen& outline) const {
    // The painter's pen and brush are left changed by the outline, so code drawing afterwards must
    // set its own.
    pointerFill_.fill(p, shape, fill);
    if (outline.style() == Qt::NoPen) return;
    p.setPen(outline);
    p.setBrush(Qt::NoBrush);
    p.drawPolygon(shape);
}

void TMeter270::drawHub(QPainter& p) const {
    // Outlined and antialiased, the hub is costly to draw and lies in every repaint of the
    // pointer: it is drawn once per size and copied from there.
    const QRect at = hubArea();
    const qreal dpr = p.device()->devicePixelRatioF();
    // Only the place and the pixel ratio renew the image. Code that changed the hub's colours in
    // s_ would also have to invalidate it.
    if (at != hubAt_ || hub_.devicePixelRatio() != dpr) {
        hubAt_ = at;
        hub_ = QImage(at.size() * dpr, QImage::Format_ARGB32_Premultiplied);
        hub_.setDevicePixelRatio(dpr);
        hub_.fill(Qt::transparent);
        QPainter q(&hub_);
        q.setRenderHint(QPainter::Antialiasing);
        // Shifts the hub from its place on the widget to the image's own origin.
        q.setTransform(faceTransform() * QTransform::fromTranslate(-at.left(), -at.top()));
        q.setPen(QPen(s_.colShape, kHubOutline));
        q.setBrush(s_.colCircle);
        q.drawEllipse(kHub);
    }
    p.save();
    // The image is already at device scale and `at` is in widget coordinates; under the face
    // transform it would be scaled and moved a second time.
    p.resetTransform();
    p.drawImage(at.topLeft(), hub_);
    p.restore();
}

}  // namespace ondalis
