// ondalis-plot: one picture of a record made with `ondalis --record`.
#include <QApplication>
#include <QCommandLineParser>
#include <QFileInfo>
#include <QPainter>
#include <QWidget>
#include <cstdio>

#include "picture.h"
#include "plot_data.h"
#include "strip_chart.h"

namespace {

constexpr const char* kDescription =
    "Draws a record made with `ondalis --record FILE`: shaft speed, battery voltage and "
    "current, modulation index, phase advance and offset over time, with the commands sent "
    "as labelled vertical lines. Without -o it opens a window.";

class ChartWidget : public QWidget {
public:
    explicit ChartWidget(const ondalis::StripChart& chart) : chart_(chart) {}

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        chart_.paint(p, size());
    }

private:
    const ondalis::StripChart& chart_;
};

int usage(const QString& why) {
    std::fprintf(stderr, "ondalis-plot: %s\nTry 'ondalis-plot --help' for more information.\n",
                 qPrintable(why));
    return 2;
}

// Whether Qt will find a screen to open a window on; without one it aborts.
bool haveDisplay() {
    const QByteArray platform = qgetenv("QT_QPA_PLATFORM");
    if (!platform.isEmpty() && !platform.startsWith("xcb") && !platform.startsWith("wayland"))
        return true;  // offscreen, vnc, …: Qt's own
    if (platform.startsWith("wayland")) return !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY");
    return !qEnvironmentVariableIsEmpty("DISPLAY") ||
           (platform.isEmpty() && !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY"));
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication::setApplicationName("ondalis-plot");
    QCoreApplication::setApplicationVersion(ONDALIS_VERSION);
    QStringList arguments;
    for (int i = 0; i < argc; ++i) arguments << QString::fromLocal8Bit(argv[i]);
    QCommandLineParser parser;
    parser.setApplicationDescription(kDescription);
    const QCommandLineOption help({"h", "help"}, "Show this help and exit.");
    const QCommandLineOption version({"v", "version"}, "Show the version and exit.");
    const QCommandLineOption output(
        {"o", "output"}, "Write the picture to OUT (" + ondalis::pictureFormats().join(" or ") + ").",
        "OUT");
    const QCommandLineOption sizeOption("size", "Picture size in pixels (default 1200x900).", "WxH",
                                        "1200x900");
    parser.addOptions({help, version, output, sizeOption});
    parser.addPositionalArgument("FILE", "the record (CSV)");
    if (!parser.parse(arguments)) return usage(parser.errorText());
    if (parser.isSet(help)) {
        std::fputs(qPrintable(parser.helpText()), stdout);
        return 0;
    }
    if (parser.isSet(version)) {
        std::printf("ondalis-plot %s\n", ONDALIS_VERSION);
        return 0;
    }
    if (parser.positionalArguments().size() != 1) return usage("one record file expected.");
    const QStringList wh = parser.value(sizeOption).split('x');
    const QSize size(wh.value(0).toInt(), wh.value(1).toInt());
    if (wh.size() != 2 || size.width() < 200 || size.height() < 200 || size.width() > 20000 ||
        size.height() > 20000)
        return usage("--size wants WxH, each from 200 to 20000.");
    const QString out = parser.value(output);
    if (parser.isSet(output) && !ondalis::isPictureFile(out))
        return usage(QString("cannot write '%1': the picture's name must end in .%2.")
                         .arg(out, ondalis::pictureFormats().join(" or .")));
    if (!parser.isSet(output) && !haveDisplay()) {
        std::fprintf(stderr,
                     "ondalis-plot: no display to open a window on ($DISPLAY and "
                     "$WAYLAND_DISPLAY are empty); write a picture with -o FILE.png instead\n");
        return 2;
    }

    const QString file = parser.positionalArguments().first();
    ondalis::PlotData data;
    int skipped = 0;
    QString error;
    if (!ondalis::readRecordLines(file, [&](const ondalis::RecordRow& r) { data.add(r); }, skipped,
                                  error)) {
        std::fprintf(stderr, "ondalis-plot: cannot read %s: %s\n", qPrintable(file),
                     qPrintable(error));
        return 1;
    }
    if (skipped > 0)
        std::fprintf(stderr, "ondalis-plot: %s: skipped %d line%s that %s not a row\n",
                     qPrintable(file), skipped, skipped == 1 ? "" : "s",
                     skipped == 1 ? "is" : "are");
    data.holdLastCommand();
    if (data.empty()) {
        std::fprintf(stderr, "ondalis-plot: %s holds no row to plot (not a record?)\n",
                     qPrintable(file));
        return 1;
    }
    ondalis::StripChart chart(data);
    chart.setTitle(QString("%1 \u2014 %2 s, %3 rows")
                       .arg(QFileInfo(file).fileName())
                       .arg(data.end - data.start, 0, 'f', 1)
                       .arg(data.rows));
    chart.setRange(data.start, std::max(data.end, data.start + 1));

    // A picture to a file needs no display.
    if (parser.isSet(output) && qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    if (parser.isSet(output)) {
        if (!ondalis::writePicture(chart, size, out, error)) {
            std::fprintf(stderr, "ondalis-plot: cannot write %s: %s\n", qPrintable(out),
                         qPrintable(error));
            return 1;
        }
        return 0;
    }
    ChartWidget view(chart);
    view.setWindowTitle("ondalis-plot \u2014 " + QFileInfo(file).fileName());
    view.resize(size);
    view.show();
    return app.exec();
}
