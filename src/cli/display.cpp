#include "cli/display.h"

#include <cstdlib>

namespace ondalis::cli {

namespace {

std::string variable(const char* name) {
    const char* value = std::getenv(name);
    return value ? value : "";
}

}  // namespace

DisplayEnvironment DisplayEnvironment::current(const std::optional<std::string>& platformOption) {
    DisplayEnvironment env;
    env.platformOption = platformOption.has_value();
    env.platform = platformOption ? *platformOption : variable("QT_QPA_PLATFORM");
    env.display = variable("DISPLAY");
    env.waylandDisplay = variable("WAYLAND_DISPLAY");
    return env;
}

std::string whyNoDisplay(const DisplayEnvironment& env) {
    const std::string& platform = env.platform;
    const std::string given =
        (env.platformOption ? "-platform is " : "QT_QPA_PLATFORM is ") + platform + ", and ";
    if (platform.starts_with("xcb")) return env.display.empty() ? given + "DISPLAY is not set" : "";
    if (platform.starts_with("wayland"))
        return env.waylandDisplay.empty() ? given + "WAYLAND_DISPLAY is not set" : "";
    if (!platform.empty()) return "";
    if (!env.display.empty() || !env.waylandDisplay.empty()) return "";
    return "neither DISPLAY nor WAYLAND_DISPLAY is set (nor QT_QPA_PLATFORM)";
}

int noDisplay(const Program& program, std::string_view doing, std::string_view why,
              std::string_view hint) {
    std::string what = "no display to " + std::string(doing) + " on: " + std::string(why);
    if (!hint.empty()) what += "; " + std::string(hint);
    program.fail(what);
    return kUsageStatus;
}

}  // namespace ondalis::cli
