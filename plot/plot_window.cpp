#include "plot_window.h"

#include <QDateTime>
#include <QFile>
#include <QFileDialog>
#include <QKeyEvent>
#include <QPainter>
#include <QWheelEvent>
#include <algorithm>
#include <utility>

#include "live_data.h"
#include "picture.h"

namespace ondalis {

const char* const kKeysHelp =
    "Space pause/resume \u00B7 while paused: wheel zoom, drag pan \u00B7 Home back \u00B7 "
    "click reference (again: clear, Esc) \u00B7 Ctrl+S save picture \u00B7 Ctrl+E save rows shown";

QStringList keyHintLines(const QFontMetrics& metrics, int width) {
    const QString separator = " \u00B7 ";
    QStringList lines;
    for (const QString& item : QString(kKeysHelp).split(separator)) {
        const QString joined = lines.isEmpty() ? QString() : lines.back() + separator + item;
        if (!lines.isEmpty() && metrics.horizontalAdvance(joined) <= width)
            lines.back() = joined;
        else
            lines << metrics.elidedText(item, Qt::ElideRight, width);
    }
    return lines;
}

namespace {

constexpr int kFrameMs = 37;      // some 27 frames a second while following
constexpr double kClickSlop = 3;  // pixels a click may move and still be a click

// Of values counted in order: the one the 95th percentile of them all is.
double percentile95(const std::map<qint64, quint64>& counts) {
    quint64 n = 0;
    for (const auto& [v, k] : counts) n += k;
    const quint64 rank = std::min(n - 1, quint64(double(n) * 0.95));
    quint64 seen = 0;
    for (const auto& [v, k] : counts)
        if ((seen += k) > rank) return double(v);
    return double(counts.rbegin()->first);
}

}  // namespace

PlotWindow::PlotWindow(const PlotData& data, const RowLines& lines, const QString& title)
    : data_(data), lines_(lines), chart_(data), title_(title) {
    chart_.setTitle(title);
    whole_ = {data.firstTime(), std::max(data.lastTime(), data.firstTime() + 1)};
    view_.paused = true;
    view_.from = whole_.from;
    view_.to = whole_.to;
    setMouseTracking(true);
    setFocusPolicy(Qt::StrongFocus);
}

PlotWindow::PlotWindow(LiveData& live, double window, const QString& title)
    : data_(live.data()), lines_(live.lines()), live_(&live), chart_(live.data()), title_(title) {
    chart_.setTitle(title);
    chart_.setFitToRange(true);
    chart_.setThinLines(true);
    chart_.setCacheBackground(true);
    chart_.setScrolling(true);
    // Every frame paints all of the window: Qt need not clear it first.
    setAttribute(Qt::WA_OpaquePaintEvent);
    view_.window = window;
    setMouseTracking(true);
    setFocusPolicy(Qt::StrongFocus);
    frameTimer_.setTimerType(Qt::PreciseTimer);
    connect(&frameTimer_, &QTimer::timeout, this, &PlotWindow::frame);
    frameTimer_.start(kFrameMs);
    connect(&statusTimer_, &QTimer::timeout, this, [this] {
        rates_ = takeRates(status_);
        update(QRect(0, chartSize().height(), width(), height() - chartSize().height()));
    });
    statusTimer_.start(1000);
    status_.clock.start();
    verbose_.clock.start();
    connect(&live, &LiveData::changed, this, [this] {
        // The time zero, once the feed says it: a new heading is a new background, drawn whole.
        if (chart_.title().size() != this->title().size()) chart_.setTitle(this->title());
        if (view_.paused) update();  // the status line; a following view draws on its beat
    });
}

QString PlotWindow::title() const {
    return live_ ? withTimeZero(title_, live_->timeZero()) : title_;
}

TimeRange PlotWindow::shown() {
    return live_ ? shownAt(live_->edge()) : shownRange(view_, whole_.to);
}

TimeRange PlotWindow::shownAt(double edge) const {
    // Following, the view moves in whole pixel columns: a frame scrolls the picture it has and
    // draws only what is new.
    if (!view_.paused) {
        const double width = columnWidth(0, view_.window, chartArea().width());
        edge = std::floor(edge / width) * width;
    }
    return shownRange(view_, edge);
}

QRectF PlotWindow::chartArea() const {
    return StripChart::plotArea(0, chartSize());
}

// A following view draws on a beat, when its edge moved; a paused one when something changed.
void PlotWindow::frame() {
    if (view_.paused) return;
    live_->catchUp();
    const double edge = live_->edge();
    if (edge == drawnEdge_) return;
    // The paint that follows draws this range, whenever it comes: the picture was scrolled
    // for it.
    const TimeRange r = shownAt(edge);
    frame_ = Frame{edge, r};
    const QSize cs = chartSize();
    // Nothing drawn to scroll from, or a readout box standing over it: the whole chart.
    if (view_.cursor || !drawn_) {
        update(QRect(QPoint(0, 0), cs));
        return;
    }
    const QRectF area = chartArea();
    const double perColumn = columnWidth(r.from, r.to, area.width());
    const long shift = std::lround((r.to - drawn_->to) / perColumn);
    if (shift < 0 || shift >= long(area.width())) {
        update(StripChart::movingRegion(cs));
        return;
    }
    // The titles, scales, legends and the status line (once a second, on its own timer) stay
    // as they are. The panels' insides and the time scale move left as they are; what is drawn
    // anew is what came into sight, the time scale's ends and the columns from each curve's
    // newest point drawn last time, which more rows may have reached since, with the lines
    // into it.
    const int newest = int(std::floor(area.left() + (drawn_->end - r.from) / perColumn)) - 3;
    for (int i = 0; i < int(plotPanels().size()); ++i) {
        const QRect inside = StripChart::insideArea(i, cs);
        if (shift > 0) scroll(-int(shift), 0, inside);
        update(inside.adjusted(std::clamp(newest - inside.left(), 0, inside.width()), 0, 0, 0));
    }
    if (shift > 0) {
        scroll(-int(shift), 0, StripChart::timeScaleBand(cs));
        update(StripChart::timeScaleEnds(cs, int(shift)));
    }
    // Scrolled already: a second frame before the paint scrolls on from here.
    drawn_->to = r.to;
}

QSize PlotWindow::chartSize() const {
    const int lines = 1 + int(std::max<qsizetype>(1, keyHints_.size()));
    return QSize(width(), std::max(100, height() - lines * fontMetrics().height() - 10));
}

void PlotWindow::resizeEvent(QResizeEvent* e) {
    keyHints_ = keyHintLines(fontMetrics(), width() - 16);
    QWidget::resizeEvent(e);
}

double PlotWindow::timeAtX(double x) {
    const TimeRange r = shown();
    chart_.setRange(r.from, r.to);
    return chart_.timeAt(x, chartSize());
}

void PlotWindow::paintEvent(QPaintEvent* e) {
    QPainter p(this);
    const QSize cs = chartSize();
    const QRect chart(QPoint(0, 0), cs);
    drawStatus(p, e->rect(), cs);
    if (!e->region().intersects(chart)) return;  // the status line alone: not a frame
    const std::optional<Frame> frame = std::exchange(frame_, std::nullopt);
    const TimeRange r = frame ? frame->range : shown();
    chart_.setRange(r.from, r.to);
    chart_.setReadout({view_.cursor, view_.reference});
    // New scales: the rest of the chart shows them in the next frame.
    const bool newScales =
        chart_.paint(p, cs, e->region()) && !(QRegion(chart) - e->region()).isEmpty();
    if (newScales) update(chart);
    p.end();

    if (!live_) return;
    // Drawn up to its edge once the rest of the chart shows the new scales too.
    if (!newScales) drawnEdge_ = frame ? frame->edge : live_->edge();
    // The next frame scrolls from this one, unless this one left the picture in two minds
    // (new scales, or a part uncovered while the rest shows an older view).
    const bool allThatMoves = (StripChart::movingRegion(cs) - e->region()).isEmpty();
    if (view_.paused || newScales || !(frame || allThatMoves))
        drawn_.reset();
    else
        drawn_ = Drawn{r.to, data_.settled()};
    ++status_.frames;
    ++verbose_.frames;
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    for (const LiveData::Undrawn& u : live_->takeUndrawn()) {
        status_.behind[now - u.written] += u.rows;
        verbose_.behind[now - u.written] += u.rows;
    }
}

// The status line and the keys under the chart.
void PlotWindow::drawStatus(QPainter& p, const QRect& exposed, QSize cs) {
    if (exposed.bottom() < cs.height()) return;
    const int lh = fontMetrics().height();
    p.fillRect(QRect(0, cs.height(), width(), height() - cs.height()), QColor(245, 245, 245));
    QString status = live_ ? live_->status() : QString("%1 rows").arg(data_.rows);
    if (view_.paused && live_) status = "PAUSED \u00B7 " + status;
    if (!message_.isEmpty() && messageAge_.elapsed() < 8000) status = message_;
    const QString rates = live_ ? QString("%1 rows/s, %2 frames/s")
                                      .arg(rates_.rows, 0, 'f', 1)
                                      .arg(rates_.frames, 0, 'f', 1)
                                : QString();
    const int ratesWidth = rates.isEmpty() ? 0 : fontMetrics().horizontalAdvance(rates) + 16;
    p.setPen(Qt::black);
    p.drawText(QRect(8, cs.height() + 4, width() - 16 - ratesWidth, lh),
               Qt::AlignLeft | Qt::AlignVCenter,
               fontMetrics().elidedText(status, Qt::ElideRight, width() - 16 - ratesWidth));
    if (live_)
        p.drawText(QRect(8, cs.height() + 4, width() - 16, lh), Qt::AlignRight | Qt::AlignVCenter,
                   rates);
    p.setPen(QColor(100, 100, 100));
    for (int k = 0; k < keyHints_.size(); ++k)
        p.drawText(QRect(8, cs.height() + 6 + (1 + k) * lh, width() - 16, lh),
                   Qt::AlignLeft | Qt::AlignVCenter, keyHints_[k]);
}

PlotWindow::Rates PlotWindow::takeRates(Tally& tally) {
    Rates r;
    const double s = std::max(1e-3, tally.clock.restart() / 1000.0);
    const quint64 rows = live_ ? live_->rows() : 0;
    r.rows = double(rows - tally.rows) / s;
    r.frames = double(tally.frames) / s;
    if (!tally.behind.empty()) r.behindP95 = percentile95(tally.behind);
    tally.rows = rows;
    tally.frames = 0;
    tally.behind.clear();
    return r;
}

void PlotWindow::setView(const View& view) {
    view_ = view;
    update();
}

void PlotWindow::say(const QString& message) {
    message_ = message;
    messageAge_.start();
    update();
}

void PlotWindow::keyPressEvent(QKeyEvent* e) {
    const bool ctrl = e->modifiers() & Qt::ControlModifier;
    if (e->key() == Qt::Key_Space && live_) {
        setView(togglePause(view_, live_->edge()));
    } else if (e->key() == Qt::Key_Home) {
        View v = home(view_);
        if (!live_) v.paused = true, v.from = whole_.from, v.to = whole_.to;
        setView(v);
    } else if (e->key() == Qt::Key_Escape) {
        View v = view_;
        v.reference.reset();
        setView(v);
    } else if (ctrl && e->key() == Qt::Key_S) {
        const QString path = QFileDialog::getSaveFileName(
            this, "Save the picture", "plot.png", "PNG picture (*.png);;SVG picture (*.svg)");
        QString error;
        if (!path.isEmpty())
            say(savePicture(path, error) ? "saved " + path : "cannot save " + path + ": " + error);
    } else if (ctrl && e->key() == Qt::Key_E) {
        const QString path =
            QFileDialog::getSaveFileName(this, "Save the rows shown", "rows.csv", "Record (*.csv)");
        QString error;
        if (!path.isEmpty())
            say(exportRows(path, error) ? "saved " + path : "cannot save " + path + ": " + error);
    } else {
        QWidget::keyPressEvent(e);
    }
}

void PlotWindow::wheelEvent(QWheelEvent* e) {
    if (!view_.paused) return;
    setView(zoom(view_, timeAtX(e->position().x()), e->angleDelta().y() / 120.0));
}

void PlotWindow::mousePressEvent(QMouseEvent* e) {
    if (e->button() != Qt::LeftButton) return;
    pressedAt_ = e->position();
    pressedRange_ = shown();
    dragged_ = false;
}

void PlotWindow::mouseMoveEvent(QMouseEvent* e) {
    const QPointF at = e->position();
    const QRectF area = StripChart::plotArea(0, chartSize());
    View v = pointAt(
        view_, at.x() >= area.left() && at.x() <= area.right() && at.y() < chartSize().height()
                   ? std::optional(timeAtX(at.x()))
                   : std::nullopt);
    if (pressedAt_ && view_.paused && std::abs(at.x() - pressedAt_->x()) > kClickSlop) {
        dragged_ = true;
        const double perPixel = (pressedRange_.to - pressedRange_.from) / area.width();
        v.from = pressedRange_.from;
        v.to = pressedRange_.to;
        v = pan(v, -(at.x() - pressedAt_->x()) * perPixel);
    }
    setView(v);
}

void PlotWindow::mouseReleaseEvent(QMouseEvent* e) {
    if (e->button() != Qt::LeftButton || !pressedAt_) return;
    pressedAt_.reset();
    if (dragged_ || !view_.cursor) return;
    const TimeRange r = shown();
    const double perPixel = (r.to - r.from) / StripChart::plotArea(0, chartSize()).width();
    setView(clickAt(view_, *view_.cursor, kClickSlop * perPixel));
}

void PlotWindow::leaveEvent(QEvent*) {
    setView(pointAt(view_, std::nullopt));
}

bool PlotWindow::savePicture(const QString& path, QString& error) {
    if (!isPictureFile(path)) {
        error = "the name must end in ." + pictureFormats().join(" or .");
        return false;
    }
    const TimeRange r = shown();
    chart_.setRange(r.from, r.to);
    chart_.setReadout({view_.cursor, view_.reference});
    return writePicture(chart_, chartSize(), path, error);
}

bool PlotWindow::exportRows(const QString& path, QString& error) {
    QFile file(path);
    const TimeRange r = shown();
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
        !lines_.write(file, r.from, r.to) || !file.flush()) {
        error = file.errorString();
        return false;
    }
    return true;
}

}  // namespace ondalis
