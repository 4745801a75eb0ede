#include <cstdio>

#include "app/problem_report.h"

namespace ondalis {

// Windows has no org.freedesktop.Notifications, and a tray balloon would need an icon in the
// tray for the whole run: the line goes to the console window the panel runs with, alone.
void tellOperator(const std::string& line) {
    std::fprintf(stderr, "ondalis: %s\n", line.c_str());
    std::fflush(stderr);
}

NoticesOutlast::~NoticesOutlast() = default;

}  // namespace ondalis
