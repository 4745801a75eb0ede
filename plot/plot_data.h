#pragma once

#include <QList>
#include <QPointF>
#include <QString>
#include <QStringList>
#include <cstddef>
#include <optional>
#include <vector>

#include "columns.h"
#include "curve.h"
#include "rows/feed_lines.h"
#include "rows/recorder.h"
#include "timing/beat.h"

namespace ondalis {

// Rows further apart than this had no data between them: the curves break there. Six of the
// panel's 55 ms beats (0.33 s): the panel writes what it read on every beat, and the slowest
// stream the simulator makes (--rate 1, six frames a second) has rows 0.17 s apart.
inline constexpr double kGapSeconds = 6 * kBeatMs / 1000.0;

// A command sent, as one mark on the time axis: a drag of a slide (many frames of one kind
// in quick succession) is one mark at its last frame, labelled with where it ended. Also what
// happened to the source rather than on the line: a port opened or closed, the feed lost, a
// protective limit that switched the communication off.
struct CommandMark {
    double time = 0.0;
    QString kind;  // a command's kind, or one of the events' below
    QString label;
    QString detail{};  // what the cursor reads on it, when more than the label: a trip's reading
};

// The kinds of the events' marks.
inline constexpr char kPortOpenMark[] = "port open";
inline constexpr char kPortClosedMark[] = "port closed";
inline constexpr char kFeedLostMark[] = "feed lost";
inline constexpr char kTripMark[] = "trip";

// The kinds of a test sequence's marks, one for each thing its `# sequence` lines say.
inline constexpr char kSequenceStartMark[] = "sequence start";
inline constexpr char kSequenceDoMark[] = "sequence do";
inline constexpr char kSequencePassMark[] = "sequence pass";
inline constexpr char kSequenceFailMark[] = "sequence fail";
inline constexpr char kSequenceEndMark[] = "sequence end";
inline constexpr char kSequenceStoppedMark[] = "sequence stopped";

// The shaft speed (rev/s) at an electrical frequency (Hz), the record's value for a period.
double shaftSpeedAt(double hertz);

// The curves of a record, time in seconds since it started.
struct PlotData {
    // `packed` false: the curves' numbers kept as plain doubles, what the packed ones are
    // compared with.
    explicit PlotData(bool packed = true);

    Curve shaftSpeed;      // rev/s, from the commutation period (kept as the frequency)
    Curve batteryVoltage;  // V
    Curve batteryCurrent;  // A
    Curve modulation;      // %
    Curve phaseOffset;     // degrees, reported
    Curve phaseAdvance;    // degrees, commanded: a step at each command, none in a gap
    std::vector<CommandMark> commands;
    std::vector<CommandMark> events;  // port opened or closed, feed lost, a trip
    // A test sequence's notes, in the order told: its start and end (or its stop), each
    // instruction carried out and each verdict. Labelled "sequence start", "6 pass", "6 fail",
    // "sequence end", "sequence stopped"; an instruction's label is the instruction.
    std::vector<CommandMark> sequence;
    // Where there was no data, in order: the rows stopped for longer than kGapSeconds, or the
    // port closed or the feed was lost between them.
    std::vector<Gap> gaps;
    // The port closed or the feed was lost after the last row, and no row has come since:
    // no data from the last row on.
    bool broken = false;
    double start = 0.0, end = 0.0;  // the record's first and last row
    qsizetype rows = 0;             // rows taken in

    // Takes one row in; rows come in time order.
    void add(const RecordRow& row);
    // The port opened or closed, or the feed was lost (a kind above), at `time` when the
    // source can tell, else at the last row (closed, lost) or the next (opened). A closed port
    // and a lost feed break the curves: no data until the next row.
    void event(const char* kind, const QString& label, std::optional<double> time = {});
    // A `#` line of a feed (or of a saved one): a port opened or closed is such an event.
    // So is a trip, labelled "trip KEY", at the time of the row that follows its line: the
    // off frame's, sent when it acted (for silence, the rows before may be long gone). Until
    // that row comes (a record cut short, a panel gone), it stands at the last row. A trip
    // breaks nothing: the readings go on as the motor runs down. A test sequence's line is a
    // mark at the time it gives (on the rows' clock), and breaks nothing either.
    void event(const FeedEvent& e, std::optional<double> time = {});
    // Nothing to draw: no reading and no command.
    bool empty() const;
    // What a picture of all of it spans: the rows, and a sequence's notes before the first row
    // (its start, before the port opened) or after the last (its end, after its last frame).
    double firstTime() const;
    double lastTime() const;
    // The commanded advance holds until the data's last row, unless a gap came after it.
    void holdLastCommand();
    // Forgets what is older than `time` (a live plot keeps a bounded past).
    void dropBefore(double time);
    // Whether `time` has data: within the rows, and not in a gap.
    bool hasDataAt(double time) const;
    // From this time on a row still to come may change what the curves draw: the oldest of
    // the readings' newest points, which a new point joins its line to (a curve that a gap
    // ended joins nothing more). A following view redraws from there.
    double settled() const;
    // Whether a gap starts at `time` or later.
    bool gapAfter(double time) const { return !gaps.empty() && gaps.back().from >= time; }

private:
    std::vector<CommandMark> pending_;  // events that wait for the next row's time
    // The last this many events are trips told since the last row: the next row's time is
    // theirs.
    std::size_t tripsAwaiting_ = 0;
};

// What the cursor reads of the trips within `slack` of `time`: each one's line as the panel
// wrote it, "trip battery_current_a 31.2011719 max 30 for 200ms".
QStringList tripsNear(const PlotData& data, double time, double slack);
// The sequence's marks within `slack` of `time`, for the cursor to read what they say.
std::vector<const CommandMark*> sequenceNear(const PlotData& data, double time, double slack);

}  // namespace ondalis
