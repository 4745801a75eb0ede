#pragma once

#include <QColor>
#include <QHash>
#include <QList>
#include <QPixmap>
#include <QPointF>
#include <QRectF>
#include <QRegion>
#include <QSize>
#include <QStaticText>
#include <QString>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "columns.h"
#include "plot_data.h"

class QPainter;

namespace ondalis {

// One curve of a panel.
struct SeriesStyle {
    QString name;  // as the legend shows it
    QString unit;  // after a value the cursor reads
    Curve PlotData::*points;
    QColor colour;
    bool rightAxis = false;  // on the panel's second scale
    bool dashed = false;
    bool step = false;  // a commanded value: holds until the next one, or the data's end
};

struct PanelStyle {
    QString unit, rightUnit;
    std::vector<SeriesStyle> series;
    bool symmetric = false;  // an angle: its scale reaches as far below zero as above
};

// The panels every picture stacks, top to bottom.
const std::vector<PanelStyle>& plotPanels();

// The picture of a record or of the live feed: stacked panels sharing one time axis (shaft
// speed; battery voltage and current; modulation index; phase advance and offset), each
// command sent drawn as a vertical line through all of them and labelled in the top one.
// Every curve is drawn from one min/max pair per pixel column, so it costs the same at any
// number of rows and still shows a spike one row wide.
class StripChart {
public:
    struct Readout {
        std::optional<double> cursor;     // time under the mouse
        std::optional<double> reference;  // time clicked: the cursor reads differences
    };

    explicit StripChart(const PlotData& data) : data_(data) {}

    void setTitle(const QString& title) {
        if (title != title_) title_ = title, backgroundKey_.clear();
    }
    const QString& title() const { return title_; }
    void setTimeTitle(const QString& title) { timeTitle_ = title; }
    // The time range across the width.
    void setRange(double from, double to) { from_ = from, to_ = to; }
    // Scales fitted to what is in the range (a live view), rather than to all the data.
    void setFitToRange(bool fit) { fitToRange_ = fit; }
    void setReadout(const Readout& readout) { readout_ = readout; }
    // Curves one pixel wide: a live view redraws thirty times a second.
    void setThinLines(bool thin) { thinLines_ = thin; }
    // Keep what changes only with the scales in a picture between frames.
    void setCacheBackground(bool cache) { cacheBackground_ = cache; }
    // A view that scrolls frame by frame: a mark at its right edge is left to come into sight
    // as it moves, where a still picture holds it inside (a record's last row), its label to
    // the left of its line. Pulled in, it would scroll on from the wrong place.
    void setScrolling(bool scrolling) { scrolling_ = scrolling; }

    // Paints what lies in `exposed` (all of the picture when empty). True when what changes
    // only with the scales was drawn anew (with setCacheBackground).
    bool paint(QPainter& p, QSize size, const QRegion& exposed = {}) const;
    // What a frame of a scrolling view changes when the scales stay: the panels' insides and
    // the time scale.
    static QRegion movingRegion(QSize size);
    // Panel `i`'s inside, within its frame: the curves, the time grid and the command marks
    // stay in it, so it can be scrolled as it is.
    static QRect insideArea(int i, QSize size);
    // The time scale's labels under the last panel.
    static QRect timeScaleBand(QSize size);
    // What of the time scale is drawn anew once it was scrolled `shift` pixels to the left: its
    // ends, where labels come into sight and go out of it; the rest moved as it is.
    static QRegion timeScaleEnds(QSize size, int shift);

    // Where panel `i` draws its curves in a picture of `size`; all share left and right.
    static QRectF plotArea(int i, QSize size);
    // The time at `x` pixels across a picture of `size`.
    double timeAt(double x, QSize size) const;

private:
    struct Plan;
    Plan plan(int i, QSize size) const;
    void drawBackground(QPainter& p, QSize size, const std::vector<Plan>& plans) const;
    void drawPanel(QPainter& p, int i, QSize size, const Plan& plan) const;
    void drawCurves(QPainter& p, int i, QSize size, const Plan& plan, const QRegion& exposed) const;
    void drawTimeAxis(QPainter& p, QSize size, const QRegion& exposed) const;
    void drawMarks(QPainter& p, QSize size) const;
    void drawReadout(QPainter& p, QSize size) const;
    const QStaticText& timeLabel(const QString& text) const;
    // The stretches without data that reach into the range shown: the gaps, and after the last
    // row up to the range's end.
    std::vector<std::pair<double, double>> noDataSpans() const;

    const PlotData& data_;
    QString title_;
    QString timeTitle_ = "time since the record started (s)";
    double from_ = 0.0, to_ = 1.0;
    bool fitToRange_ = false;
    bool thinLines_ = false;
    bool cacheBackground_ = false;
    bool scrolling_ = false;
    mutable std::vector<ColumnCache> columnCaches_;  // per series, the panels' in turn
    mutable QPixmap background_;
    mutable std::vector<double> backgroundKey_;  // the size and the scales it was drawn for
    mutable QHash<QString, QStaticText> timeLabels_;
    Readout readout_;
};

// The value a curve has at `time`: its last point at or before it, unless one of `gaps` lies
// between them (none before its first).
std::optional<double> valueAt(const Curve& points, double time, std::span<const Gap> gaps = {});

// What the cursor reads for series `s` at `time` ("Shaft speed: 21.8838 rev/s"), or its
// difference to the value at `reference` when there is one: "no data" where `time` has none
// (in a gap, outside the rows, before the series' first reading).
QString readoutLine(const PlotData& data, const SeriesStyle& s, double time,
                    std::optional<double> reference);

// `title` and, when known, when the data's time zero was (ISO 8601 in UTC).
QString withTimeZero(const QString& title, const QString& timeZero);

// A step of 1, 2 or 5 times a power of ten giving about `ticks` ticks over `span`.
double niceStep(double span, int ticks);

// The multiples of `step` from `from` to `to` (a hair beyond either end still counts): where a
// scale puts its ticks. Counted, never stepped through by adding, so a step too small to move
// a number that large (1e17 + 1 is 1e17) gives the tick it has, not an endless loop; none at
// all when the numbers are not finite, the step not above zero, or they would be more than
// kMostTicks.
inline constexpr int kMostTicks = 1000;
std::vector<double> tickValues(double from, double to, double step);

}  // namespace ondalis
