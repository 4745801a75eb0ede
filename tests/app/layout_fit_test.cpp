// Every caption and reading of the window is whole in its box, measured with the control's own
// font. The boxes are the layout's, so what this checks is the face that stands in for the
// fonts the layout names (fonts-liberation must be installed, as scripts/deps does).
#include <gtest/gtest.h>

#include <QFontInfo>
#include <QFontMetrics>
#include <QLabel>
#include <QTextDocument>
#include <algorithm>
#include <set>
#include <string>

#include "app/form1.h"
#include "link/port_settings.h"
#include "link/posix_serial_port.h"
#include "timing/display_clock.h"
#include "widgets/t_memo.h"

namespace ondalis {
namespace {

// The room a control leaves its text: a label's contents less margin and indent, a memo's
// viewport less the document's margins.
QRect textRoom(const QWidget* w) {
    if (auto* m = qobject_cast<const TMemo*>(w)) {
        const int margin = qRound(m->document()->documentMargin());
        return m->viewport()->rect().adjusted(margin, margin, -margin, -margin);
    }
    auto* l = qobject_cast<const QLabel*>(w);
    const int margin = l->margin();
    QRect r = l->contentsRect().adjusted(margin, margin, -margin, -margin);
    int indent = l->indent();
    if (indent < 0 && l->frameWidth() > 0)
        indent = l->fontMetrics().horizontalAdvance(QLatin1Char('x')) / 2 - margin;
    if (indent > 0) {
        if (l->alignment() & Qt::AlignLeft) r.setLeft(r.left() + indent);
        if (l->alignment() & Qt::AlignRight) r.setRight(r.right() - indent);
    }
    return r;
}

// The horizontal span the text takes, from the leftmost ink or pen start to the rightmost
// ink or pen end, and the height of its line.
QSize textSize(const QFontMetrics& fm, const QString& text) {
    const QRect ink = fm.boundingRect(text);
    const int left = std::min(0, ink.left());
    const int right = std::max(fm.horizontalAdvance(text), ink.right() + 1);
    return {right - left, fm.height()};
}

QString ownText(const QWidget* w) {
    if (auto* m = qobject_cast<const TMemo*>(w)) return m->text();
    return qobject_cast<const QLabel*>(w)->text();
}

TEST(LayoutFit, EveryCaptionAndReadingFitsItsBox) {
    DisplayClock clock;
    TForm1 form(std::make_unique<PosixSerialPort>(portResolver()), clock);
    form.show();  // lays out the memos' viewports

    struct Row {
        const char* name;
        const char* text;  // nullptr: the control's own text
    };
    const Row rows[] = {
        // "Consignes"
        {"StaticText1", nullptr},
        {"Label5", nullptr},
        {"Label7", nullptr},
        {"Label8", nullptr},
        // "Batterie"
        {"Label6", nullptr},
        {"Temp_Batt", nullptr},
        // "Moteur": the memos with readings at least as wide as any they show. The payload's
        // range keeps the increment under 7.5 degrees and the offset within +-15, so
        // "99.99°" and "-180.0°" (one decimal, as the offset is written) leave room to spare.
        {"Label1", nullptr},
        {"Indice_mod", "100.0%"},
        {"Label3", nullptr},
        {"Frequence", "999.9 Hz"},
        {"Label4", nullptr},
        {"Inc_Phase", "99.99°"},
        {"Label9", nullptr},
        {"Temp_Mot", nullptr},
        {"Offset_angle", "-180.0°"},
        // "Paramètres"
        {"Label10", nullptr},
        {"Label11", nullptr},
        {"Label12", nullptr},
        {"Label13", nullptr},
        {"Label14", nullptr},
        {"Label15", nullptr},
    };

    std::set<QString> covered;
    for (const Row& r : rows) {
        auto* w = form.findChild<QWidget*>(r.name);
        ASSERT_NE(w, nullptr) << r.name;
        covered.insert(w->objectName());
        const QString text = r.text ? QString::fromUtf8(r.text) : ownText(w);
        const QSize need = textSize(QFontMetrics(w->font()), text);
        const QRect room = textRoom(w);
        const std::string face = QFontInfo(w->font()).family().toStdString();
        EXPECT_LE(need.width(), room.width())
            << r.name << " \"" << text.toStdString() << "\" in " << face;
        EXPECT_LE(need.height(), room.height()) << r.name << " in " << face;
    }

    // No label or memo of the window escapes the table.
    for (QWidget* w : form.findChildren<QLabel*>())
        EXPECT_TRUE(covered.count(w->objectName())) << w->objectName().toStdString();
    for (QWidget* w : form.findChildren<TMemo*>())
        EXPECT_TRUE(covered.count(w->objectName())) << w->objectName().toStdString();
}

}  // namespace
}  // namespace ondalis
