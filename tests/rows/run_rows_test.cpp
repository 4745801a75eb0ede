#include <gtest/gtest.h>

#include <QAction>
#include <QTest>
#include <fstream>
#include <memory>
#include <regex>
#include <sstream>
#include <string>

#include "app/form1.h"
#include "app/window_fixture.h"
#include "feed/feed_client.h"
#include "feed/panel_feed.h"
#include "rows/record_setup.h"
#include "support/scripted_port.h"
#include "support/temp_dir.h"
#include "timing/display_clock.h"
#include "widgets/control_gestures.h"
#include "widgets/t_led_button.h"
#include "widgets/t_poti_slide.h"
#include "widgets/t_slider.h"

namespace ondalis {
namespace {

std::string fileText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Times follow the wall clock; everything else in a line is the run's own.
std::string withoutTimes(const std::string& text) {
    static const std::regex rowTime(R"(^\d+\.\d{3},)", std::regex::multiline);
    static const std::regex timeZero(R"(time zero \S+)");
    return std::regex_replace(std::regex_replace(text, rowTime, "t,"), timeZero, "time zero T");
}

void click(QWidget* w) {
    const QPoint c(w->width() / 2, w->height() / 2);
    test::pressAt(*w, c);
    test::releaseAt(*w, c);
}

void expectSameAs(const std::string& name, const std::string& got) {
    const std::string path = std::string(ONDALIS_RUN_ROWS_DIR) + "/" + name;
    const std::string want = fileText(path);
    EXPECT_EQ(got, want) << "differs from " << path;
    if (got != want) std::ofstream(std::string(name) + ".got", std::ios::binary) << got;
}

// One run through the whole panel, as runPanel puts it together: a record file and a live
// feed reader beside the window, every kind of frame both ways, strays, an unknown letter,
// a zero period, a frame the line cut short, and a port closed from the menu, lost, and
// left open at the end. The record and the feed must say exactly what they always said.
TEST(RunRows, RecordAndFeedOfAWholeRunAreAsTheyWere) {
    const test::TempDir dir("ondalis-run-rows");
    const std::string recordPath = dir.path + "/run.csv";
    const std::string feedPath = dir.path + "/feed";

    auto feed = std::make_unique<PanelFeed>(feedPath, "0.1.0");
    std::string why;
    ASSERT_EQ(feed->listen(why), FeedServer::Claim::Serving) << why;
    test::FeedClient reader(feedPath);
    ASSERT_TRUE(reader.connected());
    ASSERT_TRUE(test::runUntil([&] { return !reader.pump().empty(); }, 10000));

    const auto record = recordAsAsked(QString::fromStdString(recordPath), why);
    ASSERT_TRUE(record) << why;
    auto scripted = std::make_unique<test::ScriptedPort>();
    test::ScriptedPort& line = *scripted;
    DisplayClock clock;
    auto form = std::make_unique<TForm1>(std::move(scripted), clock);
    form->line().listen(*record);
    form->line().listen(*feed);
    const Ui_Form1& ui = form->ui();
    test::ModalBoxCounter boxes;
    const auto heard = [&] { return test::runUntil([&] { return line.incoming.empty(); }, 10000); };

    ui.COM11->trigger();
    ASSERT_TRUE(ui.COM11->isChecked());
    line.receive({0x37, 0x00});
    line.receive(test::kKnownTelemetry);
    line.receive({0xAA, 0x51, 0x01, 0x02, 0xAA, 0x11, 0xAA, 0x49, 0x06, 0x40, 0xAA});
    ASSERT_TRUE(heard());

    QTest::mouseClick(ui.Com_ON_OFF, Qt::LeftButton);
    click(ui.LedButton_T);
    TPotiSlide& voltage = *ui.Consigne_T;
    test::pressAt(voltage, {voltage.width() / 2, voltage.yForValue(9)});
    test::releaseAt(voltage, {voltage.width() / 2, voltage.yForValue(9)});
    TSlider& advance = *ui.Avance_Phase;
    test::pressAt(advance, {advance.xForValue(5), advance.height() / 2});
    test::releaseAt(advance, {advance.xForValue(5), advance.height() / 2});
    line.writeBudget = 3;  // the line stalls within the next frame
    test::pressAt(advance, {advance.xForValue(-3), advance.height() / 2});
    test::releaseAt(advance, {advance.xForValue(-3), advance.height() / 2});
    line.writeBudget = -1;

    line.receive({0xAA, 0x50, 0x00, 0x00, 0xAA});
    ASSERT_TRUE(test::runUntil([&] { return boxes.seen == 1; }, 10000)) << "no zero period";
    line.receive({0xAA, 0x56, 0x01});
    ASSERT_TRUE(heard());
    ui.COM11->trigger();  // closed from the menu with a frame half in
    ASSERT_FALSE(ui.COM11->isChecked());

    ui.COM11->trigger();
    line.receive({0x02, 0xAA, 0x4D, 0xFF, 0xFF, 0xAA, 0x42});
    ASSERT_TRUE(heard());
    line.lost = true;
    ASSERT_TRUE(test::runUntil([&] { return !ui.COM11->isChecked(); }, 10000));

    ui.COM21->trigger();
    line.receive({0xAA, 0x41});
    ASSERT_TRUE(heard());
    form.reset();  // the panel ends with the port open

    ASSERT_TRUE(test::runUntil(
        [&] { return reader.pump().find("panel closing") != std::string::npos; }, 10000));
    feed.reset();
    reader.pump();

    expectSameAs("run.csv", withoutTimes(fileText(recordPath)));
    expectSameAs("run.feed", withoutTimes(reader.got));
}

}  // namespace
}  // namespace ondalis
