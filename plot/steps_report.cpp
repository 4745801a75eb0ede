/*
 * Turns a record's rows into a report of how shaft speed and battery current answered each change
 * of setpoint. `printSteps` feeds the rows one by one to `StepsReport::add`, which files them as
 * two reading curves and a list of changes; `steps` then gives each change the stretch between its
 * neighbours and has `stepResponse` work out the figures. `stepsTable` and `stepsCsv` only lay
 * these out, for a person or for a program. Add all rows before calling `steps`, since the last
 * step runs to the latest row seen.
 */
#include "steps_report.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <limits>

#include "cli/messages.h"
#include "rows/record_reader.h"
#include "telemetry/scales.h"

namespace ondalis {

namespace {

constexpr cli::Program kProgram("ondalis-plot");

// The whole text must be a number: "12x" and an empty value are refused. `out` may have been
// written even so, so use it only on true.
bool number(const std::string& text, double& out) {
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), out);
    return !text.empty() && ec == std::errc() && end == text.data() + text.size();
}

std::string printed(const char* format, double v) {
    char buf[64];
    std::snprintf(buf, sizeof buf, format, v);
    return buf;
}

std::string figure(const std::optional<double>& v, const char* format, const char* none) {
    return v ? printed(format, *v) : none;
}

// The four figures of one reading, as `format`s say (rise, overshoot, settling, final).
void figures(std::vector<std::string>& cells, const std::optional<StepFigures>& f,
             const char* const formats[4], const char* none) {
    if (!f) {
        // Four cells even without figures, so that those after them stay under their own headings.
        cells.insert(cells.end(), 4, none);
        return;
    }
    cells.push_back(figure(f->rise, formats[0], none));
    cells.push_back(printed(formats[1], f->overshoot));
    cells.push_back(figure(f->settle, formats[2], none));
    cells.push_back(printed(formats[3], f->to));
}

// Characters as a terminal shows them: UTF-8's continuation bytes take no room.
std::size_t shownWidth(const std::string& text) {
    return std::size_t(std::count_if(text.begin(), text.end(), [](char c) {
        // A continuation byte is 10xxxxxx: "12.0°" is six bytes, of which five are counted.
        return (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    }));
}

// The setpoint as a person reads it: voltage counts as they are, the advance in degrees.
std::string setpointText(const std::string& value, bool voltage) {
    double v = 0;
    if (voltage || !number(value, v)) return value;
    return printed("%.1f", v) + "\u00B0";
}

}  // namespace

void StepsReport::add(const RecordRow& row) {
    // Done before the value is looked at, so a row whose value is no number still widens the span
    // and is counted.
    first_ = rows_ == 0 ? row.time : std::min(first_, row.time);
    last_ = rows_ == 0 ? row.time : std::max(last_, row.time);
    ++rows_;
    double v = 0;
    if (!number(row.value, v)) return;  // a stray byte, a zero period, a frame cut short
    if (row.received) {
        // As the protective limits derive it: the record's value for a period is the
        // electrical frequency.
        if (row.kind == "CommutationPeriod")
            speed_.push_back({row.time, kShaftSpeed.fromFrequency(v, 0.0)});
        else if (row.kind == "BatteryCurrent")
            current_.push_back({row.time, v});
        return;
    }
    const bool voltage = row.kind == "VoltageSetpoint";
    if (!voltage && row.kind != "PhaseAdvance") return;
    // Each setpoint has its own last value: voltage 100, an advance of 5, then voltage 100 again
    // makes two changes, not three.
    std::optional<double>& last = voltage ? lastVoltage_ : lastAdvance_;
    std::string& lastText = voltage ? lastVoltageText_ : lastAdvanceText_;
    // Numbers are compared, not texts, so 5 after 5.0 is no change. An empty `last` equals no
    // number, which makes the first value sent a change with no `from`.
    if (last == v) return;
    changes_.push_back(
        {row.time, voltage, last ? std::optional(lastText) : std::nullopt, row.value});
    last = v;
    lastText = row.value;
}

std::vector<SetpointStep> StepsReport::steps() const {
    // Sorting is done on copies: the report stays as collected, can take more rows and be asked
    // again.
    std::vector<Sample> speed = speed_, current = current_;
    const auto byTime = [](const Sample& a, const Sample& b) { return a.t < b.t; };
    // A record's rows come in time order; one put together by hand may not.
    for (auto* s : {&speed, &current})
        if (!std::is_sorted(s->begin(), s->end(), byTime))
            std::stable_sort(s->begin(), s->end(), byTime);
    std::vector<Change> changes = changes_;
    // Stable, so changes with one time keep the order they were added in.
    std::stable_sort(changes.begin(), changes.end(),
                     [](const Change& a, const Change& b) { return a.time < b.time; });
    // The last row's readings count: the end is just past it.
    const double end = std::nextafter(last_, std::numeric_limits<double>::infinity());
    std::vector<SetpointStep> steps;
    for (std::size_t i = 0; i < changes.size(); ++i) {
        const Change& c = changes[i];
        // The neighbours are changes of either setpoint. With rows from 0 to 9 and changes at 2
        // and 5, the first step looks at 0 to 2 before it and 2 to 5 after it, the second at 2 to
        // 5 and then 5 to just past 9.
        const double from = i == 0 ? first_ : changes[i - 1].time;
        const double to = i + 1 < changes.size() ? changes[i + 1].time : end;
        steps.push_back({c.time, c.voltage, c.from, c.to, stepResponse(speed, from, c.time, to),
                         stepResponse(current, from, c.time, to)});
    }
    return steps;
}

std::string stepsTable(const std::vector<SetpointStep>& steps) {
    static const char* const kFormats[4] = {"%.3f", "%.1f", "%.3f", "%.3f"};
    const std::vector<std::string> names = {"time s",      "setpoint", "step",  "rise s",
                                            "overshoot %", "settle s", "final", "rise s",
                                            "overshoot %", "settle s", "final"};
    const std::size_t columns = names.size();
    std::vector<std::vector<std::string>> table{names};
    for (const SetpointStep& s : steps) {
        // Three cells and twice four: the loops below index each row by the eleven names, so a new
        // column needs both a name and a cell.
        std::vector<std::string> cells{printed("%.3f", s.time), s.voltage ? "voltage" : "advance",
                                       (s.from ? setpointText(*s.from, s.voltage) : "-") +
                                           " \u2192 " + setpointText(s.to, s.voltage)};
        figures(cells, s.speed, kFormats, "-");
        figures(cells, s.current, kFormats, "-");
        table.push_back(std::move(cells));
    }
    std::vector<std::size_t> width(columns, 0);
    for (const auto& row : table)
        for (std::size_t c = 0; c < columns; ++c) width[c] = std::max(width[c], shownWidth(row[c]));
    // Each reading's name over its four figures, the group as wide as its name at least.
    const std::string groups[2] = {std::string(kShaftSpeed.label) + " (" + kShaftSpeed.unit + ")",
                                   std::string(findKind("BatteryCurrent")->label) + " (" +
                                       findKind("BatteryCurrent")->unit + ")"};
    for (int g = 0; g < 2; ++g) {
        // The groups start at columns 3 and 7. Their room is four widths and the three gaps of two
        // between them: widths 6, 11, 8 and 5 make 36, so a name of 40 characters widens the last
        // column by 4.
        const std::size_t first = 3 + 4 * std::size_t(g);
        std::size_t room = 3 * 2;
        for (std::size_t c = first; c < first + 4; ++c) room += width[c];
        if (room < shownWidth(groups[g])) width[first + 3] += shownWidth(groups[g]) - room;
    }
    const auto padded = [](const std::string& text, std::size_t to, bool right) {
        // The min keeps the unsigned difference from wrapping when the text is wider than `to`.
        const std::string pad(to - std::min(to, shownWidth(text)), ' ');
        return right ? pad + text : text + pad;
    };
    std::string out;
    std::size_t at = 0;
    for (std::size_t c = 0; c < 3; ++c) at += width[c] + 2;
    out += std::string(at, ' ');
    for (int g = 0; g < 2; ++g) {
        // The span takes in the gap after the group's last column, so the second name starts right
        // where column 7 does.
        std::size_t span = 0;
        for (std::size_t c = 3 + 4 * std::size_t(g); c < 7 + 4 * std::size_t(g); ++c)
            span += width[c] + 2;
        out += g == 0 ? padded(groups[g], span, false) : groups[g];
    }
    out += '\n';
    for (const auto& row : table) {
        std::string line;
        for (std::size_t c = 0; c < columns; ++c) {
            // Numbers to the right, words to the left.
            const bool right = c == 0 || c >= 3;
            line += padded(row[c], width[c], right);
            if (c + 1 < columns) line += "  ";
        }
        while (!line.empty() && line.back() == ' ') line.pop_back();
        out += line + '\n';
    }
    return out;
}

std::string stepsCsv(const std::vector<SetpointStep>& steps) {
    static const char* const kFormats[4] = {"%.4f", "%.3f", "%.4f", "%.6g"};
    std::string out =
        "time_s,setpoint,from,to,speed_rise_s,speed_overshoot_pct,speed_settle_s,"
        "speed_final_rev_s,current_rise_s,current_overshoot_pct,current_settle_s,"
        "current_final_a\n";
    for (const SetpointStep& s : steps) {
        // The setpoints go in as the record wrote them, with no degree sign. They need no quoting:
        // `add` took them only as whole-text numbers, which hold no comma.
        std::vector<std::string> cells{printed("%.3f", s.time), s.voltage ? "voltage" : "advance",
                                       s.from.value_or(""), s.to};
        figures(cells, s.speed, kFormats, "");
        figures(cells, s.current, kFormats, "");
        for (std::size_t c = 0; c < cells.size(); ++c) out += (c ? "," : "") + cells[c];
        out += '\n';
    }
    return out;
}

int printSteps(const std::string& file, bool csv) {
    StepsReport report;
    LineReader reader([&](const LineReader::Line& line) {
        if (line.kind == LineKind::Row) report.add(line.row);
    });
    std::string why;
    if (!readRecordFile(file, reader, why))
        return kProgram.fail("cannot read " + file + ": " + why);
    const unsigned long long skipped = reader.skipped();
    const std::string lines = std::to_string(skipped) + (skipped == 1 ? " line" : " lines");
    if (report.rows() == 0)
        return kProgram.fail(file + " holds no row (" + lines + " skipped: not a record?)");
    if (skipped > 0)
        std::fprintf(stderr, "ondalis-plot: %s: skipped %s that %s not a row\n", file.c_str(),
                     lines.c_str(), skipped == 1 ? "is" : "are");
    const std::vector<SetpointStep> steps = report.steps();
    // No change is an answer, not a failure, hence the 0. For CSV the sentence goes to stderr, so
    // that stdout holds nothing but the header.
    if (steps.empty()) {
        const std::string none = file +
                                 ": no setpoint change (no voltage setpoint or phase "
                                 "advance sent)\n";
        // The CSV stays one a program can read: its header alone.
        if (csv) std::fputs(stepsCsv(steps).c_str(), stdout);
        std::fputs(none.c_str(), csv ? stderr : stdout);
        return 0;
    }
    std::fputs((csv ? stepsCsv(steps) : stepsTable(steps)).c_str(), stdout);
    return 0;
}

}  // namespace ondalis
