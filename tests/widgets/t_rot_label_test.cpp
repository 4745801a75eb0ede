/*
 * Checks a framed caption label from two sides: what it reports to assistive technology, and what
 * it paints over a parent of a known colour. The first part queries Qt's accessible interface, the
 * second samples single pixels of a rendered image.
 */
#include "widgets/t_rot_label.h"

#include <gtest/gtest.h>

#include <QAccessible>
#include <QImage>
#include <QPalette>

#include "widgets/kit_accessible.h"

namespace ondalis {
namespace {

TEST(TRotLabel, CarriesItsCaptionAsTextAndAccessibleName) {
    const char* captions[] = {"Vitesse en tours / s", "Vitesse en km/h",
                              "Avance ou retard de phase"};
    QAccessible::installFactory(kitAccessibleFactory);
    for (const char* caption : captions) {
        // No accessible name is set on the label, so the name read below has to come from the
        // caption.
        TRotLabel label({.caption = QString::fromUtf8(caption)});
        EXPECT_EQ(label.caption(), caption);
        QAccessibleInterface* a = QAccessible::queryAccessibleInterface(&label);
        ASSERT_NE(a, nullptr);
        EXPECT_EQ(a->role(), QAccessible::StaticText);
        EXPECT_EQ(a->text(QAccessible::Name), caption);
    }
}

TEST(TRotLabel, SitsInTheCommonFrameAndLetsItsParentShowInside) {
    // RotLabel1 on a parent of a colour no part of the frame uses.
    const QColor parentColor(0xC0, 0x40, 0xC0);
    QWidget parent;
    parent.setAutoFillBackground(true);
    QPalette pal = parent.palette();
    pal.setColor(QPalette::Window, parentColor);
    parent.setPalette(pal);
    parent.resize(201, 27);
    // The parent owns the label, which covers it completely. Parent colour seen in the image has
    // therefore come through the label.
    auto* label = new TRotLabel({.caption = "Vitesse en km/h"}, &parent);
    label->setGeometry(0, 0, 201, 27);
    // grab() renders the parent together with its children, so no window has to be shown.
    const QImage shot = parent.grab().toImage().convertToFormat(QImage::Format_RGB32);

    struct Row {
        const char* what;
        QPoint at;
        QColor color;
    };
    // From the outside in, the samples cross the bevel, the border and the interior, which spans x
    // 5 to 195 and y 5 to 21.
    const Row rows[] = {
        {"bevel, top", {100, 0}, colors::kBtnHighlight},
        {"bevel, left, inner line", {1, 13}, colors::kBtnHighlight},
        {"bevel, bottom", {100, 26}, colors::kBtnShadow},
        {"bevel, right, inner line", {199, 13}, colors::kBtnShadow},
        {"border, top", {100, 2}, colors::kBtnFace},
        {"border, left", {3, 13}, colors::kBtnFace},
        {"border, bottom", {100, 23}, colors::kBtnFace},
        {"border, right", {197, 13}, colors::kBtnFace},
        {"inside, beside the caption", {5, 13}, parentColor},
        {"inside, beside the caption", {195, 5}, parentColor},
    };
    for (const Row& r : rows) {
        EXPECT_EQ(QColor(shot.pixel(r.at)), r.color)
            << r.what << " at " << r.at.x() << ',' << r.at.y();
    }
    // The caption itself is drawn in its own colour within the frame.
    bool red = false;
    // One pixel of the exact colour is enough, as smoothed glyph edges can blend with the
    // background. Both loop conditions test the flag, so the search ends at the first hit.
    for (int x = 5; x < 196 && !red; ++x)
        for (int y = 5; y < 22 && !red; ++y) red = QColor(shot.pixel(x, y)) == colors::kRed;
    EXPECT_TRUE(red);
}

}  // namespace
}  // namespace ondalis
