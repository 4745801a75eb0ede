#pragma once

#include <QImage>
#include <QString>
#include <QWidget>

#include "widgets/colors.h"
#include "widgets/coverage_fill.h"
#include "widgets/layout_font.h"
#include "widgets/meter_model.h"
#include "widgets/meter_widget.h"
#include "widgets/panel_frame.h"

namespace ondalis {

// Dial meter: a 270° scale from the lower left clockwise to the lower right, three coloured
// arcs, a pointer and a shorter peak pointer, a seven-segment readout with the caption under
// it and two LEDs, on a square face with rounded corners.
class TMeter270 : public MeterWidget {
    Q_OBJECT
public:
    struct Settings {
        MeterSettings meter;
        int scalaPart = 10, scalaPsub = 4;
        double valueMinA = 0, valueMinE = 0, valueMidA = 0, valueMidE = 0, valueMaxA = 0,
               valueMaxE = 0;
        QString caption;
        bool dispEnable = true;
        bool ledEnable = true;
        bool ledOn1 = false, ledOn2 = false;
        QColor colBack = colors::kNavy;    // the face
        QColor colShape = colors::kWhite;  // outline of the face and of the hub
        QColor colScala = colors::kWhite;  // ticks
        QColor colCircle = colors::kGray;  // the hub disc
        QColor colPointer = colors::kRed;
        QColor colPeakPtr = colors::kYellow;
        QColor colMin = colors::kYellow, colMid = colors::kLime, colMax = colors::kRed;
        QColor colDBack = colors::kBlack, colDRand = colors::kWhite, colDisplay = colors::kAqua;
        QColor colLed1 = colors::kRed, colLed2 = colors::kLime;
        // Scale labels and caption; the pixel size is for a 200-pixel dial and follows the
        // control's size.
        QFont font = layoutFont(QStringLiteral("Arial"), 14);
        QColor fontColor = colors::kWhite;
        PanelFrame frame{};
    };

    // Moves and blinks on `clock`, the panel's beat.
    TMeter270(const Settings&, DisplayClock& clock, QWidget* parent = nullptr);

    const Settings& settings() const { return s_; }

    // Degrees clockwise from the start of the scale, 0..270; out of range rests at an end.
    double angleFor(double shown) const;

    QSize sizeHint() const override { return {200, 200}; }

protected:
    // Paints a pointer already turned to its place: filled, then outlined unless the pen is
    // NoPen. Both pointers are drawn here and nowhere else.
    virtual void paintPointerShape(QPainter& p, const QPolygonF& shape, const QColor& fill,
                                   const QPen& outline) const;

private:
    QTransform faceTransform() const;
    void afterStep(bool changed) override;
    void drawStatic(QPainter& p) const override;
    void drawMoving(QPainter& p, const QRect& area) const override;
    QRect toDevice(const QRectF& logical) const;
    // Device areas the pointer and the peak pointer cover at an angle.
    QRect pointerArea(double angle) const;
    QRect peakArea(double angle) const;
    QRect hubArea() const;  // with its outline
    QRect markerRect(bool end) const override;

    void drawFace(QPainter& p) const;
    void drawScale(QPainter& p) const;
    void drawCaption(QPainter& p) const;
    void drawReadout(QPainter& p) const;
    void drawRangeMarker(QPainter& p) const;
    void drawPeakPointer(QPainter& p) const;
    void drawPointer(QPainter& p) const;
    void drawHub(QPainter& p) const;

    Settings s_;
    // The hub as drawn at its place on the device, and that place.
    mutable QImage hub_;
    mutable QRect hubAt_;
    // The pointers' fill, cheaper than the paint engine's on their tall thin shapes.
    mutable CoverageFill pointerFill_;
    // What the last repaint request showed, to repaint only what has moved.
    double shownAngle_ = 0, peakAngle_ = 0;
};

}  // namespace ondalis
