#include "strip_chart.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPolygonF>
#include <QRegion>
#include <algorithm>
#include <cmath>

#include "columns.h"
#include "telemetry/scales.h"

namespace ondalis {

namespace {

constexpr double kHeading = 28;  // the title above the panels
constexpr double kLeft = 72, kRight = 72, kTop = 34, kBottom = 26;
constexpr double kTimeTitle = 20;  // under the last panel
constexpr int kLabelReach = 40;    // how far a time label stands out either side of its tick
// Between a scale's ends and the frame: a curve lying on either end stays in sight, off the
// frame's line.
constexpr double kPad = 4;

const QColor kNoData(236, 236, 236), kNoDataInk(150, 150, 150), kEvent(50, 50, 50);
// A protective limit's trip: redder than the communication switch's dashed red, and solid.
const QColor kTrip(230, 0, 0);
constexpr char kNoDataText[] = "no data";

const QColor kFrame(160, 160, 160), kGrid(230, 230, 230), kText(60, 60, 60), kCursor(40, 40, 40),
    kReference(120, 120, 120);

// A test sequence's marks: a verdict as strong as a trip, green for a pass and magenta for a
// failure or a stop (neither the trip's red nor a command's colour); its start and end thin and
// grey; the instructions it carried out short dark ticks along the top, kTick pixels.
const QColor kPass(0, 160, 40), kFail(210, 0, 160), kSequenceEdge(130, 130, 130),
    kInstruction(100, 100, 100);
constexpr double kTick = 7;

QColor commandColour(const QString& kind) {
    if (kind == "CommSwitch") return QColor(200, 30, 30);
    if (kind == "ModeSelect") return QColor(130, 40, 170);
    if (kind == "VoltageSetpoint") return QColor(20, 130, 60);
    if (kind == "PhaseAdvance") return QColor(200, 120, 0);
    return Qt::darkGray;
}

bool isVerdict(const QString& kind) {
    return kind == kSequencePassMark || kind == kSequenceFailMark || kind == kSequenceStoppedMark;
}

// How a mark's line is drawn: its colour is also its label's.
QPen markPen(const CommandMark& m) {
    if (m.kind == kTripMark) return QPen(kTrip, 2);
    if (m.kind == kSequencePassMark) return QPen(kPass, 2);
    if (isVerdict(m.kind)) return QPen(kFail, 2);
    if (m.kind == kSequenceStartMark || m.kind == kSequenceEndMark) return QPen(kSequenceEdge, 1);
    if (m.kind == kPortOpenMark || m.kind == kPortClosedMark || m.kind == kFeedLostMark)
        return QPen(kEvent, 1);
    return QPen(commandColour(m.kind), 1, Qt::DashLine);
}

// Digits after the point that tell ticks `step` apart.
int decimals(double step) {
    return std::max(0, int(-std::floor(std::log10(step) + 1e-9)));
}

struct Scale {
    double lo = 0, hi = 1, step = 0.2;
    // `area` as plotArea gives it.
    double y(double v, const QRectF& area) const {
        return area.bottom() - kPad - (v - lo) / (hi - lo) * (area.height() - 2 * kPad);
    }
};

// Farther than any reading goes, near enough that a scale's span and the room above it stay
// finite: a row may hold 1.7e308 and another -1.7e308, and their difference is inf.
constexpr double kFarthest = 1e300;

// Where a scale's ends lie in a plot area.
QRectF valueArea(const QRectF& area) {
    return area.adjusted(0, kPad, 0, -kPad);
}

// Room above the highest point, zero always in sight, round limits.
Scale fit(double lo, double hi, bool any) {
    if (!any) lo = 0, hi = 1;
    lo = std::clamp(lo, -kFarthest, 0.0);
    hi = std::clamp(hi, 0.0, kFarthest);
    if (hi - lo < 1e-9) hi = lo + 1;
    hi += (hi - lo) * 0.08;
    Scale s;
    s.step = niceStep(hi - lo, 5);
    s.lo = std::floor(lo / s.step) * s.step;
    s.hi = std::ceil(hi / s.step - 1e-9) * s.step;
    return s;
}

// The points series `s` draws: a commanded value holds up to the data's last row, on a copy in
// `held` (a step's few points; the readings' curves are drawn as they are).
const Curve& curveOf(const SeriesStyle& s, const PlotData& data, Curve& held) {
    const Curve& points = data.*s.points;
    if (!s.step || points.isEmpty() || !(points.back().x() < data.end) ||
        data.gapAfter(points.back().x()))
        return points;
    held = points;
    held.append(data.end, points.kept(std::size_t(points.size()) - 1));
    return held;
}

QString number(double v) {
    return QString::number(v, 'g', 6);
}

}  // namespace

const std::vector<PanelStyle>& plotPanels() {
    // Names and units as the table of kinds has them.
    const auto of = [](const char* name, Curve PlotData::*points, QColor colour) {
        const Kind* k = findKind(name);
        return SeriesStyle{QString::fromUtf8(k->label), QString::fromUtf8(k->unit), points, colour};
    };
    static const std::vector<PanelStyle> panels = [&] {
        SeriesStyle current = of("BatteryCurrent", &PlotData::batteryCurrent, QColor(220, 60, 40));
        current.rightAxis = true;
        // The controller echoes the advance as the offset: dashed, the two stay visible together.
        SeriesStyle advance = of("PhaseAdvance", &PlotData::phaseAdvance, QColor(200, 120, 0));
        advance.name += " sent";
        advance.dashed = advance.step = true;
        const SeriesStyle offset = of("PhaseOffset", &PlotData::phaseOffset, QColor(140, 60, 160));
        const SeriesStyle voltage =
            of("BatteryVoltage", &PlotData::batteryVoltage, QColor(0, 150, 150));
        const SeriesStyle modulation =
            of("ModulationIndex", &PlotData::modulation, QColor(90, 90, 90));
        const SeriesStyle speed{kShaftSpeed.label, kShaftSpeed.unit, &PlotData::shaftSpeed,
                                QColor(20, 90, 200)};
        return std::vector<PanelStyle>{
            {speed.unit, {}, {speed}},
            {voltage.unit, current.unit, {voltage, current}},
            {modulation.unit, {}, {modulation}},
            {"degrees", {}, {offset, advance}, true},
        };
    }();
    return panels;
}

QString withTimeZero(const QString& title, const QString& timeZero) {
    return timeZero.isEmpty() ? title : title + " \u00B7 time zero " + timeZero;
}

double niceStep(double span, int ticks) {
    const double raw = span / ticks;
    if (!(raw > 0)) return 1;
    const double power = std::pow(10.0, std::floor(std::log10(raw)));
    for (double m : {1.0, 2.0, 5.0})
        if (m * power >= raw * (1 - 1e-9)) return m * power;
    return 10 * power;
}

std::vector<double> tickValues(double from, double to, double step) {
    const double first = std::ceil(from / step - 1e-9), last = std::floor(to / step + 1e-9);
    const double count = last - first + 1;
    if (!(step > 0) || !std::isfinite(step) || !std::isfinite(first) || !std::isfinite(last) ||
        !(count >= 1) || count > kMostTicks)
        return {};
    std::vector<double> ticks;
    for (int i = 0; i < int(count); ++i) ticks.push_back((first + i) * step);
    return ticks;
}

QString readoutLine(const PlotData& data, const SeriesStyle& s, double time,
                    std::optional<double> reference) {
    Curve held;
    const Curve& points = curveOf(s, data, held);
    const auto at = [&](double t) {
        return data.hasDataAt(t) ? valueAt(points, t, data.gaps) : std::nullopt;
    };
    const auto v = at(time);
    const auto r = reference ? at(*reference) : std::nullopt;
    if (!v) return s.name + ": no data";
    // With no data at the reference there is no difference to read: the value itself.
    if (r)
        return QString("\u0394 %1: %2%3 %4")
            .arg(s.name, *v - *r >= 0 ? "+" : "", number(*v - *r), s.unit);
    return QString("%1: %2 %3").arg(s.name, number(*v), s.unit);
}

std::optional<double> valueAt(const Curve& points, double time, std::span<const Gap> gaps) {
    const std::size_t after = points.firstPast(time);
    if (after == 0) return std::nullopt;
    if (gapBetween(gaps, points.x(after - 1), time)) return std::nullopt;
    return points.y(after - 1);
}

QRectF StripChart::plotArea(int i, QSize size) {
    const double band = (size.height() - kHeading - kTimeTitle) / double(plotPanels().size());
    return QRectF(kLeft, kHeading + i * band + kTop, size.width() - kLeft - kRight,
                  band - kTop - kBottom);
}

double StripChart::timeAt(double x, QSize size) const {
    const QRectF area = plotArea(0, size);
    return from_ + (x - area.left()) / area.width() * (to_ - from_);
}

// What a panel draws from: its curves' columns and its scales.
struct StripChart::Plan {
    std::vector<std::vector<Column>> columns;  // per series
    Scale scales[2];                           // left, right
};

StripChart::Plan StripChart::plan(int i, QSize size) const {
    const PanelStyle& panel = plotPanels()[i];
    const QRectF area = plotArea(i, size);
    const double width = columnWidth(from_, to_, area.width());
    Plan plan;
    double lo[2] = {0, 0}, hi[2] = {0, 0};
    bool any[2] = {false, false};
    std::size_t first = 0;
    for (int j = 0; j < i; ++j) first += plotPanels()[j].series.size();
    if (columnCaches_.size() < first + panel.series.size())
        columnCaches_.resize(first + panel.series.size());
    for (std::size_t k = 0; k < panel.series.size(); ++k) {
        const SeriesStyle& s = panel.series[k];
        Curve held;
        plan.columns.push_back(columnCaches_[first + k].columns(curveOf(s, data_, held), from_, to_,
                                                                width, data_.gaps));
        for (const Column& c : plan.columns.back()) {
            if (fitToRange_ && (c.time < from_ || c.time > to_)) continue;
            const int a = s.rightAxis;
            lo[a] = any[a] ? std::min(lo[a], c.lo) : c.lo;
            hi[a] = any[a] ? std::max(hi[a], c.hi) : c.hi;
            any[a] = true;
        }
    }
    plan.scales[0] = fit(lo[0], hi[0], any[0]);
    plan.scales[1] = fit(lo[1], hi[1], any[1]);
    if (panel.symmetric && plan.scales[0].lo >= -1 && plan.scales[0].hi <= 1)
        plan.scales[0] = {-1, 1, 0.5};
    return plan;
}

QRect StripChart::insideArea(int i, QSize size) {
    return plotArea(i, size).toAlignedRect().adjusted(1, 1, -1, -1);
}

QRect StripChart::timeScaleBand(QSize size) {
    // The labels may stand out either side of the last panel.
    const QRectF last = plotArea(int(plotPanels().size()) - 1, size);
    return QRectF(last.left() - kLabelReach, last.bottom() + 1, last.width() + 2 * kLabelReach, 21)
        .toAlignedRect();
}

QRegion StripChart::timeScaleEnds(QSize size, int shift) {
    // A label whose tick left the range lies within kLabelReach of the panel's left side; one
    // whose tick came into it, within kLabelReach of the columns that came into sight.
    const QRect band = timeScaleBand(size);
    QRect left = band, right = band;
    left.setRight(band.left() + 2 * kLabelReach);
    right.setLeft(band.right() - shift - 2 * kLabelReach);
    return QRegion(left) + right;
}

namespace {

// What scrolls: the panels' insides.
QRegion insides(QSize size) {
    QRegion region;
    for (int i = 0; i < int(plotPanels().size()); ++i) region += StripChart::insideArea(i, size);
    return region;
}

}  // namespace

QRegion StripChart::movingRegion(QSize size) {
    return insides(size) + timeScaleBand(size);
}

bool StripChart::paint(QPainter& p, QSize size, const QRegion& exposed) const {
    std::vector<Plan> plans;
    for (int i = 0; i < int(plotPanels().size()); ++i) plans.push_back(plan(i, size));
    bool newBackground = false;
    const QRegion shown = exposed.isEmpty() ? QRegion(QRect(QPoint(0, 0), size)) : exposed;
    if (cacheBackground_) {
        // The title, frames, scales and legends change far less often than the frames come.
        std::vector<double> key{double(size.width()), double(size.height())};
        for (const Plan& pl : plans)
            for (const Scale& sc : pl.scales) key.insert(key.end(), {sc.lo, sc.hi});
        if (key != backgroundKey_ || background_.size() != size) {
            background_ = QPixmap(size);
            QPainter bp(&background_);
            drawBackground(bp, size, plans);
            backgroundKey_ = key;
            newBackground = true;
        }
        // Rectangle by rectangle: clipped to one, the copy is a plain blit; clipped to a region
        // of several (a scrolling frame's strips), Qt copies it line by line in its thread
        // pool, waking its threads at every frame.
        for (const QRect& r : shown) {
            p.save();
            p.setClipRect(r);
            p.drawPixmap(r, background_, r);
            p.restore();
        }
    } else {
        drawBackground(p, size, plans);
    }
    drawTimeAxis(p, size, shown);
    for (int i = 0; i < int(plans.size()); ++i) drawCurves(p, i, size, plans[i], shown);
    drawMarks(p, size);
    drawReadout(p, size);
    return newBackground;
}

void StripChart::drawBackground(QPainter& p, QSize size, const std::vector<Plan>& plans) const {
    p.save();
    p.fillRect(QRect(QPoint(0, 0), size), Qt::white);
    p.setRenderHint(QPainter::Antialiasing);
    QFont heading = p.font();
    heading.setBold(true);
    heading.setPointSizeF(heading.pointSizeF() * 1.2);
    p.setFont(heading);
    p.setPen(Qt::black);
    const double room = size.width() - kLeft - 8;
    p.drawText(QRectF(kLeft, 0, room, kHeading), Qt::AlignLeft | Qt::AlignVCenter,
               QFontMetricsF(heading).elidedText(title_, Qt::ElideMiddle, room));
    p.restore();
    p.save();
    const QRectF last = plotArea(int(plotPanels().size()) - 1, size);
    p.setPen(kText);
    p.drawText(QRectF(last.left(), last.bottom() + 18, last.width(), kTimeTitle + 8),
               Qt::AlignHCenter | Qt::AlignVCenter, timeTitle_);
    p.restore();
    for (int i = 0; i < int(plans.size()); ++i) drawPanel(p, i, size, plans[i]);
}

void StripChart::drawPanel(QPainter& p, int i, QSize size, const Plan& plan) const {
    const PanelStyle& panel = plotPanels()[i];
    const QRectF area = plotArea(i, size);
    const Scale* scales = plan.scales;
    p.save();
    // Grid and the scales' labels.
    const QFontMetricsF fm(p.font());
    for (int a = 0; a < (panel.rightUnit.isEmpty() ? 1 : 2); ++a) {
        const Scale& s = scales[a];
        const QColor colour = a == 0 ? kText : panel.series.back().colour;
        for (const double v : tickValues(s.lo, s.hi, s.step)) {
            const double y = std::round(s.y(v, area)) + 0.5;
            if (a == 0) {
                p.setPen(kGrid);
                p.drawLine(QPointF(area.left(), y), QPointF(area.right(), y));
            }
            p.setPen(colour);
            const QString text = QString::number(v, 'f', decimals(s.step));
            if (a == 0)
                p.drawText(QRectF(0, y - 10, area.left() - 6, 20),
                           Qt::AlignRight | Qt::AlignVCenter, text);
            else
                p.drawText(QRectF(area.right() + 6, y - 10, kRight, 20),
                           Qt::AlignLeft | Qt::AlignVCenter, text);
        }
        // The unit, upright beside the labels.
        p.save();
        p.translate(a == 0 ? 12 : area.right() + kRight - 12, area.center().y());
        p.rotate(-90);
        p.drawText(QRectF(-area.height() / 2, -10, area.height(), 20), Qt::AlignCenter,
                   a == 0 ? panel.unit : panel.rightUnit);
        p.restore();
    }
    p.setPen(kFrame);
    p.drawRect(area);

    // The legend, centred above the plot area.
    double legendWidth = 0;
    for (const SeriesStyle& s : panel.series)
        legendWidth += 30 + fm.horizontalAdvance(s.name + " (" + s.unit + ")") + 16;
    double x = area.center().x() - legendWidth / 2;
    const double ly = area.top() - kTop / 2;
    for (const SeriesStyle& s : panel.series) {
        QPen pen(s.colour, 2);
        if (s.dashed) pen.setStyle(Qt::DashLine);
        p.setPen(pen);
        p.drawLine(QPointF(x, ly), QPointF(x + 24, ly));
        p.setPen(kText);
        const QString text = s.name + " (" + s.unit + ")";
        p.drawText(QRectF(x + 30, ly - 10, fm.horizontalAdvance(text) + 4, 20),
                   Qt::AlignLeft | Qt::AlignVCenter, text);
        x += 30 + fm.horizontalAdvance(text) + 16;
    }

    p.restore();
}

void StripChart::drawCurves(QPainter& p, int i, QSize size, const Plan& plan,
                            const QRegion& exposed) const {
    const PanelStyle& panel = plotPanels()[i];
    const QRectF area = plotArea(i, size);
    const QRect clip = (exposed & insideArea(i, size)).boundingRect();
    if (clip.isEmpty()) return;
    p.save();
    // Thin live lines are whole pixels anyway: Qt's aliased line drawing is far cheaper.
    p.setRenderHint(QPainter::Antialiasing, !thinLines_);
    // The curves, one min/max pair per pixel column.
    p.setClipRect(clip);
    const double perSecond = area.width() / (to_ - from_);
    const auto timeAtX = [&](double x) { return from_ + (x - area.left()) / perSecond; };
    const auto xAt = [&](double t) { return area.left() + (t - from_) * perSecond; };
    // Where there was no data, under the curves; said in words in the top panel where there is
    // room (placed by the gap's own times, so it scrolls with the picture).
    const QFontMetricsF fm(p.font());
    for (const auto& [a, b] : noDataSpans()) {
        const QRectF gap(QPointF(xAt(a), area.top()), QPointF(xAt(b), area.bottom()));
        p.fillRect(gap, kNoData);
        if (i == 0 && gap.width() > fm.horizontalAdvance(kNoDataText) + 12) {
            p.setPen(kNoDataInk);
            p.drawText(gap, Qt::AlignCenter, kNoDataText);
        }
    }
    for (std::size_t k = 0; k < panel.series.size(); ++k) {
        const SeriesStyle& s = panel.series[k];
        const Scale& scale = plan.scales[s.rightAxis];
        // Only the columns in sight of what is exposed (a scrolling frame exposes a strip),
        // and one either side for the lines in and out.
        const std::vector<Column>& all = plan.columns[k];
        const auto byTime = [](const Column& c, double t) { return c.time < t; };
        auto first = std::lower_bound(all.begin(), all.end(), timeAtX(clip.left() - 2), byTime);
        auto last = std::lower_bound(first, all.end(), timeAtX(clip.right() + 3), byTime);
        if (first != all.begin()) --first;
        if (last != all.end()) ++last;
        // A one-pixel cosmetic pen takes Qt's fast line drawing rather than its stroker.
        QPen pen(s.colour, thinLines_ ? 1 : 1.5);
        pen.setCosmetic(thinLines_);
        if (s.dashed) pen.setStyle(Qt::DashLine);
        QPen dot(s.colour, 3, Qt::SolidLine, Qt::RoundCap);
        for (const QPolygonF& line :
             columnsLines({first, last}, valueArea(area), from_, to_, scale.lo, scale.hi)) {
            // A reading alone between two gaps: a dot.
            if (line.size() == 1) {
                p.setPen(dot);
                p.drawPoint(line.front());
                continue;
            }
            p.setPen(pen);
            p.drawPolyline(line);
        }
    }
    p.restore();
}

std::vector<std::pair<double, double>> StripChart::noDataSpans() const {
    std::vector<std::pair<double, double>> spans;
    const auto first = std::lower_bound(data_.gaps.begin(), data_.gaps.end(), from_,
                                        [](const Gap& g, double t) { return g.to < t; });
    for (auto g = first; g != data_.gaps.end() && g->from <= to_; ++g)
        spans.emplace_back(g->from, g->to);
    // After the last row: none yet, the source closed or quiet for longer than a gap.
    if (data_.rows > 0 && data_.end < to_ && (data_.broken || to_ - data_.end > kGapSeconds))
        spans.emplace_back(data_.end, to_);
    return spans;
}

void StripChart::drawTimeAxis(QPainter& p, QSize size, const QRegion& exposed) const {
    const double step = niceStep(to_ - from_, 8);
    const int panels = int(plotPanels().size());
    const QRectF last = plotArea(panels - 1, size);
    const QRect band = timeScaleBand(size);
    p.save();
    p.setPen(kText);
    for (const double t : tickValues(from_, to_, step)) {
        const int x = int(std::round(last.left() + (t - from_) / (to_ - from_) * last.width()));
        for (int i = 0; i < panels; ++i) {
            const QRect line = QRect(x, 0, 1, size.height()) & insideArea(i, size);
            if (exposed.intersects(line)) p.fillRect(line, kGrid);
        }
        // One time scale, under them all; of a scrolled one, only the labels exposed.
        if (!exposed.intersects(band)) continue;
        const QStaticText& label =
            timeLabel(QString::number(std::abs(t) < step / 2 ? 0 : t, 'f', decimals(step)));
        const QPointF at(x + 0.5 - label.size().width() / 2, last.bottom() + 2);
        if (exposed.intersects(QRectF(at, label.size()).toAlignedRect().adjusted(-2, -2, 2, 2)))
            p.drawStaticText(at, label);
    }
    p.restore();
}

// A scrolling view draws the same labels frame after frame: laid out once each.
const QStaticText& StripChart::timeLabel(const QString& text) const {
    if (timeLabels_.size() > 200) timeLabels_.clear();
    auto it = timeLabels_.find(text);
    if (it == timeLabels_.end()) {
        it = timeLabels_.insert(text, QStaticText(text));
        it->setTextFormat(Qt::PlainText);
    }
    return *it;
}

void StripChart::drawMarks(QPainter& p, QSize size) const {
    p.save();
    p.setRenderHint(QPainter::Antialiasing, false);
    QFont small = p.font();
    small.setPointSizeF(small.pointSizeF() * 0.85);
    p.setFont(small);
    const QFontMetricsF fm(small);
    const QRectF top = plotArea(0, size);
    p.setClipRegion(insides(size));
    // In layers, each over the one before, in time order within each: the commands dashed in
    // their colours and the port's and the feed's events solid; then a sequence's start and end
    // (thin), its verdicts and its stop; then the trips, red over all of them (a trip's off
    // frame is a command at its time, and may stop a sequence).
    std::vector<const CommandMark*> layers[3], instructions;
    const auto inRange = [&](const CommandMark& m) { return m.time >= from_ && m.time <= to_; };
    for (const auto* list : {&data_.commands, &data_.events})
        for (const CommandMark& m : *list)
            if (inRange(m)) layers[m.kind == kTripMark ? 2 : 0].push_back(&m);
    for (const CommandMark& m : data_.sequence) {
        if (!inRange(m)) continue;
        if (m.kind == kSequenceDoMark)
            instructions.push_back(&m);
        else
            layers[1].push_back(&m);
    }
    const auto byTime = [](const CommandMark* a, const CommandMark* b) {
        return a->time < b->time;
    };
    for (auto& layer : layers) std::stable_sort(layer.begin(), layer.end(), byTime);
    // On a pixel's centre, so a one-pixel line stays one pixel of its colour.
    const auto xOf = [&](double time) {
        return std::floor(top.left() + (time - from_) / (to_ - from_) * top.width()) + 0.5;
    };
    // Labels read upwards along their line; one that would overlap the last is left out, the
    // line still shows the mark. A label is never left out for one of a layer below: a trip's
    // for none, a sequence's only for a trip's. One on the same line as a label above it (the
    // setpoint a step's verdict was judged at) stands left of the line, where there is room.
    const double room = fm.height() + 1;
    const QRect first = insideArea(0, size);
    const auto nearAbove = [&](double x, int layer) {
        for (int above = layer + 1; above < 3; ++above)
            for (const CommandMark* m : layers[above])
                if (std::abs(xOf(m->time) - x) < room) return true;
        return false;
    };
    for (int layer = 0; layer < 3; ++layer) {
        double lastLabel = -1e9;
        for (const CommandMark* mark : layers[layer]) {
            const QPen pen = markPen(*mark);
            const bool wide = pen.widthF() > 1;
            // A mark at the very end of a still picture (a record's last row) would lie on the
            // frame: its last column inside instead; at its very start (a sequence's start,
            // before the first row), its first.
            const double x = scrolling_ ? xOf(mark->time)
                                        : std::clamp(xOf(mark->time), first.left() + 0.5,
                                                     first.right() - (wide ? 1 : 0) + 0.5);
            p.setPen(pen);
            for (int i = 0; i < int(plotPanels().size()); ++i) {
                const QRect inside = insideArea(i, size);
                p.drawLine(QPointF(x, inside.top()), QPointF(x, inside.bottom()));
            }
            if (x - lastLabel < room) continue;
            // Right of the line, or left of it where the frame would cut it off.
            const double beside = x + (wide ? 2 : 1);
            const double left = x - 1 - fm.height();
            const bool rightFits = scrolling_ || beside + fm.height() <= top.right();
            const bool under = nearAbove(x, layer);
            if (under &&
                (scrolling_ || !rightFits || x - lastLabel < 2 * room || left < top.left()))
                continue;
            const QString label = fm.elidedText(mark->label, Qt::ElideRight, top.height() - 8);
            p.save();
            p.translate(!under && rightFits ? beside : left,
                        top.top() + 4 + fm.horizontalAdvance(label));
            p.rotate(-90);
            p.drawText(QPointF(0, fm.ascent()), label);
            p.restore();
            lastLabel = x;
        }
    }
    // The instructions a sequence carried out: ticks along the top, over the line of the
    // command one sent, their words left to the cursor.
    p.setPen(QPen(kInstruction, 2));
    for (const CommandMark* m : instructions)
        p.drawLine(QPointF(xOf(m->time), first.top()), QPointF(xOf(m->time), first.top() + kTick));
    p.restore();
}

void StripChart::drawReadout(QPainter& p, QSize size) const {
    if (!readout_.cursor) return;
    const double t = *readout_.cursor;
    const auto& ref = readout_.reference;
    p.save();
    p.setRenderHint(QPainter::Antialiasing, false);
    const QFontMetricsF fm(p.font());
    const auto xOf = [&](double time, const QRectF& area) {
        return std::floor(area.left() + (time - from_) / (to_ - from_) * area.width()) + 0.5;
    };
    for (int i = 0; i < int(plotPanels().size()); ++i) {
        const QRectF area = plotArea(i, size);
        if (ref && *ref >= from_ && *ref <= to_) {
            p.setPen(QPen(kReference, 1, Qt::DashDotLine));
            p.drawLine(QPointF(xOf(*ref, area), area.top()),
                       QPointF(xOf(*ref, area), area.bottom()));
        }
        const double x = xOf(t, area);
        p.setPen(QPen(kCursor, 1));
        p.drawLine(QPointF(x, area.top()), QPointF(x, area.bottom()));

        QStringList lines;
        QList<QColor> colours;
        if (i == 0) {
            lines << (ref ? QString("\u0394t %1 s").arg(t - *ref, 0, 'f', 3)
                          : QString("t %1 s").arg(t, 0, 'f', 3));
            colours << kCursor;
            // A trip's mark under the cursor (within a few pixels): what it was.
            const double slack = 3 * (to_ - from_) / area.width();
            for (const QString& trip : tripsNear(data_, t, slack)) {
                lines << trip;
                colours << kTrip;
            }
            // And what a sequence's mark says: the instruction, the verdict with its figures.
            for (const CommandMark* m : sequenceNear(data_, t, slack)) {
                lines << m->detail;
                colours << (isVerdict(m->kind) ? markPen(*m).color() : kText);
            }
        }
        for (const SeriesStyle& s : plotPanels()[i].series) {
            lines << readoutLine(data_, s, t, ref);
            colours << s.colour;
        }
        double w = 0;
        for (const QString& l : lines) w = std::max(w, fm.horizontalAdvance(l));
        const double h = fm.height() * lines.size() + 6;
        QRectF box(x + 6, area.top() + 4, w + 10, h);
        if (box.right() > area.right()) box.moveRight(x - 6);
        p.fillRect(box, QColor(255, 255, 255, 220));
        p.setPen(kFrame);
        p.drawRect(box);
        for (int k = 0; k < lines.size(); ++k) {
            p.setPen(colours[k]);
            p.drawText(QPointF(box.left() + 5, box.top() + 3 + fm.ascent() + k * fm.height()),
                       lines[k]);
        }
    }
    p.restore();
}

}  // namespace ondalis
