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
#include "rows/row_source.h"

class QIODevice;

namespace ondalis {

// The rows a plot holds, as the record wrote them, so the rows of a time range can be
// written out again: one block of text, not a string per row.
class RowLines {
public:
    void append(double time, const std::string& line);  // `line` with its '\n'
    // A `#` line among the rows: a trip's and a test sequence's are written again with the row
    // after them (a trip's off frame's), just before it, so rows saved again still carry them.
    // Others are the source's.
    void event(const FeedEvent& e);
    void dropBefore(double time);
    // The line that says when the rows' time zero was (a feed's greeting), written first.
    void setGreeting(std::string line) { greeting_ = std::move(line); }
    // The greeting if any, the record's header and the rows from `from` to `to` with the lines
    // before each (and after the last row, when `to` reaches it); false when the device failed.
    bool write(QIODevice& out, double from, double to) const;
    std::size_t size() const { return times_.size(); }

private:
    std::string text_;
    std::vector<double> times_;
    std::vector<std::size_t> starts_;  // in text_, plus base_
    std::size_t base_ = 0;             // how much was cut from text_'s front
    std::string greeting_;
    std::string beforeNext_;  // trip lines that go out with the next row
};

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
    // When each row not drawn yet was written (the panel's clock, when its source says when
    // its time zero was) or else arrived: milliseconds since the epoch. A frame that shows
    // them takes them.
    std::vector<qint64> takeUndrawn() { return std::exchange(undrawn_, {}); }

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
    std::vector<qint64> undrawn_;
    QElapsedTimer sinceRow_;
    double lastEdge_ = 0;
};

}  // namespace ondalis
