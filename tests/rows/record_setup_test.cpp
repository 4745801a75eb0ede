// [record] dir= read as every other setting: the value whole, ~ for the home folder, the
// system-wide file behind the user's, a malformed file trusted for nothing.
#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>
#include <memory>
#include <string>

#include "rows/record_setup.h"
#include "support/config_home.h"
#include "support/env_var.h"
#include "support/temp_dir.h"

namespace ondalis {
namespace {

using test::ConfigHome;

TEST(RecordSetup, TheFolderSettingReadsAsThePortsDo) {
    ConfigHome& config = ConfigHome::get();
    const test::TempDir temp("ondalis-record");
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
        EXPECT_FALSE(QFileInfo::exists(QString::fromStdString(temp.path + "/runs")) &&
                     r.folder == temp.path + "/runs,2026")
            << "the comma's value cut in two";
    }
    config.clear();
}

}  // namespace
}  // namespace ondalis
