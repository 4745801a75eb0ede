#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "cli/messages.h"

namespace ondalis::cli {

// What decides whether Qt finds a screen to open a window on. Without one Qt aborts (status
// 134) with a long story about plugins, so a program that opens a window asks first.
struct DisplayEnvironment {
    // The platform Qt is told to use: `-platform NAME` on the command line, else
    // QT_QPA_PLATFORM; empty when neither says (Qt then takes X11 or Wayland). It may be a
    // list, "wayland;xcb", that Qt tries in turn.
    std::string platform;
    bool platformOption = false;  // from -platform rather than QT_QPA_PLATFORM
    std::string display;          // DISPLAY
    std::string waylandDisplay;   // WAYLAND_DISPLAY
    // The platforms Qt's plugins offer here, in lower case; empty when none could be read,
    // and then any name is taken on trust.
    std::vector<std::string> installed{};

    // This process's environment, with the value of `-platform` when the command line gives
    // one, and the platforms Qt would find.
    static DisplayEnvironment current(const std::optional<std::string>& platformOption = {});
};

// Empty when a window can open; else why not, e.g. "neither DISPLAY nor WAYLAND_DISPLAY is
// set (nor QT_QPA_PLATFORM)". X11 (xcb) needs DISPLAY, Wayland needs WAYLAND_DISPLAY, Qt's
// own platforms (offscreen, vnc, …) need neither, and a platform Qt has no plugin for opens
// nothing.
std::string whyNoDisplay(const DisplayEnvironment& env);

// Says so on standard error in one line, "NAME: no display to DOING on: WHY[; HINT]", and
// returns 2, the status of a mistake on the command line.
int noDisplay(const Program& program, std::string_view doing, std::string_view why,
              std::string_view hint = {});

}  // namespace ondalis::cli
