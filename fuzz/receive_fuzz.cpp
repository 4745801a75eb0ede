// Any byte stream, in any rhythm, through the receive step and decoding as the window runs
// them: no crash, no undefined behaviour, and the window, the gauge and the displays move
// only as the receive cycle allows.
//
// The input is a script. Each step is a command byte, low three bits the action, high five
// bits a count n from 1 to 32, followed by what the action needs:
//   0  n bytes of the input arrive on the line
//   1  the same, 256 times over: a burst that overruns the receive queue
//   2  n ticks
//   3  n × 64 ticks, working off a backlog
//   4  the port closes, or opens again
//   5  the wheel diameter becomes 1..1000 cm, from the next two bytes
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string>

#include "support/scripted_port.h"
#include "telemetry/receive_cycle.h"
#include "telemetry/scales.h"

namespace {

using namespace ondalis;

// The driver's receive queue: what arrives beyond it is lost.
constexpr std::size_t kQueueSize = 4096;

void check(bool ok, const char* what) {
    if (ok) return;
    std::fprintf(stderr, "receive fuzz: %s\n", what);
    std::abort();
}

// "-12.34" followed by the suffix: optional minus, digits, a point, exactly `decimals` digits.
bool isFixedText(const std::string& text, int decimals, const std::string& suffix) {
    if (text.size() < suffix.size() ||
        text.compare(text.size() - suffix.size(), suffix.size(), suffix) != 0)
        return false;
    const std::string number = text.substr(0, text.size() - suffix.size());
    std::size_t i = number.starts_with('-') ? 1 : 0;
    const std::size_t point = number.find('.');
    if (point == std::string::npos || point == i || number.size() - point - 1 != size_t(decimals))
        return false;
    for (; i < number.size(); ++i)
        if (i != point && (number[i] < '0' || number[i] > '9')) return false;
    return true;
}

// Counts what reaches the displays in one tick and checks each value as it comes.
struct CheckingSink : TelemetrySink {
    int displays = 0;
    int queueReports = 0;
    double queueLevel = -1;
    double diameter = 10;

    void text(const std::string& t, int decimals, const std::string& suffix) {
        check(isFixedText(t, decimals, suffix), "malformed display text");
        ++displays;
    }
    void value(double v) {
        check(std::isfinite(v) && v >= 0, "meter value not finite or negative");
        ++displays;
    }
    void setPhaseIncrementText(const std::string& t) override { text(t, 2, "\xC2\xB0"); }
    void setPhaseOffsetText(const std::string& t) override { text(t, 1, "\xC2\xB0"); }
    void setModulationIndexText(const std::string& t) override { text(t, 1, "%"); }
    void setBatteryCurrent(double a) override { value(a); }
    void setBatteryVoltage(double v) override { value(v); }
    void setVehicleSpeed(double k) override { value(k); }
    void setFrequencyText(const std::string& t) override { text(t, 1, " Hz"); }
    void setShaftSpeed(double r) override { value(r); }
    void setQueueLevel(double n) override {
        ++queueReports;
        queueLevel = n;
    }
    double wheelDiameter() const override { return diameter; }
};

void tickOnce(ReceiveCycle& cycle, test::ScriptedPort& port, CheckingSink& sink) {
    const Frame before = cycle.RxWindow();
    const std::size_t waiting = port.incoming.size();
    const int next = waiting > 0 ? port.incoming.front() : -1;
    sink.displays = sink.queueReports = 0;

    bool took = false, raised = false;
    try {
        took = cycle.tick(port, sink);
    } catch (const std::exception&) {  // the window shows it in the error box and goes on
        raised = true;
    }
    const Frame& w = cycle.RxWindow();

    if (!port.isOpen() || next < 0) {
        check(!took && !raised && sink.displays == 0 && sink.queueReports == 0,
              "a tick without a byte did something");
        check(w == before, "a tick without a byte moved the window");
        return;
    }
    check(took || raised, "a waiting byte was not taken");
    check(port.incoming.size() == waiting - 1, "not exactly one byte taken");
    const Frame shifted{before[1], before[2], before[3], before[4], std::uint8_t(next)};
    check(w == shifted, "the window is not the last five bytes");
    check(sink.queueReports == 1 && sink.queueLevel == double(waiting - 1),
          "the gauge does not show what is still waiting");

    const bool frame = isFrame(w);
    const bool zeroPeriod = frame && w[1] == 'P' && w[2] == 0 && w[3] == 0;
    check(raised == zeroPeriod, "an error without a zero period, or none with one");
    int expected = 0;
    if (frame && findKind(Direction::Received, w[1]) != nullptr && !zeroPeriod)
        expected = w[1] == 'P' ? 3 : 1;
    check(sink.displays == expected, "displays written without a frame of theirs");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    test::ScriptedPort port;
    port.OpenPort();
    ReceiveCycle cycle;
    CheckingSink sink;

    std::size_t at = 0;
    auto arrive = [&](std::size_t n, int times) {
        n = std::min(n, size - at);
        for (int t = 0; t < times; ++t)
            for (std::size_t i = 0; i < n && port.incoming.size() < kQueueSize; ++i)
                if (port.isOpen()) port.incoming.push_back(data[at + i]);
        at += n;
    };
    while (at < size) {
        const std::uint8_t command = data[at++];
        const int n = (command >> 3) + 1;
        switch (command & 7) {
            case 0:
                arrive(std::size_t(n), 1);
                break;
            case 1:
                arrive(std::size_t(n), 256);
                break;
            case 2:
            case 3:
                for (int i = 0; i < ((command & 7) == 2 ? n : n * 64); ++i)
                    tickOnce(cycle, port, sink);
                break;
            case 4:
                if (port.isOpen())
                    port.ClosePort();
                else
                    port.OpenPort();
                break;
            case 5:
                if (size - at >= 2) {
                    sink.diameter = 1 + (data[at] << 8 | data[at + 1]) % 1000;
                    at += 2;
                }
                break;
            default:
                tickOnce(cycle, port, sink);
                break;
        }
    }
    return 0;
}
