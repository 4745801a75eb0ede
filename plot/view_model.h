#pragma once

#include <optional>

namespace ondalis {

// What a live plot shows, as plain values: the window's gestures are functions from one view
// to the next, so each can be tested without a window. Times are the data's seconds.
struct View {
    double window = 30;  // seconds across while following the newest data
    bool paused = false;
    double from = 0, to = 30;         // what a paused view shows (zoomed and panned)
    std::optional<double> cursor;     // time under the mouse
    std::optional<double> reference;  // time clicked: the cursor reads differences to it
};

struct TimeRange {
    double from = 0, to = 0;
};

// What is across the width; `edge` is the newest time, at the right edge while following.
TimeRange shownRange(const View& view, double edge);
// Space: a pause holds what was shown at that moment; resuming follows the newest data again.
View togglePause(View view, double edge);
// Home: back to following the newest data, the window's width again.
View home(View view);
// The wheel, while paused: `notches` > 0 narrows the range, < 0 widens it, keeping `at`
// where it is on the screen. A range is kept between a millisecond and a day.
View zoom(View view, double at, double notches);
// A drag, while paused: `seconds` > 0 shows later times.
View pan(View view, double seconds);
// The mouse over the plot (or left of it: none).
View pointAt(View view, std::optional<double> time);
// A click: the reference at the cursor; a click on the reference again clears it.
View clickAt(View view, double time, double tolerance);

}  // namespace ondalis
