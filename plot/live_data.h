#pragma once

#include <QDateTime>
#include <QElapsedTimer>
#include <QObject>
#include <QString>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "plot_data.h"
#include "row_lines.h"
#include "rows/row_source.h"

namespace ondalis {

// A running panel's rows (its feed) or a record being written, gathered for a live plot:
// the curves, the rows, and what the status line says about the source.
class LiveData : public QObject {
    Q_OBJECT
public:
    // `keep`: seconds of the past held; older rows are forgotten.
    LiveData(RowSource::Origin origin, const QString& path, double keep, QObject* parent = nullptr);

    void start() { source_.start(); }
    // Takes what a followed file gained since the source last looked: a frame about to be
    // drawn shows rows as new as they can be.
    void catchUp() { source_.readNow(); }

    const PlotData& data() const { return data_; }
    const RowLines& lines() const { return lines_; }
    // The newest time, moving on smoothly between rows as the clock does, at most a moment
    // past the last row (a source gone quiet stops the scrolling).
    double edge();

    QString status() const;
    // When the data's time zero was, as the panel's feed said: ISO 8601 in UTC. Empty when no
    // source said so (a record file).
    const QString& timeZero() const { return timeZero_; }
    bool connected() const { return source_.isConnected(); }
    quint64 rows() const { return rows_; }
    quint64 skipped() const { return source_.skippedLines() + outOfOrder_; }
    quint64 dropped() const { return dropped_; }
    // When the rows not drawn yet were written (the panel's clock, when its source says when
    // its time zero was) or else arrived: milliseconds since the epoch, a run of rows for each
    // millisecond. A frame that shows them takes them.
    struct Undrawn {
        qint64 written;
        quint64 rows;
    };
    std::vector<Undrawn> takeUndrawn() { return std::exchange(undrawn_, {}); }
    // Runs held at most: a window that draws nothing for so long (hidden) counts the rows after
    // them in the last run, as if written with it (none is forgotten; each is late by then).
    static constexpr std::size_t kMostUndrawn = std::size_t(1) << 16;

signals:
    void changed();

private:
    void take(RecordRow row);
    void event(const FeedEvent& e);
    // The source's time now, on the data's axis: the panel's clock when its feed said when its
    // time zero was, else the last row's time and how long ago it came. None before a row.
    std::optional<double> now() const;

    RowSource source_;
    double keep_;
    PlotData data_;
    RowLines lines_;
    quint64 rows_ = 0, outOfOrder_ = 0, dropped_ = 0;
    QString port_;  // the last port line: open or closed, and why
    // Each panel counts from its own time zero: later panels' rows are moved onto the first's.
    std::optional<qint64> firstZeroMs_;
    QString timeZero_;
    double shift_ = 0;
    bool restarted_ = false;  // the source came back: its times may start again from zero
    std::optional<qint64> zeroMs_;
    std::vector<Undrawn> undrawn_;
    QElapsedTimer sinceRow_;
    double lastEdge_ = 0;
};

}  // namespace ondalis
