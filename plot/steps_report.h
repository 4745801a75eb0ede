#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "rows/recorder.h"
#include "steps/step_response.h"

namespace ondalis {

// `ondalis-plot --steps`: every setpoint change in a record, and how the shaft speed and the
// battery current answered it, judged by the same figures as the panel's `expect step`.

// One setpoint change: a voltage setpoint or a phase advance sent with a value other than the
// last one of its kind sent.
struct SetpointStep {
    double time = 0.0;
    bool voltage = true;  // else the phase advance
    // As the record wrote them; no `from` for the first of its kind.
    std::optional<std::string> from;
    std::string to;
    // Judged from the change before (or the record's first row) to the next (or just past the
    // record's last row).
    std::optional<StepFigures> speed, current;
};

// Takes a record's rows in, in time order, and then says how each step went.
class StepsReport {
public:
    void add(const RecordRow& row);
    std::uint64_t rows() const { return rows_; }
    std::vector<SetpointStep> steps() const;

private:
    struct Change {
        double time;
        bool voltage;
        std::optional<std::string> from;
        std::string to;
    };
    std::vector<Sample> speed_, current_;  // rev/s, A
    std::vector<Change> changes_;
    std::optional<double> lastVoltage_, lastAdvance_;
    std::string lastVoltageText_, lastAdvanceText_;
    double first_ = 0.0, last_ = 0.0;
    std::uint64_t rows_ = 0;
};

// An aligned table for a person, headed by the two readings and their figures' names; a
// figure that does not exist is "-".
std::string stepsTable(const std::vector<SetpointStep>& steps);
// CSV with a header line; a figure that does not exist is empty.
std::string stepsCsv(const std::vector<SetpointStep>& steps);

// The whole of `ondalis-plot --steps FILE [--csv]`: reads FILE, prints to standard output (a
// line saying so when it holds no change) and says on standard error what went wrong or was
// skipped. The exit status: 0, or 1 when the file cannot be read or holds no row.
int printSteps(const std::string& file, bool csv);

}  // namespace ondalis
