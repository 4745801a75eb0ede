// Micro benchmarks: one receive tick with decoding, decoding alone, and the meter update step;
// then the same tick in the real window, with the repaint it asks for.
#include <benchmark/benchmark.h>

#include <QAction>
#include <QApplication>
#include <cmath>
#include <vector>

#include "app/application.h"
#include "app/form1.h"
#include "link/port_settings.h"
#include "link/posix_serial_port.h"
#include "moving_telemetry.h"
#include "telemetry/decoding.h"
#include "telemetry/receive_cycle.h"
#include "timing/display_clock.h"
#include "timing/dx_timer.h"
#include "widgets/meter_model.h"
#include "widgets/t_meter_270.h"
#include "widgets/t_meter_panel_v.h"

namespace ondalis {
namespace {

// A port that replays a recorded stream for ever, never waiting.
class LoopingPort : public SerialPort {
public:
    explicit LoopingPort(std::vector<std::uint8_t> stream) : stream_(std::move(stream)) {}

    void setComName(const std::string&) override {}
    std::string comName() const override { return "Com1"; }
    std::string devicePath() const override { return {}; }
    std::string deviceSource() const override { return {}; }
    std::string lastOpenError() const override { return {}; }
    int OpenPort() override { return 0; }
    void ClosePort() override {}
    bool WriteByte(std::uint8_t) override { return true; }
    bool ReadByte(std::uint8_t& byte) override {
        byte = stream_[next_];
        next_ = (next_ + 1) % stream_.size();
        return true;
    }
    bool ReadByteNow(std::uint8_t& byte) override { return ReadByte(byte); }
    int RxQueueCount() override { return static_cast<int>(stream_.size() - next_); }
    bool isOpen() const override { return true; }
    bool isLost() const override { return false; }

private:
    std::vector<std::uint8_t> stream_;
    std::size_t next_ = 0;
};

// Keeps what decoding hands on, so none of it is optimised away.
class KeepingSink : public TelemetrySink {
public:
    void setPhaseIncrementText(const std::string& t) override { text_ = t; }
    void setPhaseOffsetText(const std::string& t) override { text_ = t; }
    void setModulationIndexText(const std::string& t) override { text_ = t; }
    void setBatteryCurrent(double a) override { value_ = a; }
    void setBatteryVoltage(double v) override { value_ = v; }
    void setVehicleSpeed(double k) override { value_ = k; }
    void setFrequencyText(const std::string& t) override { text_ = t; }
    void setShaftSpeed(double r) override { value_ = r; }
    void setQueueLevel(double n) override { benchmark::DoNotOptimize(n); }
    double wheelDiameter() const override { return 10; }

    void keep() {
        benchmark::DoNotOptimize(text_);
        benchmark::DoNotOptimize(value_);
    }

private:
    std::string text_;
    double value_ = 0;
};

std::vector<std::uint8_t> movingStream(int frames) {
    bench::MovingTelemetry source(60);
    std::vector<std::uint8_t> out;
    for (int i = 0; i < frames; ++i) {
        const Frame f = source.next();
        out.insert(out.end(), f.begin(), f.end());
    }
    return out;
}

// One tick per iteration on an endless stream of frames: four ticks in five only shift the
// window, the fifth decodes.
void BM_ReceiveTickWithDecoding(benchmark::State& state) {
    LoopingPort port(movingStream(600));
    KeepingSink sink;
    ReceiveCycle cycle;
    for (auto _ : state) benchmark::DoNotOptimize(cycle.tick(port, sink));
    sink.keep();
    state.SetItemsProcessed(state.iterations());
    state.SetBytesProcessed(state.iterations());
}
BENCHMARK(BM_ReceiveTickWithDecoding);

// Decoding of one frame of each kind.
void BM_DecodeTelemetry(benchmark::State& state) {
    const std::uint8_t letter = static_cast<std::uint8_t>(state.range(0));
    KeepingSink sink;
    std::uint8_t low = 0;
    for (auto _ : state) {
        ++low;
        showReading(makeFrame(letter, 0x01, low | 1), decodeTelemetry(letter, 0x01, low | 1), sink);
    }
    sink.keep();
    state.SetLabel(std::string(1, static_cast<char>(letter)));
}
BENCHMARK(BM_DecodeTelemetry)->Arg('A')->Arg('B')->Arg('I')->Arg('M')->Arg('P')->Arg('V');

MeterSettings dialSettings() {
    MeterSettings s;
    s.valueStart = 0;
    s.valueEnd = 60;
    s.damping = 5;
    s.peakMode = PeakMode::Drag;
    s.dampPeak = 100;
    return s;
}

// A new value every time: the step that runs at once on a set.
void BM_MeterSetValue(benchmark::State& state) {
    MeterModel m(dialSettings());
    double v = 0;
    for (auto _ : state) {
        v = v < 60 ? v + 0.37 : 0;
        benchmark::DoNotOptimize(m.setValue(v));
    }
}
BENCHMARK(BM_MeterSetValue);

// A display clock tick on a meter still closing in on its value.
void BM_MeterStep(benchmark::State& state) {
    MeterModel m(dialSettings());
    m.setValue(45);
    for (auto _ : state) {
        if (m.settled()) {
            state.PauseTiming();
            m.setValue(m.value() == 45 ? 5 : 45);
            state.ResumeTiming();
        }
        benchmark::DoNotOptimize(m.step());
    }
}
BENCHMARK(BM_MeterStep);

// Shows the window with its port open; its ticks then come from the benchmark's loop only.
void openForTheLoop(TForm1& form) {
    form.show();
    form.ui().COM11->trigger();
    form.ui().DXTimer1->setEnabled(false);
    QApplication::processEvents();
}

// One tick of the real window (shown offscreen) on an endless stream of frames, and the
// repaint of whatever the frame changed: meters, readouts, text fields, the gauge.
void BM_WindowTickAndRepaint(benchmark::State& state) {
    DisplayClock clock;
    TForm1 form(std::make_unique<LoopingPort>(movingStream(600)), clock);
    openForTheLoop(form);
    for (auto _ : state) {
        emit form.ui().DXTimer1->OnTimer();  // one tick, as the tick source runs it
        QApplication::processEvents();
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_WindowTickAndRepaint);

// One beat of the window on a 300 B/s stream, as the beat runs it: the 16 or 17 ticks that
// fell due (a byte each), the meters' step, and the one paint pass that draws it all.
// Out of line, so that a profiler can be told to count this and nothing else
// (valgrind --tool=callgrind --toggle-collect='*runBeat*').
[[gnu::noinline]] void runBeat(TForm1& form, DisplayClock& clock, int bytes) {
    for (int i = 0; i < bytes; ++i) emit form.ui().DXTimer1->OnTimer();
    clock.tick();
    QApplication::processEvents();
}

void BM_WindowBeat(benchmark::State& state) {
    DisplayClock clock;
    TForm1 form(std::make_unique<LoopingPort>(movingStream(600)), clock);
    openForTheLoop(form);
    int beat = 0;
    for (auto _ : state) runBeat(form, clock, ++beat % 2 ? 16 : 17);
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_WindowBeat);

// A meter of the window moving by small steps along its scale, as the display clock moves it,
// with the repaint each step asks for.
void BM_MeterStepAndRepaint(benchmark::State& state) {
    DisplayClock clock;
    TForm1 form(std::make_unique<PosixSerialPort>(portResolver()), clock);
    form.show();
    QApplication::processEvents();
    MeterWidget* meters[] = {form.ui().Vitesse, form.ui().Tours_par_S, form.ui().Batt_V,
                             form.ui().Batt_I};
    MeterWidget* meter = meters[state.range(0)];
    const MeterSettings& range = meter->model().settings();
    const double span = range.valueEnd - range.valueStart;
    double phase = 0;
    for (auto _ : state) {
        phase += 0.02;
        meter->setValue(range.valueStart + span * (0.5 + 0.45 * std::sin(phase)));
        QApplication::processEvents();
    }
    state.SetLabel(meter->objectName().toStdString());
}
BENCHMARK(BM_MeterStepAndRepaint)->DenseRange(0, 3);

}  // namespace

int profileBeats(int beats) {
    DisplayClock clock;
    TForm1 form(std::make_unique<LoopingPort>(movingStream(600)), clock);
    openForTheLoop(form);
    for (int beat = 1; beat <= beats; ++beat) runBeat(form, clock, beat % 2 ? 16 : 17);
    return 0;
}

}  // namespace ondalis

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    ondalis::setUpApplication(app);
    // A fixed number of the window's beats and nothing else, for a profiler: its counts are then
    // the same from run to run (valgrind --tool=callgrind --toggle-collect='*runBeat*').
    const QString beats = QStringLiteral("--profile-beats=");
    for (int i = 1; i < argc; ++i) {
        const QString arg = QString::fromLocal8Bit(argv[i]);
        if (arg.startsWith(beats)) return ondalis::profileBeats(arg.mid(beats.size()).toInt());
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
