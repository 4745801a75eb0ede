#include "widgets/t_rot_label.h"

#include <gtest/gtest.h>

#include <QAccessible>

#include "widgets/field_accessible.h"

namespace ondalis {
namespace {

TEST(TRotLabel, CarriesItsCaptionAsTextAndAccessibleName) {
    const char* captions[] = {"Vitesse en tours / s", "Vitesse en km/h",
                              "Avance ou retard de phase"};
    QAccessible::installFactory(fieldAccessibleFactory);
    for (const char* caption : captions) {
        TRotLabel label({.caption = QString::fromUtf8(caption)});
        EXPECT_EQ(label.caption(), caption);
        QAccessibleInterface* a = QAccessible::queryAccessibleInterface(&label);
        ASSERT_NE(a, nullptr);
        EXPECT_EQ(a->role(), QAccessible::StaticText);
        EXPECT_EQ(a->text(QAccessible::Name), caption);
    }
}

}  // namespace
}  // namespace ondalis
