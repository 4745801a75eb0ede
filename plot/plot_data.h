#pragma once

#include <QList>
#include <QPointF>
#include <QString>
#include <vector>

#include "rows/recorder.h"

namespace ondalis {

// A command sent, as one mark on the time axis: a drag of a slide (many frames of one kind
// in quick succession) is one mark at its last frame, labelled with where it ended.
struct CommandMark {
    double time = 0.0;
    QString kind;
    QString label;
};

// The curves of a record, time in seconds since it started.
struct PlotData {
    QList<QPointF> shaftSpeed;      // rev/s, from the commutation period
    QList<QPointF> batteryVoltage;  // V
    QList<QPointF> batteryCurrent;  // A
    QList<QPointF> modulation;      // %
    QList<QPointF> phaseOffset;     // degrees, reported
    QList<QPointF> phaseAdvance;    // degrees, commanded: a step at each command
    std::vector<CommandMark> commands;
    double start = 0.0, end = 0.0;  // the record's first and last row
    qsizetype rows = 0;             // rows taken in

    // Takes one row in; rows come in time order.
    void add(const RecordRow& row);
    // Nothing to draw: no reading and no command.
    bool empty() const;
    // The commanded advance holds until the data's last row.
    void holdLastCommand();
    // Forgets what is older than `time` (a live plot keeps a bounded past).
    void dropBefore(double time);
};

}  // namespace ondalis
