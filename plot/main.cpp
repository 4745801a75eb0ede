// ondalis-plot: one picture of a record made with `ondalis --record`.
#include <QApplication>
#include <QCommandLineParser>
#include <QFileInfo>
#include <QGraphicsView>
#include <QImage>
#include <QPainter>
#include <QResizeEvent>
#include <QSvgGenerator>
#include <cstdio>
#include <cstring>

#include "plot_data.h"
#include "record/record_reader.h"
#include "record_chart.h"

namespace {

class PlotView : public QGraphicsView {
public:
    explicit PlotView(ondalis::RecordChart& chart) : QGraphicsView(&chart.scene()), chart_(chart) {
        setRenderHint(QPainter::Antialiasing);
        setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        setFrameShape(QFrame::NoFrame);
    }

protected:
    void resizeEvent(QResizeEvent* event) override {
        QGraphicsView::resizeEvent(event);
        chart_.setSize(viewport()->size());
    }

private:
    ondalis::RecordChart& chart_;
};

bool render(ondalis::RecordChart& chart, QSize size, const QString& out) {
    chart.setSize(size);
    // The panels lay their axes and legends out from the event loop.
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    const QRectF area(QPointF(0, 0), size);
    if (out.endsWith(".svg", Qt::CaseInsensitive)) {
        QSvgGenerator svg;
        svg.setFileName(out);
        svg.setSize(size);
        svg.setViewBox(area);
        svg.setTitle(QFileInfo(out).completeBaseName());
        QPainter p(&svg);
        if (!p.isActive()) return false;
        p.fillRect(area, Qt::white);
        chart.scene().render(&p, area, area);
        return p.end();
    }
    QImage image(size, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    chart.scene().render(&p, area, area);
    p.end();
    return image.save(out);
}

}  // namespace

int main(int argc, char** argv) {
    // A picture to a file, the help and the version need no display.
    for (int i = 1; i < argc; ++i) {
        const bool noWindow = !std::strcmp(argv[i], "-o") || !std::strncmp(argv[i], "--output", 8) ||
                              !std::strcmp(argv[i], "-h") || !std::strcmp(argv[i], "--help") ||
                              !std::strcmp(argv[i], "-v") || !std::strcmp(argv[i], "--version");
        if (noWindow && qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
            qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QApplication app(argc, argv);
    QApplication::setApplicationName("ondalis-plot");
    QApplication::setApplicationVersion(ONDALIS_VERSION);
    QCommandLineParser parser;
    parser.setApplicationDescription(
        "Draws a record made with `ondalis --record FILE`: shaft speed, battery voltage and "
        "current, modulation index, phase advance and offset over time, with the commands "
        "sent as labelled vertical lines. Without -o it opens a window.");
    parser.addHelpOption();
    parser.addVersionOption();
    parser.addPositionalArgument("FILE", "the record (CSV)");
    const QCommandLineOption output({"o", "output"}, "Write the picture to OUT (.png or .svg).",
                                    "OUT");
    const QCommandLineOption sizeOption("size", "Picture size in pixels (default 1200x900).", "WxH",
                                        "1200x900");
    parser.addOption(output);
    parser.addOption(sizeOption);
    parser.process(app);
    if (parser.positionalArguments().size() != 1) {
        std::fprintf(stderr,
                     "ondalis-plot: one record file expected\nTry 'ondalis-plot --help'.\n");
        return 2;
    }
    const QStringList wh = parser.value(sizeOption).split('x');
    const QSize size(wh.value(0).toInt(), wh.value(1).toInt());
    if (wh.size() != 2 || size.width() < 200 || size.height() < 200 || size.width() > 20000 ||
        size.height() > 20000) {
        std::fprintf(stderr, "ondalis-plot: --size wants WxH, each from 200 to 20000\n");
        return 2;
    }

    const QString file = parser.positionalArguments().first();
    std::vector<ondalis::RecordRow> rows;
    std::string error;
    if (!ondalis::readRecord(file.toStdString(), rows, error)) {
        std::fprintf(stderr, "ondalis-plot: cannot read %s: %s\n", qPrintable(file), error.c_str());
        return 1;
    }
    const ondalis::PlotData data = ondalis::plotData(rows);
    const QString title = QString("%1 \u2014 %2 s, %3 rows")
                              .arg(QFileInfo(file).fileName())
                              .arg(data.end - data.start, 0, 'f', 1)
                              .arg(rows.size());
    ondalis::RecordChart chart(data, title);

    if (parser.isSet(output)) {
        const QString out = parser.value(output);
        if (!render(chart, size, out)) {
            std::fprintf(stderr, "ondalis-plot: cannot write %s\n", qPrintable(out));
            return 1;
        }
        return 0;
    }
    PlotView view(chart);
    view.setWindowTitle("ondalis-plot \u2014 " + QFileInfo(file).fileName());
    view.resize(size);
    view.show();
    return app.exec();
}
