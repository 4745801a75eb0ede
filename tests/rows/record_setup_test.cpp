// [record] dir= read as every other setting: the value whole, ~ for the home folder, the
// system-wide file behind the user's, a malformed file trusted for nothing.
#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "rows/record_setup.h"
#include "support/config_home.h"
#include "support/env_var.h"
#include "support/temp_dir.h"

namespace ondalis {
namespace {

using test::ConfigHome;

// Each row writes the user's and the system's settings files, asks for a record with no file
// named, and compares the error and the folder. A null record has two meanings that only the error
// tells apart: empty when no folder is set, filled when the setting could not be used.
TEST(RecordSetup, TheFolderSettingReadsAsThePortsDo) {
    ConfigHome& config = ConfigHome::get();
    const test::TempDir temp("ondalis-record");
    // HOME is the temporary folder for the whole test, so "~/runs" must come out as temp.path +
    // "/runs".
    test::EnvVar home("HOME", temp.path);
    const std::string user = config.userFile(), system = config.systemFile();
    struct Row {
        const char* what;
        std::string userText, systemText;
        std::string folder;  // where the record goes; empty: none
        std::string error;
    };
    const Row rows[] = {
        {"no setting: no record", "[ports]\nCOM1=/dev/x\n", "", "", ""},
        {"a comma", "[record]\ndir=" + temp.path + "/runs,2026\n", "", temp.path + "/runs,2026",
         ""},
        {"~", "[record]\ndir=~/runs\n", "", temp.path + "/runs", ""},
        {"from the system's file", "", "[record]\ndir=" + temp.path + "/shared\n",
         temp.path + "/shared", ""},
        {"the file named is the one the value came from", "[ports]\n",
         "[record]\ndir=/proc/no-records\n", "",
         "cannot record to the folder /proc/no-records ([record] dir= in " + system +
             "): cannot create it: No such file or directory"},
        {"a malformed file", "[record\ndir=" + temp.path + "/half\n", "", "",
         "cannot tell whether to record ([record] dir=): settings file " + user +
             " is malformed (line 1: \"[record\"); mend it, or give --record FILE"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        // The rows share one pair of settings files. Without this, a system file written for one
        // row would still be read in the next, which may write none.
        config.clear();
        config.write(r.userText);
        if (!r.systemText.empty()) config.writeSystem(r.systemText);
        std::string error;
        const auto record = recordAsAsked({}, error);
        EXPECT_EQ(error, r.error);
        EXPECT_EQ(record != nullptr, !r.folder.empty()) << "recording or not";
        if (!record) continue;
        record->portOpened("COM1", "/dev/ttyS0");
        const QStringList files = QDir(QString::fromStdString(r.folder)).entryList(QDir::Files);
        EXPECT_EQ(files.size(), 1) << "one record in " << r.folder;
        // The "~" row makes temp.path + "/runs" for itself, so this check is limited to the comma
        // row and holds only while that row comes before the "~" one.
        EXPECT_FALSE(QFileInfo::exists(QString::fromStdString(temp.path + "/runs")) &&
                     r.folder == temp.path + "/runs,2026")
            << "the comma's value cut in two";
    }
    config.clear();
}

// A sequence's run is one record from the start, before any port opens: the file asked for,
// else a new one in the settings' folder, else in the current folder.
TEST(RecordSetup, AWholeRunIsRecordedWhereverNoFolderSaysOtherwise) {
    ConfigHome& config = ConfigHome::get();
    const test::TempDir temp("ondalis-record");
    const QString here = QDir::currentPath();
    // The current folder belongs to the whole process: it is moved for the row that has neither a
    // file nor a setting, and put back after the loop.
    QDir::setCurrent(QString::fromStdString(temp.path));
    const struct {
        const char* what;
        QString file;
        std::string settings;
        std::string folder;  // where the new file is
    } rows[] = {
        {"the file asked for", QString::fromStdString(temp.path + "/asked/run.csv"),
         "[record]\ndir=" + temp.path + "/runs\n", temp.path + "/asked"},
        {"the settings' folder", {}, "[record]\ndir=" + temp.path + "/runs\n", temp.path + "/runs"},
        {"the current folder", {}, "", temp.path},
    };
    // Only "/asked" is made beforehand. "/runs" is not, so the second row also shows that the
    // settings' folder is created when it is missing.
    std::filesystem::create_directories(temp.path + "/asked");
    for (const auto& r : rows) {
        SCOPED_TRACE(r.what);
        config.clear();
        config.write(r.settings);
        std::string path, error;
        const auto record = recordWholeRun(r.file, path, error);
        ASSERT_TRUE(record) << error;
        EXPECT_EQ(QFileInfo(QString::fromStdString(path)).absolutePath().toStdString(), r.folder);
        // Before any port: the sequence's start is in it already.
        record->sequenceNoted(
            {SequenceNote::What::Start, 0, "t.seq", std::chrono::steady_clock::now()});
        // The record is still open here, so the header and the start line must reach the disk
        // without waiting for it to close.
        std::ifstream in(path);
        std::string header, start;
        std::getline(in, header);
        std::getline(in, start);
        EXPECT_EQ(header, "time_s,dir,frame,kind,value,shown");
        // Only the two ends of the line are compared; what stands between them is left open.
        EXPECT_TRUE(start.starts_with("# sequence ")) << start;
        EXPECT_TRUE(start.ends_with(" - start t.seq")) << start;
    }
    QDir::setCurrent(here);
    config.clear();
}

}  // namespace
}  // namespace ondalis
