// What a plot holds, packed to last an hour at 768 rows a second, against the same held plainly:
// the numbers, the columns and pictures drawn from them, the cursor's readout and the rows
// saved again must not change in a bit.
#include <gtest/gtest.h>

#include <QBuffer>
#include <QImage>
#include <QPainter>
#include <algorithm>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <limits>
#include <string>
#include <vector>

#include "columns.h"
#include "curve.h"
#include "plot_data.h"
#include "row_lines.h"
#include "rows/feed_lines.h"
#include "rows/record_reader.h"
#include "strip_chart.h"
#include "telemetry/scales.h"

namespace ondalis {

// Failures print the points, not the object's bytes.
void PrintTo(const Curve& c, std::ostream* os) {
    *os << c.size() << " points";
    for (qsizetype i = 0; i < std::min<qsizetype>(c.size(), 8); ++i)
        *os << " (" << c.x(std::size_t(i)) << ", " << c.y(std::size_t(i)) << ")";
}

namespace {

bool same(double a, double b) {
    return std::bit_cast<std::uint64_t>(a) == std::bit_cast<std::uint64_t>(b);
}

TEST(PackedNumbers, GiveEveryNumberBackBitForBitWhateverItsDecimalsAndWhereverTheyAreForgotten) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    const struct {
        const char* name;
        std::vector<double> numbers;
    } cases[] = {
        {"milliseconds", {0.0, 0.005, 1.01, 11.03, 3599.999, 2147483.647}},
        {"more decimals later: the run takes them", {1, 2, 1.5, 1.25, 0.125, 130.208333, 7}},
        {"more decimals than its numbers leave room for", {2000000000, 3, 0.5, 214748364.7, 0.1}},
        {"nine significant digits", {0.998757102, 1.9975142, 5.00015259, -23.8125, 999999999}},
        {"not a short decimal", {1.0 / 3, 0.1 + 0.2, 2147.483648, 1e-12, 6.02e23, 1e300}},
        {"a zero with a sign and what is not a number",
         {0.0, -0.0, 1.0, nan, -nan, inf, -inf, std::numeric_limits<double>::denorm_min()}},
        {"the largest count and one past it",
         {2147483647, -2147483647, 2147483648.0, -2147483648.0}},
    };
    for (const auto& c : cases) {
        for (const std::size_t dropEvery : {std::size_t(0), std::size_t(997)}) {
            SCOPED_TRACE(std::string(c.name) + (dropEvery ? ", forgetting as it goes" : ""));
            PackedNumbers packed;
            std::vector<double> plain;
            std::size_t forgotten = 0;
            // Runs of the same numbers past three runs' length, each run starting on another.
            for (std::size_t i = 0; i < 3 * PackedNumbers::kChunk + 5; ++i) {
                const double v = c.numbers[(i * 7 + i / PackedNumbers::kChunk) % c.numbers.size()];
                packed.push_back(v);
                plain.push_back(v);
                if (dropEvery && i % dropEvery == dropEvery - 1) {
                    const std::size_t n = (i * 13) % 1500;
                    packed.dropFront(n);
                    forgotten = std::min(plain.size(), forgotten + n);
                }
            }
            ASSERT_EQ(packed.size(), plain.size() - forgotten);
            for (std::size_t i = 0; i < packed.size(); ++i)
                ASSERT_TRUE(same(packed[i], plain[forgotten + i]))
                    << i << ": " << packed[i] << " for " << plain[forgotten + i];
        }
    }
    // All forgotten, then more.
    PackedNumbers n;
    for (int i = 0; i < 5000; ++i) n.push_back(i * 0.001);
    n.dropFront(6000);
    EXPECT_EQ(n.size(), 0u);
    n.push_back(0.25);
    ASSERT_EQ(n.size(), 1u);
    EXPECT_EQ(n[0], 0.25);
}

// A record as a panel writes one at 768 rows a second, with a gap and commands; with `odd`, also
// what a record may hold beside the usual: readings with more digits than a run has room for, a
// zero with a sign, a value far beyond any count, and times that are not whole milliseconds.
std::vector<RecordRow> busyRecord(bool odd = true) {
    std::vector<std::string> lines;
    char buf[160];
    const auto add = [&](double t, const char* frame, const char* kind, const std::string& value,
                         const std::string& shown, int timeDecimals = 3) {
        std::snprintf(buf, sizeof buf, "%.*f,%s,%s,%s,%s", timeDecimals, t, frame, kind,
                      value.c_str(), shown.c_str());
        lines.emplace_back(buf);
    };
    const auto fixed = [](double v, int decimals) {
        char b[64];
        std::snprintf(b, sizeof b, "%.*f", decimals, v);
        return std::string(b);
    };
    for (int n = 0; n < 192 * 80; ++n) {
        const double t = n / 192.0;
        if (t > 40 && t < 41.5) continue;  // no rows: a gap
        // Times of a reader's own making: tenths of a microsecond, then more than a count holds.
        const int td = !odd ? 3 : t >= 50 && t < 52 ? 7 : t >= 60 && t < 61 ? 10 : 3;
        const double m = 50 + 40 * std::sin(t / 5) + (n % 997 == 0 ? 30 : 0);
        const double amps = m / 20 + 0.2 * std::sin(t * 7);
        add(t, "rx,AA 50 00 64 AA", "CommutationPeriod", fixed(m * 5, 6), fixed(m * 5, 1) + " Hz",
            td);
        add(t, "rx,AA 56 01 E0 AA", "BatteryVoltage", fixed(24 - m / 30, 4), fixed(24 - m / 30, 4),
            td);
        // Nine significant digits for a while, as the panel writes them.
        std::snprintf(buf, sizeof buf, "%.9g", amps);
        add(t, "rx,AA 4D 00 E1 AA", "BatteryCurrent",
            odd && t >= 20 && t < 25 ? std::string(buf) : fixed(amps, 5), fixed(amps, 5), td);
        std::string mod = fixed(m, 4);
        if (odd && n == 3000) mod = "-0";
        if (odd && n == 9000) mod = "12345678901.5";
        add(t, "rx,AA 49 06 40 AA", "ModulationIndex", mod, fixed(m, 1) + "%", td);
        if (n % 960 == 0)
            add(t, "tx,AA 54 01 00 AA", "VoltageSetpoint", std::to_string(n / 960 * 40), "", td);
        if (n % 1344 == 7)
            add(t, "tx,AA 42 2A AB AA", "PhaseAdvance", fixed(std::sin(t) * 10, 4), "", td);
        if (n % 1344 == 9)
            add(t, "rx,AA 42 2A AB AA", "PhaseOffset", fixed(std::sin(t) * 10, 4), "", td);
    }
    std::vector<RecordRow> rows;
    for (const std::string& l : lines) {
        RecordRow r;
        EXPECT_TRUE(parseRow(l, r)) << l;
        rows.push_back(r);
    }
    return rows;
}

// What the curves held before they were packed: the drawn points as they were worked out.
struct PlainCurves {
    QList<QPointF> speed, voltage, current, modulation;
    void add(const RecordRow& r) {
        double v = 0;
        const char* end = r.value.data() + r.value.size();
        const auto [at, ec] = std::from_chars(r.value.data(), end, v);
        if (!r.received || ec != std::errc() || at != end) return;
        if (r.kind == "CommutationPeriod") speed.append({r.time, kShaftSpeed.fromFrequency(v, 0)});
        if (r.kind == "BatteryVoltage") voltage.append({r.time, v});
        if (r.kind == "BatteryCurrent") current.append({r.time, v});
        if (r.kind == "ModulationIndex") modulation.append({r.time, v});
    }
    void dropBefore(double t) {
        for (QList<QPointF>* c : {&speed, &voltage, &current, &modulation})
            while (!c->isEmpty() && c->front().x() < t) c->removeFirst();
    }
};

bool sameColumns(const std::vector<Column>& a, const std::vector<Column>& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (!same(a[i].time, b[i].time) || !same(a[i].first, b[i].first) ||
            !same(a[i].last, b[i].last) || !same(a[i].lo, b[i].lo) || !same(a[i].hi, b[i].hi) ||
            a[i].joined != b[i].joined)
            return false;
    return true;
}

std::size_t curvesBytes(const PlotData& d) {
    std::size_t n = 0;
    for (const Curve* c : {&d.shaftSpeed, &d.batteryVoltage, &d.batteryCurrent, &d.modulation,
                           &d.phaseOffset, &d.phaseAdvance})
        n += c->bytes();
    return n;
}

QImage picture(const StripChart& chart, QSize size) {
    QImage image(size, QImage::Format_RGB32);
    QPainter p(&image);
    chart.paint(p, size);
    return image;
}

// The same record held packed and plainly: the same points, the same columns for any view, the
// same pictures whole and frame by frame as a live view draws them, the same readout; also
// with the oldest rows forgotten as a live plot forgets them.
TEST(PlotData, PackedCurvesDrawWhatPlainOnesDraw) {
    const std::vector<RecordRow> rows = busyRecord();
    for (const double keep : {1e9, 25.0}) {
        SCOPED_TRACE(keep < 1e9 ? "the oldest forgotten" : "all kept");
        PlotData packed, plain(false);
        PlainCurves before;
        for (const RecordRow& r : rows) {
            packed.add(r);
            plain.add(r);
            before.add(r);
            // As a live plot keeps its last `keep` seconds.
            if (packed.end - packed.start > keep * 1.1) {
                const double from = packed.end - keep;
                packed.dropBefore(from);
                plain.dropBefore(from);
                before.dropBefore(from);
            }
        }
        packed.holdLastCommand();
        plain.holdLastCommand();

        EXPECT_EQ(packed.shaftSpeed, before.speed);
        EXPECT_EQ(packed.batteryVoltage, before.voltage);
        EXPECT_EQ(packed.batteryCurrent, before.current);
        EXPECT_EQ(packed.modulation, before.modulation);
        for (const PanelStyle& panel : plotPanels())
            for (const SeriesStyle& s : panel.series)
                EXPECT_EQ(packed.*s.points, plain.*s.points) << s.name.toStdString();
        ASSERT_GT(before.speed.size(), qsizetype(PackedNumbers::kChunk)) << "runs enough";

        // Columns: views whole, zoomed in where times and values would not pack, and into the
        // gap; then a following view frame by frame through a cache.
        const struct {
            double from, to, pixels;
        } views[] = {{packed.start, packed.end, 1100},
                     {49.9, 52.1, 640},
                     {59.99, 61.01, 1000},
                     {39, 43, 300},
                     {20.5, 20.6, 800},
                     {packed.end - 30, packed.end, 1100}};
        const std::pair<const QList<QPointF>*, const Curve*> curves[] = {
            {&before.speed, &packed.shaftSpeed},
            {&before.voltage, &packed.batteryVoltage},
            {&before.current, &packed.batteryCurrent},
            {&before.modulation, &packed.modulation}};
        for (const auto& [list, curve] : curves) {
            for (const auto& v : views) {
                const double width = columnWidth(v.from, v.to, v.pixels);
                EXPECT_TRUE(sameColumns(reduceToColumns(*curve, v.from, v.to, width, packed.gaps),
                                        reduceToColumns(*list, v.from, v.to, width, plain.gaps)))
                    << v.from << "…" << v.to;
            }
            ColumnCache a, b;
            for (double to = packed.end - 20; to <= packed.end; to += 0.37) {
                const double width = columnWidth(to - 10, to, 1100);
                ASSERT_TRUE(sameColumns(a.columns(*curve, to - 10, to, width, packed.gaps),
                                        b.columns(*list, to - 10, to, width, plain.gaps)))
                    << to;
            }
        }

        // Pictures: a record's, with the cursor's readout and a reference; then a live view's
        // frames with their cached columns and background.
        const QSize size(1000, 760);
        StripChart still(packed), stillPlain(plain);
        for (StripChart* c : {&still, &stillPlain}) {
            c->setTitle("busy");
            c->setRange(packed.firstTime(), packed.lastTime());
            c->setReadout({51.0000123, 60.5});
        }
        EXPECT_TRUE(picture(still, size) == picture(stillPlain, size));
        StripChart live(packed), livePlain(plain);
        for (StripChart* c : {&live, &livePlain}) {
            c->setFitToRange(true);
            c->setThinLines(true);
            c->setCacheBackground(true);
            c->setScrolling(true);
        }
        for (double to = packed.end - 6; to <= packed.end + 0.5; to += 0.25) {
            for (StripChart* c : {&live, &livePlain}) {
                c->setRange(to - 5, to);
                c->setReadout({to - 2.5, {}});
            }
            ASSERT_TRUE(picture(live, size) == picture(livePlain, size)) << to;
        }
        for (const PanelStyle& panel : plotPanels())
            for (const SeriesStyle& s : panel.series)
                for (const double t : {20.00001, 40.7, 50.5, 60.2, packed.end - 0.001})
                    for (const std::optional<double> ref : {std::optional<double>(), {51.3}})
                        EXPECT_EQ(readoutLine(packed, s, t, ref), readoutLine(plain, s, t, ref))
                            << s.name.toStdString() << " at " << t;
    }
}

// A panel's record packs to about half: its times in milliseconds, its readings a few decimals.
TEST(PlotData, APanelsRecordPacksToHalfItsCurves) {
    PlotData packed, plain(false);
    for (const RecordRow& r : busyRecord(false)) packed.add(r), plain.add(r);
    EXPECT_EQ(packed.shaftSpeed, plain.shaftSpeed);
    EXPECT_LE(curvesBytes(packed), curvesBytes(plain) * 52 / 100)
        << curvesBytes(packed) << " of " << curvesBytes(plain);
}

// The rows saved again (Ctrl+E) from blocks packed as they fill, against the same rows kept as
// plain text: every range gives the same bytes, trips' and sequences' lines where they were,
// also once the oldest are forgotten mid-block or whole blocks at a time.
TEST(RowLines, PackedBlocksWriteTheRowsOfAnyRangeAsPlainTextDoes) {
    const std::vector<RecordRow> rows = busyRecord();
    RowLines packed, plain(false);
    std::string all = kRecordHeader;
    FeedEvent trip;
    trip.kind = FeedEvent::Kind::Trip;
    trip.key = "battery_current_a";
    trip.value = "31.2";
    trip.rule = "max 30 for 200ms";
    FeedEvent note;
    note.kind = FeedEvent::Kind::Sequence;
    note.what = SequenceNote::What::Do;
    note.line = 4;
    note.detail = "voltage 50%";
    for (std::size_t i = 0; i < rows.size(); ++i) {
        if (i % 5003 == 17) {
            packed.event(trip), plain.event(trip);
            all += "# trip battery_current_a 31.2 max 30 for 200ms\n";
        }
        if (i % 7001 == 5) {
            note.time = rows[i].time;
            packed.event(note), plain.event(note);
            all += sequenceLine({note.what, note.line, note.detail}, note.time);
        }
        const std::string line = formatRow(rows[i]);
        packed.append(rows[i].time, line);
        plain.append(rows[i].time, line);
        all += line;
    }
    packed.event(note), plain.event(note);  // after the last row
    all += sequenceLine({note.what, note.line, note.detail}, note.time);
    ASSERT_GT(all.size(), 20 * RowLines::kBlockText) << "blocks enough";
    EXPECT_LT(packed.bytes(), plain.bytes() / 4);

    const auto saved = [](const RowLines& lines, double from, double to) {
        QBuffer out;
        out.open(QIODevice::WriteOnly);
        EXPECT_TRUE(lines.write(out, from, to));
        return out.data().toStdString();
    };
    EXPECT_EQ(saved(packed, 0, 1e9), all);
    // Ranges on rows' own times (each of several rows at once), between them, past either end,
    // and the times only a row's line does not give back to the bit.
    std::vector<double> times = {-1, 0, 1e9, rows.back().time, 40.2, 50.0000001, 60.00520833333};
    for (std::size_t i = 0; i < rows.size(); i += 1999) {
        times.push_back(rows[i].time);
        times.push_back(std::nextafter(rows[i].time, 1e9));
    }
    std::sort(times.begin(), times.end());
    const auto compare = [&](const char* when) {
        ASSERT_EQ(packed.size(), plain.size()) << when;
        // Each range from one of the times to the next few, and the widest.
        for (std::size_t i = 0; i < times.size(); ++i)
            for (std::size_t j = i; j < std::min(times.size(), i + 4); ++j)
                ASSERT_EQ(saved(packed, times[i], times[j]), saved(plain, times[i], times[j]))
                    << when << ": " << times[i] << "…" << times[j];
        ASSERT_EQ(saved(packed, times.front(), times.back()),
                  saved(plain, times.front(), times.back()))
            << when;
    };
    compare("all kept");
    for (const double t : {3.3, 3.3, 20.0, 50.00001, 60.0052083, 79.0, 1e9}) {
        packed.dropBefore(t);
        plain.dropBefore(t);
        compare(("forgotten before " + std::to_string(t)).c_str());
    }
    EXPECT_EQ(packed.size(), 0u);
}

}  // namespace
}  // namespace ondalis
