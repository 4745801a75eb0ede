#include "live_data.h"

#include <algorithm>
#include <chrono>

namespace ondalis {

namespace {

// How far the view runs on past the last row before it waits for the next: more than the
// row source's pause between looks at a growing file.
constexpr double kRunOn = 0.15;

}  // namespace

LiveData::LiveData(RowSource::Origin origin, const QString& path, double keep, QObject* parent)
    : QObject(parent), source_(origin, path), keep_(keep) {
    connect(&source_, &RowSource::rowRead, this, [this](const RecordRow& row) { take(row); });
    connect(&source_, &RowSource::eventRead, this, [this](const FeedEvent& e) { event(e); });
    connect(&source_, &RowSource::connected, this, &LiveData::changed);
    connect(&source_, &RowSource::disconnected, this, [this] {
        restarted_ = true;
        port_.clear();
        if (data_.rows > 0)
            data_.event(
                kFeedLostMark,
                source_.origin() == RowSource::Origin::Feed ? "feed lost" : "file written anew",
                now());
        emit changed();
    });
    connect(&source_, &RowSource::lineSkipped, this, &LiveData::changed);
}

void LiveData::take(RecordRow row) {
    row.time += shift_;
    if (data_.rows > 0 && row.time < data_.end) {
        // A panel or a file that started again without saying when: go on from where the time
        // got to while it was away.
        if (!restarted_) {
            ++outOfOrder_;
            return;
        }
        const double at = std::max(data_.end, lastEdge_);
        shift_ += at - row.time;
        row.time = at;
    }
    restarted_ = false;
    ++rows_;
    data_.add(row);
    lines_.append(row.time, formatRow(row));
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    const qint64 written =
        zeroMs_ ? std::min(now, *zeroMs_ + qint64((row.time - shift_) * 1000)) : now;
    if (!undrawn_.empty() &&
        (undrawn_.back().written == written || undrawn_.size() >= kMostUndrawn))
        ++undrawn_.back().rows;
    else
        undrawn_.push_back({written, 1});
    sinceRow_.start();
    // Forget the oldest in steps of a tenth of what is kept, not at every row.
    if (data_.end - data_.start > keep_ * 1.1) {
        data_.dropBefore(data_.end - keep_);
        lines_.dropBefore(data_.end - keep_);
    }
    emit changed();
}

void LiveData::event(const FeedEvent& e) {
    switch (e.kind) {
        case FeedEvent::Kind::Greeting: {
            if (!e.zero) break;
            zeroMs_ =
                std::chrono::duration_cast<std::chrono::milliseconds>(e.zero->time_since_epoch())
                    .count();
            if (!firstZeroMs_) {
                firstZeroMs_ = zeroMs_;
                timeZero_ = QString::fromStdString(e.timeZero);
                lines_.setGreeting(feedGreetingLine(e.version, e.timeZero));
            }
            shift_ = (*zeroMs_ - *firstZeroMs_) / 1000.0;
            restarted_ = false;
            break;
        }
        case FeedEvent::Kind::PortOpen:
            port_ = QString("port %1 open, %2")
                        .arg(QString::fromStdString(e.port), QString::fromStdString(e.device));
            data_.event(e, now());
            break;
        case FeedEvent::Kind::PortClosed:
            port_ = QString("port %1 closed (%2)")
                        .arg(QString::fromStdString(e.port), QString::fromStdString(e.reason));
            data_.event(e, now());
            break;
        case FeedEvent::Kind::Dropped:
            dropped_ += e.count;
            break;
        case FeedEvent::Kind::TooManyReaders:
            port_ = "the panel serves too many readers";
            break;
        case FeedEvent::Kind::Trip:
            // At the row that follows, its off frame's: the panel's clock is not needed.
            data_.event(e);
            lines_.event(e);
            break;
        case FeedEvent::Kind::Sequence: {
            // At its own time, on the rows' clock: moved as this panel's rows are.
            FeedEvent moved = e;
            moved.time += shift_;
            data_.event(moved);
            lines_.event(moved);
            break;
        }
        case FeedEvent::Kind::Unknown:
            break;
    }
    emit changed();
}

std::optional<double> LiveData::now() const {
    if (firstZeroMs_) return (QDateTime::currentMSecsSinceEpoch() - *firstZeroMs_) / 1000.0;
    if (data_.rows == 0) return std::nullopt;
    return data_.end + (sinceRow_.isValid() ? sinceRow_.elapsed() / 1000.0 : 0);
}

double LiveData::edge() {
    if (data_.rows == 0) return lastEdge_;
    const double quiet = sinceRow_.isValid() ? sinceRow_.elapsed() / 1000.0 : 0;
    double edge = data_.end + std::min(quiet, kRunOn);
    // No data now: the port closed, the feed was lost, or the panel's rows stopped. The time
    // goes on, and what is missing shows at the right edge. (A file has no clock of its own:
    // its view waits at its last row.)
    if (data_.broken || (source_.origin() == RowSource::Origin::Feed && quiet > kGapSeconds))
        edge = std::max(edge, now().value_or(edge));
    lastEdge_ = std::max(lastEdge_, edge);
    return lastEdge_;
}

QString LiveData::status() const {
    QStringList parts;
    if (!source_.isConnected())
        parts << (source_.origin() == RowSource::Origin::Feed
                      ? QString("waiting for the panel (%1)").arg(source_.path())
                      : QString("waiting for %1").arg(source_.path()));
    else if (source_.origin() == RowSource::Origin::File)
        parts << QString("following %1").arg(source_.path());
    else
        parts << (port_.isEmpty() ? QString("connected to the panel, no port open") : port_);
    if (dropped_) parts << QString("%1 rows dropped by the panel").arg(dropped_);
    if (skipped()) parts << QString("%1 lines skipped").arg(skipped());
    return parts.join(" \u00B7 ");
}

}  // namespace ondalis
