// Soak harness: the real panel window on the real serial port code, pointed at a running
// simulator. It switches communication on, selects voltage mode and, once per sample, moves
// the voltage slide and checks that the modulation the controller reports follows. Error
// boxes (zero periods) are closed as an operator would. Each sample prints resident memory,
// bytes read, boxes, the longest stall of the event loop and whether the panel followed.
//
//   ondalis-soak --link PATH [--minutes N] [--sample-seconds N]
// Exit status 0 when every check held, 1 otherwise.
#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <memory>
#include <string>

#include "app/application.h"
#include "app/form1.h"
#include "link/posix_serial_port.h"
#include "timing/display_clock.h"
#include "timing/dx_timer.h"
#include "widgets/t_gauge_gp.h"
#include "widgets/t_led_button.h"
#include "widgets/t_memo.h"
#include "widgets/t_poti_slide.h"

namespace {

using namespace ondalis;

// Counts the bytes the receive cycle takes, and passes everything else on.
class CountingPort : public PosixSerialPort {
public:
    using PosixSerialPort::PosixSerialPort;
    long long bytesRead = 0;
    bool ReadByteNow(std::uint8_t& b) override {
        const bool got = PosixSerialPort::ReadByteNow(b);
        bytesRead += got;
        return got;
    }
};

double residentMegabytes() {
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind("VmRSS:", 0) == 0) return std::stod(line.substr(6)) / 1024.0;
    return -1;
}

// The modulation the display shows, in per cent, or -1 when it reads as no number.
double shownModulation(const TForm1& f) {
    const std::string text = f.ui().Indice_mod->text().toStdString();
    try {
        return std::stod(text);
    } catch (...) {
        return -1;
    }
}

// Runs the real event loop, as app.exec() would, until `done` or `ms` have passed. (QTest's
// waits sleep 10 ms between rounds of events, which would slow the receive cycle's ticks.)
template <typename Pred>
bool runUntil(Pred done, int ms) {
    QEventLoop loop;
    QTimer check, limit;
    QObject::connect(&check, &QTimer::timeout, [&] {
        if (done()) loop.quit();
    });
    QObject::connect(&limit, &QTimer::timeout, &loop, &QEventLoop::quit);
    check.start(20);
    limit.start(ms);
    loop.exec();
    return done();
}

void clickSlideAt(TPotiSlide* s, double volts) {
    QTest::mouseClick(s, Qt::LeftButton, {}, QPoint(s->width() / 2, s->yForValue(volts)));
}

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    setUpApplication(app);

    std::string link;
    double minutes = 30, sampleSeconds = 30;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string opt = argv[i];
        if (opt == "--link") link = argv[i + 1];
        if (opt == "--minutes") minutes = std::stod(argv[i + 1]);
        if (opt == "--sample-seconds") sampleSeconds = std::stod(argv[i + 1]);
    }
    if (link.empty()) {
        std::fprintf(stderr,
                     "usage: ondalis-soak --link PATH [--minutes N] [--sample-seconds N]\n");
        return 2;
    }

    auto counting = std::make_unique<CountingPort>(
        [link](const std::string& name) { return name == "Com1" ? link : std::string(); });
    CountingPort& port = *counting;
    DisplayClock clock;
    TForm1 f(std::move(counting), clock);
    f.show();

    int boxes = 0;
    QTimer closeBoxes;
    QObject::connect(&closeBoxes, &QTimer::timeout, [&] {
        if (QWidget* box = QApplication::activeModalWidget()) {
            ++boxes;
            box->close();
        }
    });
    closeBoxes.start(20);

    // The event loop's longest silence between two 10 ms beats, per sample.
    QElapsedTimer beatClock;
    beatClock.start();
    qint64 lastBeat = 0, longestStall = 0;
    QTimer beat;
    QObject::connect(&beat, &QTimer::timeout, [&] {
        const qint64 now = beatClock.elapsed();
        longestStall = std::max(longestStall, now - lastBeat);
        lastBeat = now;
    });
    beat.start(10);

    long long ticks = 0;
    QObject::connect(f.ui().DXTimer1, &TDXTimer::OnTimer, [&] { ++ticks; });

    f.ui().COM11->trigger();
    if (!f.ui().COM11->isChecked()) {
        std::fprintf(stderr, "ondalis-soak: cannot open %s\n", link.c_str());
        return 1;
    }
    QTest::mouseClick(f.ui().Com_ON_OFF, Qt::LeftButton);
    QTest::mouseClick(f.ui().LedButton_T, Qt::LeftButton);

    bool allGood = true;
    double firstRss = -1, peakRss = 0;
    long long lastBytes = 0;
    const int samples = std::max(1, int(std::lround(minutes * 60 / sampleSeconds)));
    const double setpoints[] = {9, 27};  // 25 % and 75 % of the 36 V slide
    std::printf("%8s %9s %10s %10s %6s %9s %8s %s\n", "time_s", "rss_MB", "ticks", "bytes", "boxes",
                "stall_ms", "backlog", "modulation");
    for (int i = 1; i <= samples; ++i) {
        const double volts = setpoints[i % 2];
        clickSlideAt(f.ui().Consigne_T, volts);
        const double wanted = 100 * volts / 36;
        // Follows within 15 s, the time a full receive queue takes to work off: the command
        // went out, telemetry came back and was decoded.
        const bool followed =
            runUntil([&] { return std::abs(shownModulation(f) - wanted) < 1.0; }, 15000);
        runUntil([] { return false; }, int(sampleSeconds * 1000));

        const double rss = residentMegabytes();
        if (firstRss < 0) firstRss = rss;
        peakRss = std::max(peakRss, rss);
        const long long bytes = port.bytesRead - lastBytes;
        lastBytes = port.bytesRead;
        const bool open = f.ui().COM11->isChecked();
        const bool ok = followed && open && bytes > 0 && longestStall < 2000;
        allGood = allGood && ok;
        std::printf("%8.0f %9.1f %10lld %10lld %6d %9lld %8.0f %s%s\n",
                    beatClock.elapsed() / 1000.0, rss, ticks, bytes, boxes, longestStall,
                    f.ui().Buf_RXD_gauge->value(), followed ? "followed" : "DID NOT FOLLOW",
                    open ? "" : " PORT CLOSED");
        std::fflush(stdout);
        longestStall = 0;
        ticks = 0;
    }
    std::printf(
        "resident memory: first sample %.1f MB, peak %.1f MB, last %.1f MB; %d error "
        "boxes; %s\n",
        firstRss, peakRss, residentMegabytes(), boxes,
        allGood ? "every check held" : "SOME CHECK FAILED");
    return allGood ? 0 : 1;
}
