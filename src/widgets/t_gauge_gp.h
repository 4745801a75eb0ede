#pragma once

#include <QColor>
#include <QWidget>

#include "widgets/colors.h"
#include "widgets/gauge_model.h"
#include "widgets/panel_frame.h"

namespace ondalis {

// Horizontal segment gauge: a row of separate segments lit from the left in proportion to the
// value. No damping: a new value shows on the next paint.
class TGaugeGp : public QWidget {
    Q_OBJECT
public:
    struct Settings {
        double valueMin = 0, valueMax = 4095;
        int segmWidth = 8, segmGap = 1;
        QColor segmColor = colors::kNavy, colBack = colors::kBtnFace;
        bool segmBorder = true;
        QColor colBorder = colors::kGray;
        PanelFrame frame;
    };

    explicit TGaugeGp(const Settings& settings, QWidget* parent = nullptr);

    // Clamps to ValueMin..ValueMax (NaN and infinities are ignored); repaints only the
    // segments whose light changed.
    void setValue(double value);
    double value() const { return model_.value(); }
    const Settings& settings() const { return settings_; }

    // The value -> geometry map for the current size.
    int segmentCount() const;
    int litSegments() const;
    QRect segmentRect(int index) const;  // index 0 is the leftmost segment

    QSize sizeHint() const override { return {273, 25}; }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QRect innerRect() const { return settings_.frame.inner(rect()); }
    void drawFrame(QPainter& p) const;
    void drawSegments(QPainter& p) const;

    Settings settings_;
    GaugeModel model_;
};

}  // namespace ondalis
