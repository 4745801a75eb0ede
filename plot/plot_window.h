#pragma once

#include <QElapsedTimer>
#include <QStringList>
#include <QTimer>
#include <QWidget>
#include <deque>
#include <map>
#include <optional>

#include "strip_chart.h"
#include "view_model.h"

namespace ondalis {

class LiveData;
class RowLines;

// The keys and the mouse, as the window's help line, --help and the manual page list them.
extern const char* const kKeysHelp;
// kKeysHelp in lines no wider than `width` pixels, broken between its items.
QStringList keyHintLines(const QFontMetrics& metrics, int width);

// The plot in a window: a record (still), or a live source following its newest rows. Both
// take the same gestures: Space pauses (a record is always paused), the wheel zooms and a drag
// pans while paused, Home goes back, the mouse reads values, a click sets a reference, Ctrl+S
// saves the picture and Ctrl+E the rows shown.
class PlotWindow : public QWidget {
    Q_OBJECT
public:
    // A record: all of `data` across the width.
    PlotWindow(const PlotData& data, const RowLines& lines, const QString& title);
    // A live source, its newest `window` seconds across the width.
    PlotWindow(LiveData& live, double window, const QString& title);

    void setTimeTitle(const QString& title) { chart_.setTimeTitle(title); }
    // The heading: what is drawn, and when its time zero was once the source says.
    QString title() const;
    const View& view() const { return view_; }
    // What a frame shows now.
    TimeRange shown();
    bool savePicture(const QString& path, QString& error);
    bool exportRows(const QString& path, QString& error);

    // The figures of the last while, for the status line and --verbose.
    struct Rates {
        double rows = 0, frames = 0;
        std::optional<double> behindP95;  // milliseconds from a row written to it drawn
    };
    // Since the last call with the same tally: the status line takes one every second,
    // --verbose another every ten.
    struct Tally {
        QElapsedTimer clock;
        quint64 frames = 0, rows = 0;
        // Of the rows drawn: ms from written to drawn → how many (a few hundred values at most,
        // where a row each took 8 bytes for as long as --verbose was not there to take them).
        std::map<qint64, quint64> behind;
    };
    Rates takeRates(Tally& tally);
    Tally& verboseTally() { return verbose_; }
    // The newest time when the last frame was drawn.
    double drawnEdge() const { return drawnEdge_; }
    // The chart's part of the window: all but the status line and the keys under it.
    QSize chartSize() const;

protected:
    void paintEvent(QPaintEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    void wheelEvent(QWheelEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void leaveEvent(QEvent*) override;
    void resizeEvent(QResizeEvent* e) override;

private:
    void setView(const View& view);
    TimeRange shownAt(double edge) const;  // what a frame shows when the newest time is `edge`
    QRectF chartArea() const;              // where the first panel draws: all share left and width
    void drawStatus(QPainter& p, const QRect& exposed, QSize chartSize);
    double timeAtX(double x);
    void frame();
    void say(const QString& message);

    const PlotData& data_;
    const RowLines& lines_;
    LiveData* live_ = nullptr;
    StripChart chart_;
    QString title_;
    QStringList keyHints_;  // kKeysHelp as it fits the window's width
    View view_;
    TimeRange whole_;  // a record's span: where Home goes
    std::optional<QPointF> pressedAt_;
    TimeRange pressedRange_;
    bool dragged_ = false;
    QTimer frameTimer_, statusTimer_;
    Tally status_, verbose_;
    Rates rates_;  // the status line's
    double drawnEdge_ = -1;
    // What the last frame of a following view showed: its right edge, and the time from which
    // newer rows may change its curves (PlotData::settled).
    struct Drawn {
        double to, end;
    };
    std::optional<Drawn> drawn_;
    // What the frame waiting for its paint shows: the newest time and the range.
    struct Frame {
        double edge;
        TimeRange range;
    };
    std::optional<Frame> frame_;
    QString message_;  // what a save said, for a while
    QElapsedTimer messageAge_;
};

}  // namespace ondalis

Q_DECLARE_METATYPE(ondalis::PlotWindow::Rates)
