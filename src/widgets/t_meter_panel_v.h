#pragma once

#include <QString>
#include <QWidget>

#include "widgets/colors.h"
#include "widgets/coverage_fill.h"
#include "widgets/layout_font.h"
#include "widgets/meter_model.h"
#include "widgets/meter_widget.h"
#include "widgets/panel_frame.h"
#include "widgets/scale_map.h"

namespace ondalis {

// Vertical bar meter: a column in three colour zones, lit up to the displayed value and
// dimmed above it, with a scale on its left, a peak triangle on its right, the name above,
// and a seven-segment readout and the unit below.
class TMeterPanelV : public MeterWidget {
    Q_OBJECT
public:
    struct Settings {
        MeterSettings meter;
        double valueMin = 0, valueMid = 0;  // upper ends of the first and second zones
        int scalaPart = 10, scalaPsub = 3;
        QString textName, caption;
        QColor colBack = colors::kNavy;
        QColor colShape = colors::kWhite;
        QColor colScala = colors::kWhite;
        QColor colPointer = colors::kRed;  // the blinking out-of-range marker
        QColor colPeakPtr = colors::kYellow;
        QColor colMin = colors::kYellow, colMid = colors::kLime, colMax = colors::kRed;
        int colAnd = 0x60;  // ANDed into each component of a zone colour above the bar
        QColor colDBack = colors::kBlack, colDRand = colors::kWhite, colDisplay = colors::kAqua;
        QColor colLed1 = colors::kRed, colLed2 = colors::kLime;
        QFont font = layoutFont(QStringLiteral("Arial"), 11);  // scale labels
        QColor fontColor = colors::kYellow;
        QFont fontCapt = layoutFont(QStringLiteral("Arial"), 11);  // TextName and Caption
        QColor fontCaptColor = colors::kWhite;
        bool dispEnable = true;
        bool ledEnable = true;
        bool ledOn1 = false, ledOn2 = false;
        PanelFrame frame{};
    };

    // Moves and blinks on `clock`, the panel's beat.
    TMeterPanelV(const Settings&, DisplayClock& clock, QWidget* parent = nullptr);

    const Settings& settings() const { return s_; }

    // The widget row of the column for a value: the bottom of the column at valueStart,
    // its top at valueEnd, clamped to the column outside the range.
    int yFor(double v) const;

    QSize sizeHint() const override { return {80, 360}; }

private:
    QTransform faceTransform() const;
    double faceHeight() const;
    double columnTop() const;
    double columnBottom() const;
    ScaleMap columnMap() const;     // value -> logical row, for the current size
    double levelY(double v) const;  // logical row of the column, snapped to device pixels
    QRect toDevice(const QRectF& logical) const;
    QRect columnRect() const;
    QRectF readoutArea() const;  // face units
    QRect readoutRect() const;
    QRect markerRect(bool top) const override;
    void afterStep(bool changed) override;
    void drawStatic(QPainter& p) const override;
    void drawMoving(QPainter& p, const QRect& area) const override;

    void drawFace(QPainter& p) const;
    void drawScale(QPainter& p) const;
    void drawTexts(QPainter& p) const;
    void drawBar(QPainter& p) const;
    void drawPeak(QPainter& p) const;
    void drawRangeMarker(QPainter& p) const;
    void drawReadout(QPainter& p) const;

    Settings s_;
    int shownY_ = 0, peakY_ = 0;
    mutable CoverageFill peakFill_;
};

}  // namespace ondalis
