#include "plot_data.h"

#include <charconv>

namespace ondalis {

namespace {

// Commands of one kind closer than this are one gesture.
constexpr double kGesture = 0.5;

bool number(const std::string& text, double& out) {
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), out);
    return ec == std::errc() && end == text.data() + text.size();
}

QString commandLabel(const RecordRow& row) {
    const QString value = QString::fromStdString(row.value);
    double x = 0;
    if (row.kind == "CommSwitch")
        return value == "1" ? "Comm ON" : value == "0" ? "Comm OFF" : "Comm ?";
    if (row.kind == "ModeSelect") return "Mode " + (value.isEmpty() ? QString("?") : value);
    if (row.kind == "VoltageSetpoint" && number(row.value, x))
        return QString("Setpoint %1 (%2 %)").arg(int(x)).arg(x * 100 / 1023, 0, 'f', 0);
    if (row.kind == "PhaseAdvance" && number(row.value, x))
        return QString("Advance %1\u00B0").arg(x, 0, 'f', 1);
    return QString::fromStdString(row.kind.empty() ? std::string("frame cut short") : row.kind);
}

}  // namespace

PlotData plotData(const std::vector<RecordRow>& rows) {
    PlotData d;
    if (rows.empty()) return d;
    d.start = rows.front().time;
    d.end = rows.front().time;
    const RecordRow* lastCommand = nullptr;
    for (const RecordRow& row : rows) {
        d.start = std::min(d.start, row.time);
        d.end = std::max(d.end, row.time);
        double v = 0;
        const bool has = number(row.value, v);
        const double t = row.time;
        if (!row.received) {
            if (row.kind == "PhaseAdvance" && has) {
                if (!d.phaseAdvance.isEmpty())
                    d.phaseAdvance.append({t, d.phaseAdvance.back().y()});
                d.phaseAdvance.append({t, v});
            }
            const CommandMark mark{t, QString::fromStdString(row.kind), commandLabel(row)};
            if (lastCommand && lastCommand->kind == row.kind && t - lastCommand->time < kGesture &&
                !d.commands.empty())
                d.commands.back() = mark;
            else
                d.commands.push_back(mark);
            lastCommand = &row;
            continue;
        }
        if (!has) continue;  // a stray byte, or a zero period: no reading
        if (row.kind == "CommutationPeriod")
            d.shaftSpeed.append({t, v / 5});  // 30 commutations a turn, 6 per electrical period
        else if (row.kind == "BatteryVoltage")
            d.batteryVoltage.append({t, v});
        else if (row.kind == "BatteryCurrent")
            d.batteryCurrent.append({t, v});
        else if (row.kind == "ModulationIndex")
            d.modulation.append({t, v});
        else if (row.kind == "PhaseOffset")
            d.phaseOffset.append({t, v});
    }
    // The commanded advance holds until the record ends.
    if (!d.phaseAdvance.isEmpty()) d.phaseAdvance.append({d.end, d.phaseAdvance.back().y()});
    return d;
}

QList<QPointF> decimate(const QList<QPointF>& points, double from, double to, int buckets) {
    if (points.size() <= 2 * buckets || to <= from) return points;
    QList<QPointF> out;
    out.reserve(2 * buckets + 2);
    const double width = (to - from) / buckets;
    qsizetype i = 0;
    while (i < points.size()) {
        const int bucket = int((points[i].x() - from) / width);
        qsizetype lo = i, hi = i, j = i;
        for (; j < points.size() && int((points[j].x() - from) / width) == bucket; ++j) {
            if (points[j].y() < points[lo].y()) lo = j;
            if (points[j].y() > points[hi].y()) hi = j;
        }
        out.append(points[std::min(lo, hi)]);
        if (lo != hi) out.append(points[std::max(lo, hi)]);
        i = j;
    }
    return out;
}

}  // namespace ondalis
