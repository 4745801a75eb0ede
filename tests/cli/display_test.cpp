/*
 * Checks whyNoDisplay, which returns an empty string where a window can open and otherwise the
 * reason it cannot. The first two tests feed it hand-built DisplayEnvironment values, so the
 * machine's own session plays no part in their tables. The last two set real variables through
 * EnvVar and read them back with DisplayEnvironment::current(), so the variables have to be in
 * place before that call.
 */
#include "cli/display.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "support/env_var.h"

namespace ondalis::cli {
namespace {

// Qt aborts where no screen can be found: each row is a way a program may be started.
TEST(Display, AWindowOpensOnlyWhereThePlatformFindsItsScreen) {
    struct Row {
        const char* what;
        DisplayEnvironment env;
        // Compared whole, so the wording of the message is part of what is tested.
        std::string why;  // empty: a window can open
    };
    // The true marks the platform as coming from the command line, which makes the reason begin
    // with "-platform" instead of "QT_QPA_PLATFORM". The installed list is left out here and in
    // the rows below, and an empty list rules out no platform by name.
    const auto viaOption = [](const char* platform, const char* display, const char* wayland) {
        return DisplayEnvironment{platform, true, display, wayland};
    };
    // A named platform looks only at its own variable: xcb with just WAYLAND_DISPLAY set is
    // refused, and so is wayland with just DISPLAY. With no platform named, either variable is
    // enough.
    const Row rows[] = {
        {"nothing set",
         {"", false, "", ""},
         "neither DISPLAY nor WAYLAND_DISPLAY is set (nor QT_QPA_PLATFORM)"},
        {"X11 session", {"", false, ":0", ""}, ""},
        {"Wayland session", {"", false, "", "wayland-0"}, ""},
        {"offscreen", {"offscreen", false, "", ""}, ""},
        {"vnc", {"vnc", false, "", ""}, ""},
        {"xcb with DISPLAY", {"xcb", false, ":0", ""}, ""},
        {"xcb without DISPLAY",
         {"xcb", false, "", ""},
         "QT_QPA_PLATFORM is xcb, and DISPLAY is not set"},
        {"xcb with only WAYLAND_DISPLAY",
         {"xcb", false, "", "wayland-0"},
         "QT_QPA_PLATFORM is xcb, and DISPLAY is not set"},
        {"wayland with WAYLAND_DISPLAY", {"wayland", false, "", "wayland-0"}, ""},
        {"wayland without WAYLAND_DISPLAY",
         {"wayland", false, "", ""},
         "QT_QPA_PLATFORM is wayland, and WAYLAND_DISPLAY is not set"},
        {"wayland with only DISPLAY",
         {"wayland", false, ":0", ""},
         "QT_QPA_PLATFORM is wayland, and WAYLAND_DISPLAY is not set"},
        {"wayland-egl without WAYLAND_DISPLAY",
         {"wayland-egl", false, ":0", ""},
         "QT_QPA_PLATFORM is wayland-egl, and WAYLAND_DISPLAY is not set"},
        {"-platform offscreen", viaOption("offscreen", "", ""), ""},
        {"-platform xcb with DISPLAY", viaOption("xcb", ":0", ""), ""},
        {"-platform xcb without DISPLAY", viaOption("xcb", "", "wayland-0"),
         "-platform is xcb, and DISPLAY is not set"},
        {"-platform wayland without WAYLAND_DISPLAY", viaOption("wayland", ":0", ""),
         "-platform is wayland, and WAYLAND_DISPLAY is not set"},
    };
    for (const Row& r : rows) EXPECT_EQ(whyNoDisplay(r.env), r.why) << r.what;
}

// Where Qt's plugins can be read, a name none of them offers opens nothing, and of a list
// Qt tries in turn one platform that can open a window is enough.
TEST(Display, APlatformCountsOnlyWhenQtHasItAndOneOfAListIsEnough) {
    // The order matters, since the message for an unknown platform lists these names as they stand
    // here.
    const std::vector<std::string> here{"xcb", "offscreen", "wayland", "wayland-egl"};
    const auto env = [&](const char* platform, const char* display, const char* wayland) {
        return DisplayEnvironment{platform, false, display, wayland, here};
    };
    struct Row {
        const char* what;
        DisplayEnvironment env;
        std::string why;
    };
    // Names match whatever their case and without what follows the colon. For "wayland;xcb" with
    // DISPLAY at ":0", wayland fails but xcb opens, so no reason is given; with neither variable
    // set, both reasons are joined in list order.
    const Row rows[] = {
        {"a platform Qt has", env("offscreen", "", ""), ""},
        {"in capitals, with arguments", env("OffScreen:fontengine=freetype", "", ""), ""},
        {"a platform Qt lacks", env("bogus", ":0", ""),
         "QT_QPA_PLATFORM is bogus, and Qt has no platform bogus here (it has xcb, offscreen, "
         "wayland, wayland-egl)"},
        {"a list whose second can open", env("wayland;xcb", ":0", ""), ""},
        {"a list after an unknown name", env("bogus;offscreen", "", ""), ""},
        {"a list none of which can open", env("wayland;xcb", "", ""),
         "QT_QPA_PLATFORM is wayland;xcb, and WAYLAND_DISPLAY is not set, and DISPLAY is not "
         "set"},
        {"the same reason once", env("wayland;wayland-egl", ":0", ""),
         "QT_QPA_PLATFORM is wayland;wayland-egl, and WAYLAND_DISPLAY is not set"},
    };
    for (const Row& r : rows) EXPECT_EQ(whyNoDisplay(r.env), r.why) << r.what;
}

// The plugins Qt installs with its base package are found, and read as Qt names them.
TEST(Display, QtsOwnPlatformsAreFoundWhereQtLooks) {
    const test::EnvVar platform("QT_QPA_PLATFORM", "offscreen");
    const DisplayEnvironment env = DisplayEnvironment::current();
    // Other plugins may be installed as well; only these three must be there, spelled exactly so.
    for (const char* name : {"offscreen", "xcb", "minimal"})
        EXPECT_NE(std::find(env.installed.begin(), env.installed.end(), name), env.installed.end())
            << name;
    EXPECT_EQ(whyNoDisplay(env), "");
    // The environment is read anew below, because env was filled while the variable still said
    // offscreen.
    const test::EnvVar bogus("QT_QPA_PLATFORM", "bogus");
    // Only part of the message is sought, as the rest lists the plugins of the machine at hand.
    EXPECT_NE(whyNoDisplay(DisplayEnvironment::current()).find("Qt has no platform bogus here"),
              std::string::npos);
}

// -platform wins over QT_QPA_PLATFORM, as in Qt.
TEST(Display, ThePlatformOptionOverridesTheEnvironment) {
    const test::EnvVar platform("QT_QPA_PLATFORM", "xcb");
    // Unset so that a desktop session running the test cannot give xcb a screen.
    const test::EnvVar display("DISPLAY", std::nullopt);
    const test::EnvVar wayland("WAYLAND_DISPLAY", std::nullopt);
    EXPECT_EQ(whyNoDisplay(DisplayEnvironment::current()),
              "QT_QPA_PLATFORM is xcb, and DISPLAY is not set");
    // The variables are unchanged, so the xcb reason would come back if the argument did not win.
    EXPECT_EQ(whyNoDisplay(DisplayEnvironment::current("offscreen")), "");
}

}  // namespace
}  // namespace ondalis::cli
