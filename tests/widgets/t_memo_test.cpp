#include "widgets/t_memo.h"

#include <gtest/gtest.h>

#include <QAccessible>
#include <QApplication>
#include <QImage>
#include <QSignalSpy>
#include <QTest>
#include <QTextDocument>

namespace ondalis {
namespace {

QImage shot(QWidget& w) {
    return w.grab().toImage().convertToFormat(QImage::Format_RGB32);
}

// A field the program wrote while the operator was elsewhere must look exactly like one whose
// document holds the line: readings are drawn both ways, depending only on where focus is.
TEST(TMemo, ALineShownBeforeItIsWrittenLooksAsWritten) {
    const struct {
        const char* line;
        QSize size;
        int pixels;
    } cases[] = {
        {"130.2 Hz", {64, 25}, 12}, {"-180.0\u00B0", {50, 25}, 12}, {"4095.9%", {64, 25}, 16},
        {"", {64, 25}, 12},         {"1.88\u00B0", {64, 25}, 9},
    };
    for (const auto& c : cases) {
        const QString line = QString::fromUtf8(c.line);
        QWidget parent;
        QFont font(QStringLiteral("DejaVu Sans"));
        font.setPixelSize(c.pixels);
        parent.setFont(font);
        TMemo shown(QStringLiteral("20 Hz"), &parent);
        TMemo written(QStringLiteral("20 Hz"), &parent);
        for (TMemo* m : {&shown, &written}) m->resize(c.size);
        QSignalSpy changed(&shown, &TMemo::textChanged);
        shown.showLine(line);
        written.setPlainText(line);
        ASSERT_TRUE(shown.documentBehind()) << c.line;
        EXPECT_EQ(shown.text(), line);
        EXPECT_EQ(changed.count(), 1) << c.line;
        EXPECT_EQ(shot(shown), shot(written)) << c.line;
    }
}

// Whatever lags behind, the operator edits what the field shows, with no history of readings
// to undo; an unchanged reading leaves the operator's selection alone.
TEST(TMemo, TheOperatorTurningToTheFieldFindsTheShownLineInTheDocument) {
    QWidget window;
    auto* memo = new TMemo(QStringLiteral("20 Hz"), &window);
    auto* other = new TMemo(QStringLiteral("1 \u00B0"), &window);
    memo->setGeometry(0, 0, 64, 25);
    other->setGeometry(0, 30, 64, 25);
    window.show();
    QApplication::setActiveWindow(&window);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));

    memo->setFocus();
    QTest::keyClicks(memo, "abc");
    QTest::keyClick(memo, Qt::Key_Return);
    QTest::keyClicks(memo, "def");
    other->setFocus();
    memo->showLine(QStringLiteral("130.2 Hz"));
    EXPECT_TRUE(memo->documentBehind());
    EXPECT_EQ(memo->text(), "130.2 Hz");

    memo->setFocus();
    EXPECT_FALSE(memo->documentBehind());
    EXPECT_EQ(memo->toPlainText(), "130.2 Hz");
    EXPECT_EQ(memo->document()->blockCount(), 1);
    EXPECT_FALSE(memo->document()->isUndoAvailable());

    memo->selectAll();
    other->setFocus();
    memo->showLine(QStringLiteral("130.2 Hz"));
    memo->setFocus();
    EXPECT_EQ(memo->textCursor().selectedText(), "130.2 Hz");
    QTest::keyClicks(memo, "7");
    EXPECT_EQ(memo->toPlainText(), "7");
}

// Assistive technology reads the document: once one starts listening, the document catches
// up with what the field shows.
TEST(TMemo, AssistiveTechnologyStartingFindsTheShownLineInTheDocument) {
    TMemo memo(QStringLiteral("20 Hz"));
    memo.showLine(QStringLiteral("65.1 Hz"));
    ASSERT_TRUE(memo.documentBehind());
    QAccessible::setActive(true);
    QAccessible::setActive(false);
    EXPECT_FALSE(memo.documentBehind());
    EXPECT_EQ(memo.toPlainText(), "65.1 Hz");
}

}  // namespace
}  // namespace ondalis
