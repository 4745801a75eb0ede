/*
 * Turns a record's rows and its feed events into curves, marks and gaps on one time axis. Rows
 * pass through add(), which first settles what waited for a row's time (a gap's end, trips, queued
 * events), then files the row as a command or a reading. The event() overloads place their marks
 * at a given time, at the last row, or in a queue for the next one. The queries below lean on
 * `gaps` staying in time order, so rows must arrive that way. dropBefore() trims the past of a
 * plot that keeps running.
 */
#include "plot_data.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <string_view>

#include "telemetry/scales.h"

namespace ondalis {

namespace {

// Commands of one kind closer than this are one gesture.
constexpr double kGesture = 0.5;

// The whole text must be a number: "12x" and an empty value both fail. `out` may already be
// overwritten when the tail is refused, so read it only on true.
bool number(const std::string& text, double& out) {
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), out);
    return ec == std::errc() && end == text.data() + text.size();
}

// A setpoint or advance whose value does not parse falls through to the bare kind. A setpoint of
// 512 reads "Setpoint 512 (50 %)", from 512 * 100 / 1023.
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

// A sequence's line as a mark: what it says on the picture, and in full for the cursor.
CommandMark sequenceMark(const FeedEvent& e) {
    const QString detail = QString::fromStdString(e.detail);
    const QString line = QString::number(e.line);
    const auto with = [&](const QString& what) {
        return detail.isEmpty() ? what : what + ": " + detail;
    };
    switch (e.what) {
        case SequenceNote::What::Start:
            return {e.time, kSequenceStartMark, "sequence start", with("sequence start")};
        case SequenceNote::What::Do:
            return {e.time, kSequenceDoMark, detail, with("line " + line)};
        case SequenceNote::What::Pass:
            return {e.time, kSequencePassMark, line + " pass", with("line " + line + " pass")};
        case SequenceNote::What::Fail:
            return {e.time, kSequenceFailMark, line + " fail", with("line " + line + " fail")};
        case SequenceNote::What::End:
            return {e.time, kSequenceEndMark, "sequence end", with("sequence end")};
        case SequenceNote::What::Stopped:
            break;
    }
    return {e.time, kSequenceStoppedMark, "sequence stopped", with("sequence stopped")};
}

}  // namespace

double shaftSpeedAt(double hertz) {
    return kShaftSpeed.fromFrequency(hertz, 0);
}

// Only the shaft speed gets a conversion, because add() stores frequencies in that curve; the
// others hold their readings as they come.
PlotData::PlotData(bool packed)
    : shaftSpeed(shaftSpeedAt, packed),
      batteryVoltage(nullptr, packed),
      batteryCurrent(nullptr, packed),
      modulation(nullptr, packed),
      phaseOffset(nullptr, packed),
      phaseAdvance(nullptr, packed) {}

void PlotData::add(const RecordRow& row) {
    const double t = row.time;
    // Tested before `end` moves on, as it needs the previous row's time. With a limit of 0.33 s,
    // rows at 10.0 and 10.4 leave the gap {10.0, 10.4}. The held advance is appended before the
    // gap is pushed, since gapAfter() would otherwise see this gap and refuse it.
    if (rows > 0 && (broken || t - end > kGapSeconds)) {
        // What was sent last holds up to the gap; beyond it the controller's setting is not
        // known until the next command.
        if (!phaseAdvance.isEmpty() && phaseAdvance.back().x() < end &&
            !gapAfter(phaseAdvance.back().x()))
            phaseAdvance.append(end, phaseAdvance.back().y());
        gaps.push_back({end, t});
    }
    broken = false;
    // dropBefore() may have erased some of the waiting trips, so the count is capped before it is
    // used to step back from the end.
    tripsAwaiting_ = std::min(tripsAwaiting_, events.size());
    for (auto e = events.end() - std::ptrdiff_t(tripsAwaiting_); e != events.end(); ++e)
        e->time = t;
    tripsAwaiting_ = 0;
    for (CommandMark& m : pending_) m.time = t, events.push_back(m);
    pending_.clear();
    // An event timed by the source's clock may come a moment after the row that follows it.
    for (auto e = events.rbegin(); e != events.rend() && e->time > t; ++e) e->time = t;
    // Every row widens the span, commands and unreadable values included, so a gap means that no
    // row at all came.
    start = rows == 0 ? t : std::min(start, t);
    end = rows == 0 ? t : std::max(end, t);
    ++rows;
    double v = 0;
    const bool has = number(row.value, v);
    if (!row.received) {
        if (row.kind == "PhaseAdvance" && has) {
            // Two points at one time make the step: 5 sent at 1 s and 10 at 2 s give (1, 5), (2,
            // 5), (2, 10). After a gap the old value is not carried over, and the curve starts
            // anew at the new one.
            if (!phaseAdvance.isEmpty() && !gapAfter(phaseAdvance.back().x()))
                phaseAdvance.append(t, phaseAdvance.back().y());
            phaseAdvance.append(t, v);
        }
        const CommandMark mark{t, QString::fromStdString(row.kind), commandLabel(row)};
        // Each command is measured from the one before, not from the gesture's first: commands of
        // one kind at 1.0, 1.4 and 1.8 s end as a single mark at 1.8.
        if (!commands.empty() && commands.back().kind == mark.kind &&
            t - commands.back().time < kGesture)
            commands.back() = mark;
        else
            commands.push_back(mark);
        return;
    }
    if (!has) return;  // a stray byte, or a zero period: no reading
    // The record's value for a period is the electrical frequency.
    // The frequency is kept: a short decimal packs, the speed worked out of it does not.
    if (row.kind == "CommutationPeriod")
        shaftSpeed.append(t, v);
    else if (row.kind == "BatteryVoltage")
        batteryVoltage.append(t, v);
    else if (row.kind == "BatteryCurrent")
        batteryCurrent.append(t, v);
    else if (row.kind == "ModulationIndex")
        modulation.append(t, v);
    else if (row.kind == "PhaseOffset")
        phaseOffset.append(t, v);
}

void PlotData::dropBefore(double time) {
    if (time <= start) return;
    for (Curve* c : {&shaftSpeed, &batteryVoltage, &batteryCurrent, &modulation, &phaseOffset})
        c->dropBefore(time);
    // The advance in force at `time` stays, as the step the curve starts from; one that a gap
    // ended before `time` goes, before the gap that ended it.
    while (phaseAdvance.size() > 2 && phaseAdvance.x(1) < time) phaseAdvance.dropFront(1);
    // With a single point left, any gap from it onwards has ended it; with more, only a gap before
    // the next point counts.
    if (!phaseAdvance.isEmpty() && phaseAdvance.x(0) < time &&
        (phaseAdvance.size() == 1 ? gapAfter(phaseAdvance.x(0))
                                  : gapBetween(gaps, phaseAdvance.x(0), phaseAdvance.x(1))))
        phaseAdvance.dropFront(1);
    std::erase_if(commands, [time](const CommandMark& m) { return m.time < time; });
    std::erase_if(events, [time](const CommandMark& m) { return m.time < time; });
    std::erase_if(sequence, [time](const CommandMark& m) { return m.time < time; });
    // A gap that reaches past `time` stays whole, though it begins before the new start, so
    // hasDataAt() still finds no data in its remainder.
    std::erase_if(gaps, [time](const Gap& g) { return g.to < time; });
    start = time;
}

void PlotData::event(const char* kind, const QString& label, std::optional<double> time) {
    // Compared as text: the kind's pointer need not be the constant's own.
    const bool breaks = std::string_view(kind) != kPortOpenMark;
    if (breaks && rows > 0) broken = true;
    CommandMark mark{0, kind, label};
    // Something else happened before a trip's off frame came (the line went): the trip stays
    // at the last row.
    tripsAwaiting_ = 0;
    // A given time is held to the last row at the earliest, which keeps `events` in order. Without
    // one, a break stands at the last row; an opening, or anything before the first row, waits in
    // pending_ for add().
    if (time) {
        mark.time = rows > 0 ? std::max(*time, end) : *time;
        events.push_back(mark);
    } else if (breaks && rows > 0) {
        mark.time = end;
        events.push_back(mark);
    } else {
        pending_.push_back(mark);
    }
}

void PlotData::event(const FeedEvent& e, std::optional<double> time) {
    const QString port = QString::fromStdString(e.port);
    if (e.kind == FeedEvent::Kind::PortOpen)
        event(kPortOpenMark, port + " open", time);
    else if (e.kind == FeedEvent::Kind::PortClosed)
        event(kPortClosedMark,
              QString("%1 closed (%2)").arg(port, QString::fromStdString(e.reason)), time);
    else if (e.kind == FeedEvent::Kind::Trip) {
        const QString key = QString::fromStdString(e.key);
        QString detail = QString("trip %1 %2").arg(key, QString::fromStdString(e.value));
        if (!e.rule.empty()) detail += " " + QString::fromStdString(e.rule);
        // Goes straight into `events` rather than pending_, so it shows even if no row follows.
        // add() retimes it by counting from the back, so the waiting trips must remain the last
        // entries.
        events.push_back({end, kTripMark, "trip " + key, detail});
        ++tripsAwaiting_;
    } else if (e.kind == FeedEvent::Kind::Sequence) {
        // Kept out of `events`, where add() would pull a mark later than the new row back to that
        // row's time.
        sequence.push_back(sequenceMark(e));
    }
}

QStringList tripsNear(const PlotData& data, double time, double slack) {
    QStringList lines;
    for (const CommandMark& m : data.events)
        if (m.kind == kTripMark && std::abs(m.time - time) <= slack) lines << m.detail;
    return lines;
}

// The pointers lead into data.sequence and hold only until it next changes, by a new note or by
// dropBefore().
std::vector<const CommandMark*> sequenceNear(const PlotData& data, double time, double slack) {
    std::vector<const CommandMark*> marks;
    for (const CommandMark& m : data.sequence)
        if (std::abs(m.time - time) <= slack) marks.push_back(&m);
    return marks;
}

// Looks through all the notes, so it does not depend on their being in time order.
double PlotData::firstTime() const {
    double t = start;
    for (const CommandMark& m : sequence) t = std::min(t, m.time);
    return t;
}

double PlotData::lastTime() const {
    double t = end;
    for (const CommandMark& m : sequence) t = std::max(t, m.time);
    return t;
}

double PlotData::settled() const {
    double time = end;
    // The next row will open a gap at `end`, so no curve can be joined to from before it.
    if (broken) return time;
    for (const Curve* c :
         {&shaftSpeed, &batteryVoltage, &batteryCurrent, &modulation, &phaseOffset})
        if (!c->isEmpty() && !gapAfter(c->back().x())) time = std::min(time, c->back().x());
    return time;
}

bool PlotData::hasDataAt(double time) const {
    if (rows == 0 || time < start || time > end) return false;
    // Finds the first gap that ends after `time`. A gap's two ends are rows and count as data:
    // with {10, 12}, 10 and 12 have data and 11 has none.
    const auto g = std::upper_bound(gaps.begin(), gaps.end(), time,
                                    [](double t, const Gap& g) { return t < g.to; });
    return g == gaps.end() || !(g->from < time);
}

// Events and sequence notes do not count: a record that holds nothing else is empty.
bool PlotData::empty() const {
    return shaftSpeed.isEmpty() && batteryVoltage.isEmpty() && batteryCurrent.isEmpty() &&
           modulation.isEmpty() && phaseOffset.isEmpty() && commands.empty();
}

// Calling it again adds nothing, as the last point then stands at `end`. Rows may still follow:
// add() carries on from the held point.
void PlotData::holdLastCommand() {
    if (!phaseAdvance.isEmpty() && phaseAdvance.back().x() < end &&
        !gapAfter(phaseAdvance.back().x()))
        phaseAdvance.append(end, phaseAdvance.back().y());
}

}  // namespace ondalis
