/*
 * Drives the main window over a pseudo-terminal and checks the record files that come of it, then
 * checks how such files get their names. In the window tests the record listens to the form's line
 * before the port opens; clicks and drags make the tx rows, and bytes written at the terminal's
 * other end make the rx rows. The window handles those bytes in its event loop, so the tests wait
 * for a visible result before they read a file back. The naming tests call newRecordFileIn
 * directly, with no window.
 */
#include <gtest/gtest.h>

#include <QAction>
#include <QDir>
#include <QTest>
#include <algorithm>
#include <atomic>
#include <fstream>
#include <memory>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "app/form1.h"
#include "app/window_fixture.h"
#include "link/posix_serial_port.h"
#include "rows/record_file.h"
#include "rows/record_reader.h"
#include "rows/record_setup.h"
#include "support/config_home.h"
#include "support/pty.h"
#include "support/temp_dir.h"
#include "timing/display_clock.h"
#include "widgets/control_gestures.h"
#include "widgets/t_led_button.h"
#include "widgets/t_memo.h"
#include "widgets/t_meter_panel_v.h"
#include "widgets/t_slider.h"

namespace ondalis {
namespace {

using Bytes = std::vector<std::uint8_t>;

// A last line without its newline is returned like the others, and a file that cannot be opened
// gives an empty list, so callers check the count before they index.
std::vector<std::string> fileLines(const std::string& path) {
    std::ifstream in(path);
    std::vector<std::string> lines;
    for (std::string l; std::getline(in, l);) lines.push_back(l);
    return lines;
}

void click(QWidget* w) {
    const QPoint c(w->width() / 2, w->height() / 2);
    test::pressAt(*w, c);
    test::releaseAt(*w, c);
}

// The real window on a pseudo-terminal, its port recording as `--record FILE` makes it.
TEST(RecordedWindow, FramesBothWaysBecomeRowsWithTheirBytesReadingsAndTheTextsShown) {
    test::Pty com1;
    const test::TempDir dir("ondalis-record");
    const std::string file = dir.path + "/run.csv";
    std::string error;
    const auto record = recordAsAsked(QString::fromStdString(file), error);
    ASSERT_TRUE(record) << error;
    DisplayClock clock;
    // The port ignores the name it is asked to open and takes the pseudo-terminal's, so choosing
    // COM11 in the menu leads to com1.
    auto form = std::make_unique<TForm1>(
        std::make_unique<PosixSerialPort>([&](const std::string&) { return com1.slavePath(); }),
        clock);
    // The record has to listen before COM11 is triggered, or the first frames sent would be
    // missing from it.
    form->line().listen(*record);
    TForm1& f = *form;
    test::ModalBoxCounter boxes;

    f.ui().COM11->trigger();
    ASSERT_TRUE(f.ui().COM11->isChecked());
    QTest::mouseClick(f.ui().Com_ON_OFF, Qt::LeftButton);
    click(f.ui().LedButton_T);
    TSlider& advance = *f.ui().Avance_Phase;
    // A drag to 5 goes out as 2A AB: one step is 0.000457763672, 5 divided by that is 10922.67,
    // and the nearest whole count, 10923 (0x2AAB), reads back as 5.00015259.
    test::pressAt(advance, {advance.xForValue(5), advance.height() / 2});
    test::releaseAt(advance, {advance.xForValue(5), advance.height() / 2});
    const Bytes sent = com1.readAll(std::chrono::milliseconds(150));

    // One frame of each inbound kind, then a stray 0x37, then a period of zero, which raises the
    // message box waited for below. The closing frame is sent apart, after the box: its 0x0640 is
    // 1600 sixteenths, so "100.0%" on the window marks that everything before it has been handled.
    com1.write({0xAA, 0x41, 0x40, 0x00, 0xAA, 0xAA, 0x42, 0xFF, 0x92, 0xAA, 0xAA, 0x49,
                0x00, 0x04, 0xAA, 0xAA, 0x4D, 0x00, 0xE1, 0xAA, 0xAA, 0x56, 0x01, 0xE0,
                0xAA, 0xAA, 0x50, 0x00, 0x64, 0xAA, 0x37, 0xAA, 0x50, 0x00, 0x00, 0xAA});
    ASSERT_TRUE(test::runUntil([&] { return boxes.seen == 1; }, 10000)) << "no zero period";
    com1.write({0xAA, 0x49, 0x06, 0x40, 0xAA});
    ASSERT_TRUE(test::runUntil([&] { return f.ui().Indice_mod->text() == "100.0%"; }, 10000));

    // What the window shows now is the last reading of each kind.
    const std::string shownIncrement = f.ui().Inc_Phase->text().toStdString();
    const std::string shownOffset = f.ui().Offset_angle->text().toStdString();
    const std::string shownFrequency = f.ui().Frequence->text().toStdString();
    const double shownCurrent = f.ui().Batt_I->value();
    // The widgets die with the form and f dangles from here on, which is why the texts and the
    // current were copied out first. The record was declared earlier and outlives the form it
    // listens to.
    form.reset();

    const std::vector<std::string> lines = fileLines(file);
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines[0], "time_s,dir,frame,kind,value,shown");
    // The rows without their time, in the order they happened. The first modulation index is
    // spelled out as "0.3%" because the window has moved on to "100.0%" by the time its texts are
    // read.
    const std::vector<std::string> expected = {
        "tx,AA 50 01 01 AA,CommSwitch,1,",
        "tx,AA 43 54 20 AA,ModeSelect,T,",
        "tx,AA 54 00 00 AA,VoltageSetpoint,0,",
        "tx,AA 42 2A AB AA,PhaseAdvance,5.00015259,",
        "rx,AA 41 40 00 AA,PhaseIncrement,1.875," + shownIncrement,
        "rx,AA 42 FF 92 AA,PhaseOffset,-0.0503540039," + shownOffset,
        "rx,AA 49 00 04 AA,ModulationIndex,0.25,0.3%",
        "rx,AA 4D 00 E1 AA,BatteryCurrent,0.998757102,0.998757102",
        "rx,AA 56 01 E0 AA,BatteryVoltage,23.8125,23.8125",
        "rx,AA 50 00 64 AA,CommutationPeriod,130.208333," + shownFrequency,
        "rx,37,stray,,",
        "rx,AA 50 00 00 AA,CommutationPeriod,,Division par z\xC3\xA9ro en virgule flottante.",
        "rx,AA 49 06 40 AA,ModulationIndex,100,100.0%",
    };
    ASSERT_EQ(lines.size(), expected.size() + 1);
    const std::regex time(R"(\d+\.\d{3})");
    Bytes sentInRecord;
    double previous = 0.0;
    for (std::size_t i = 0; i < expected.size(); ++i) {
        const std::string& line = lines[i + 1];
        const std::size_t comma = line.find(',');
        EXPECT_TRUE(std::regex_match(line.substr(0, comma), time)) << line;
        EXPECT_EQ(line.substr(comma + 1), expected[i]);
        RecordRow row;
        ASSERT_TRUE(parseRow(line, row));
        // Sent and received rows share one time scale, so time may stand still from one row to the
        // next but not run backwards.
        EXPECT_GE(row.time, previous) << line;
        previous = row.time;
        if (!row.received)
            sentInRecord.insert(sentInRecord.end(), row.bytes.begin(), row.bytes.end());
    }
    EXPECT_EQ(sentInRecord, sent) << "the tx rows hold exactly the bytes on the line";
    EXPECT_EQ(shownIncrement, "1.88\xC2\xB0");
    EXPECT_EQ(shownOffset, "-0.1\xC2\xB0");
    EXPECT_EQ(shownFrequency, "130.2 Hz");
    // The count 0x00E1 is 225. The meter holds the full double, while the row gives the same value
    // to nine digits, 0.998757102.
    EXPECT_DOUBLE_EQ(shownCurrent, 0.99875710227272727);
}

TEST(RecordedWindow, EachOpeningOfThePortStartsItsOwnRecord) {
    test::ConfigHome& config = test::ConfigHome::get();
    const test::TempDir dir("ondalis-records");
    config.write("[record]\ndir=" + dir.path + "\n");
    std::string error;
    const auto record = recordAsAsked({}, error);
    ASSERT_TRUE(record) << error;
    test::Pty com1;
    DisplayClock clock;
    TForm1 f(
        std::make_unique<PosixSerialPort>([&](const std::string&) { return com1.slavePath(); }),
        clock);
    f.line().listen(*record);
    // Reads the whole folder afresh at each call, so it can serve as the condition of a wait.
    const auto files = [&] {
        QStringList names = QDir(QString::fromStdString(dir.path)).entryList(QDir::Files);
        names.sort();
        std::vector<std::vector<std::string>> out;
        for (const QString& name : names)
            out.push_back(fileLines(dir.path + "/" + name.toStdString()));
        return out;
    };
    f.ui().COM11->trigger();
    com1.write({0xAA, 0x49, 0x00, 0x04, 0xAA});
    // Two lines are the header and the frame's row. Both must reach the disk while the port is
    // still open, and the count of files is tested first so that files()[0] exists.
    ASSERT_TRUE(
        test::runUntil([&] { return files().size() == 1 && files()[0].size() == 2; }, 10000));
    f.ui().COM11->trigger();  // closes
    f.ui().COM11->trigger();  // opens again
    ASSERT_TRUE(f.ui().COM11->isChecked());
    auto records = files();
    config.clear();
    // Named by the second they began in, with -2 when it was the same one: the one the frame
    // went to is the longer.
    std::sort(records.begin(), records.end(),
              [](const auto& a, const auto& b) { return a.size() > b.size(); });
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[0].size(), 2u);
    EXPECT_EQ(records[1], std::vector<std::string>{"time_s,dir,frame,kind,value,shown"})
        << "the second record begins with its header";
}

TEST(RecordedWindow, RecordFilesInAFolderAreNamedByDateAndTimeAndNeverReused) {
    const test::TempDir temp("ondalis-record");
    const QString dir = QString::fromStdString(temp.path);
    std::string error;
    const auto first = newRecordFileIn(dir, error);
    ASSERT_TRUE(first) << error;
    // The plain name, with no number after the seconds, is certain only because the folder is new
    // and empty.
    EXPECT_TRUE(std::regex_match(
        first->path(), std::regex(".*/ondalis-\\d{4}-\\d\\d-\\d\\d_\\d\\d-\\d\\d-\\d\\d\\.csv")))
        << first->path();
    // Even empty, a file of that name is someone else's.
    const auto second = newRecordFileIn(dir, error);
    ASSERT_TRUE(second) << error;
    EXPECT_NE(second->path(), first->path());
    // Unlike the folder named in the settings, one passed straight to newRecordFileIn is not
    // created: the call returns null and fills in the error.
    const auto none = newRecordFileIn(dir + "/missing", error);
    EXPECT_FALSE(none);
    // rfind from position 0 tests for a prefix; the rest of the name holds the date and time,
    // which the test cannot know.
    EXPECT_EQ(error.rfind("cannot record to " + temp.path + "/missing/ondalis-", 0), 0u) << error;
    EXPECT_NE(error.find(": No such file or directory"), std::string::npos) << error;
}

// Panels beginning their records in one folder at the same moment: each gets a file of its
// own, never one another has just made.
TEST(RecordedWindow, PanelsRacingForARecordsNameEachGetAFileOfTheirOwn) {
    const test::TempDir temp("ondalis-record-race");
    const QString dir = QString::fromStdString(temp.path);
    constexpr int kPanels = 8, kRounds = 20;
    for (int round = 0; round < kRounds; ++round) {
        // Sized before the threads start, so each one writes only its own slot and no lock is
        // needed; the slots are read after the joins.
        std::vector<std::shared_ptr<RecordFile>> files(kPanels);
        std::atomic<int> ready{0};
        std::vector<std::thread> panels;
        for (int i = 0; i < kPanels; ++i)
            panels.emplace_back([&, i] {
                ++ready;
                // Holds every thread until all eight are running, so that they ask for a name at
                // nearly the same moment.
                while (ready < kPanels) {
                }
                std::string error;
                files[i] = newRecordFileIn(dir, error);
            });
        for (auto& t : panels) t.join();
        // A set drops repeats, so two panels given the same path would leave fewer than eight. The
        // rounds share one folder, so names from earlier rounds are taken as well.
        std::set<std::string> paths;
        for (const auto& f : files) {
            ASSERT_TRUE(f);
            paths.insert(f->path());
        }
        ASSERT_EQ(paths.size(), std::size_t(kPanels)) << "round " << round;
    }
}

}  // namespace
}  // namespace ondalis
