#include "record_chart.h"

#include <QFont>
#include <QGraphicsLineItem>
#include <QGraphicsSimpleTextItem>
#include <QPen>
#include <QtCharts/QLineSeries>
#include <QtCharts/QValueAxis>
#include <algorithm>
#include <cmath>

namespace ondalis {

namespace {

constexpr double kHeading = 28;  // the record's name above the panels
constexpr double kLeft = 72, kRight = 72, kTop = 34, kBottom = 26;
constexpr double kTimeTitle = 20;  // under the last panel
// Points per curve and pixel of width: enough that the line looks as drawn from every point.
constexpr double kBucketsPerPixel = 1.0;

QColor commandColour(const QString& kind) {
    if (kind == "CommSwitch") return QColor(200, 30, 30);
    if (kind == "ModeSelect") return QColor(130, 40, 170);
    if (kind == "VoltageSetpoint") return QColor(20, 130, 60);
    if (kind == "PhaseAdvance") return QColor(200, 120, 0);
    return Qt::darkGray;
}

// Room above the highest point and below the lowest, and round limits.
void fitAxis(QValueAxis* axis, const QList<QList<QPointF>>& curves, double floor) {
    double lo = floor, hi = floor + 1;
    bool any = false;
    for (const auto& c : curves)
        for (const QPointF& p : c) {
            lo = any ? std::min(lo, p.y()) : p.y();
            hi = any ? std::max(hi, p.y()) : p.y();
            any = true;
        }
    if (!any) {
        lo = floor;
        hi = floor + 1;
    }
    lo = std::min(lo, floor);
    if (hi - lo < 1e-9) hi = lo + 1;
    axis->setRange(lo, hi + (hi - lo) * 0.08);
    axis->applyNiceNumbers();
}

// A step of 1, 2 or 5 times a power of ten giving about eight ticks over the span.
double niceStep(double span) {
    const double raw = span / 8;
    const double power = std::pow(10.0, std::floor(std::log10(raw)));
    for (double m : {1.0, 2.0, 5.0})
        if (m * power >= raw) return m * power;
    return 10 * power;
}

}  // namespace

RecordChart::RecordChart(const PlotData& data, const QString& title) : data_(data), title_(title) {
    heading_ = scene_.addSimpleText(title_);
    QFont f = heading_->font();
    f.setBold(true);
    f.setPointSizeF(f.pointSizeF() * 1.2);
    heading_->setFont(f);

    QChart* speed = addPanel("rev/s");
    addSeries(speed, "Shaft speed (rev/s)", data_.shaftSpeed, QColor(20, 90, 200));
    QChart* battery = addPanel("V");
    addSeries(battery, "Battery voltage (V)", data_.batteryVoltage, QColor(0, 150, 150));
    addSeries(battery, "Battery current (A)", data_.batteryCurrent, QColor(220, 60, 40), true);
    QChart* modulation = addPanel("%");
    addSeries(modulation, "Modulation index (%)", data_.modulation, QColor(90, 90, 90));
    QChart* phase = addPanel("degrees");
    addSeries(phase, "Phase offset (\u00B0)", data_.phaseOffset, QColor(140, 60, 160));
    addSeries(phase, "Phase advance sent (\u00B0)", data_.phaseAdvance, QColor(200, 120, 0));
    // The controller echoes the advance as the offset: dashed, the two stay visible together.
    auto* sent = static_cast<QLineSeries*>(phase->series().last());
    QPen dashed = sent->pen();
    dashed.setStyle(Qt::DashLine);
    sent->setPen(dashed);
    phase->axes(Qt::Horizontal).first()->setTitleVisible(true);

    auto* vAxis = qobject_cast<QValueAxis*>(battery->axes(Qt::Vertical).first());
    fitAxis(vAxis, {data_.batteryVoltage}, 0);
    auto* aAxis = qobject_cast<QValueAxis*>(battery->axes(Qt::Vertical).last());
    fitAxis(aAxis, {data_.batteryCurrent}, 0);
    fitAxis(qobject_cast<QValueAxis*>(speed->axes(Qt::Vertical).first()), {data_.shaftSpeed}, 0);
    fitAxis(qobject_cast<QValueAxis*>(modulation->axes(Qt::Vertical).first()), {data_.modulation},
            0);
    auto* degrees = qobject_cast<QValueAxis*>(phase->axes(Qt::Vertical).first());
    fitAxis(degrees, {data_.phaseOffset, data_.phaseAdvance}, 0);
    if (degrees->max() < 1 && degrees->min() > -1) degrees->setRange(-1, 1);
}

QChart* RecordChart::addPanel(const QString& unit) {
    auto* chart = new QChart;
    chart->legend()->setAlignment(Qt::AlignTop);
    chart->setMargins({0, 0, 0, 0});
    chart->setBackgroundRoundness(0);
    auto* time = new QValueAxis;
    const double span = std::max(data_.end, data_.start + 1) - data_.start;
    const double step = niceStep(span);
    time->setRange(data_.start, data_.start + span);
    time->setTickType(QValueAxis::TicksDynamic);
    time->setTickAnchor(0);
    time->setTickInterval(step);
    time->setLabelFormat(step < 1 ? "%.1f" : "%.0f");
    time->setTitleText("time since the record started (s)");
    time->setTitleVisible(false);  // shown once, under the last panel
    chart->addAxis(time, Qt::AlignBottom);
    auto* y = new QValueAxis;
    y->setTitleText(unit);
    y->setLabelFormat("%.3g");
    chart->addAxis(y, Qt::AlignLeft);
    scene_.addItem(chart);
    panels_.append(chart);
    return chart;
}

void RecordChart::addSeries(QChart* panel, const QString& name, const QList<QPointF>& points,
                            QColor colour, bool rightAxis) {
    auto* series = new QLineSeries;
    series->setName(name);
    QPen pen(colour);
    pen.setWidthF(1.5);
    series->setPen(pen);
    // An hour holds some 36000 readings of each kind: the full list stays in the data, the
    // series gets the peaks of each pixel column.
    series->replace(decimate(points, data_.start, std::max(data_.end, data_.start + 1), 2000));
    panel->addSeries(series);
    series->attachAxis(panel->axes(Qt::Horizontal).first());
    if (rightAxis) {
        auto* y = new QValueAxis;
        y->setTitleText("A");
        y->setLabelFormat("%.3g");
        y->setLinePenColor(colour);
        y->setLabelsColor(colour);
        panel->addAxis(y, Qt::AlignRight);
        series->attachAxis(y);
    } else {
        series->attachAxis(panel->axes(Qt::Vertical).first());
    }
}

void RecordChart::setSize(QSizeF size) {
    size_ = size;
    scene_.setSceneRect(QRectF(QPointF(0, 0), size));
    heading_->setPos(kLeft, 6);
    // Every panel's plot area is as high as the others; the last one's time title hangs
    // below it.
    const double h = (size.height() - kHeading - kTimeTitle) / panels_.size();
    for (int i = 0; i < panels_.size(); ++i) {
        QChart* c = panels_[i];
        const double extra = i == panels_.size() - 1 ? kTimeTitle : 0;
        c->setGeometry(0, kHeading + i * h, size.width(), h + extra);
        c->setPlotArea(QRectF(kLeft, kTop, size.width() - kLeft - kRight, h - kTop - kBottom));
    }
    placeMarks();
}

void RecordChart::placeMarks() {
    for (QGraphicsItem* m : marks_) delete m;
    marks_.clear();
    const double span = std::max(data_.end, data_.start + 1) - data_.start;
    double lastLabel = -1e9;
    for (const CommandMark& cmd : data_.commands) {
        QPen pen(commandColour(cmd.kind));
        pen.setWidthF(1);
        pen.setStyle(Qt::DashLine);
        double x = 0;
        for (QChart* c : panels_) {
            const QRectF area = c->plotArea();
            // On a pixel's centre, so a one-pixel line stays one pixel of its colour.
            x = std::floor(area.left() + (cmd.time - data_.start) / span * area.width()) + 0.5;
            auto* line = new QGraphicsLineItem(x, area.top(), x, area.bottom(), c);
            line->setPen(pen);
            line->setZValue(10);
            marks_.push_back(line);
        }
        // Labels read upwards along their line; one that would overlap the last is left out,
        // the line still shows the command.
        QChart* top = panels_.first();
        auto* label = new QGraphicsSimpleTextItem(cmd.label, top);
        QFont f = label->font();
        f.setPointSizeF(f.pointSizeF() * 0.85);
        label->setFont(f);
        label->setBrush(commandColour(cmd.kind));
        const QRectF box = label->boundingRect();
        if (x - lastLabel < box.height() + 1) {
            delete label;
            continue;
        }
        label->setRotation(-90);
        label->setPos(x + 1, top->plotArea().top() + box.width() + 4);
        label->setZValue(11);
        marks_.push_back(label);
        lastLabel = x;
    }
}

}  // namespace ondalis
