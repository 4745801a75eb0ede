#include <gtest/gtest.h>

#include <QFontInfo>

#include "widgets/layout_font.h"

namespace ondalis {
namespace {

// Each family the layout names resolves to its stand-in at the layout's pixel size: the narrow
// face for "MS Sans Serif" alone, Arial's metrics where Arial is named. Run a second time with
// the narrow face hidden from fontconfig, "MS Sans Serif" falls back to Arial's metrics.
TEST(LayoutFont, EachNamedFamilyResolvesToItsStandIn) {
    const bool narrowHidden = qEnvironmentVariableIsSet("ONDALIS_TEST_NARROW_HIDDEN");
    const char* const msSansSerif = narrowHidden ? "Liberation Sans" : "Liberation Sans Narrow";
    struct Row {
        const char* family;
        int pixels;
        bool bold;
        const char* face;
    };
    const Row rows[] = {
        {"MS Sans Serif", 16, false, msSansSerif}, {"MS Sans Serif", 16, true, msSansSerif},
        {"MS Sans Serif", 13, false, msSansSerif}, {"MS Sans Serif", 11, false, msSansSerif},
        {"Arial", 16, false, "Liberation Sans"},   {"Arial", 16, true, "Liberation Sans"},
        {"Arial", 11, false, "Liberation Sans"},
    };
    for (const Row& r : rows) {
        const QFontInfo info(layoutFont(QString::fromLatin1(r.family), r.pixels, r.bold));
        const std::string what = std::string(r.family) + " " + std::to_string(r.pixels);
        EXPECT_EQ(info.family().toStdString(), r.face) << what;
        EXPECT_EQ(info.pixelSize(), r.pixels) << what;
        EXPECT_EQ(info.bold(), r.bold) << what;
    }
}

}  // namespace
}  // namespace ondalis
