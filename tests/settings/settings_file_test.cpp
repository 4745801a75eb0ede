/*
 * Checks which settings file decides a key and what a reader gets back: the value, the path of the
 * file it came from, and a fault when that file is malformed. Texts are written through the shared
 * ConfigHome, read with a newly built SettingsFile and compared as plain strings. What is written
 * outlives a case, so the table clears before every row and both tests clear at the end.
 */
#include <gtest/gtest.h>

#include <string>

#include "settings/settings_file.h"
#include "support/config_home.h"
#include "support/env_var.h"

namespace ondalis {
namespace {

using test::ConfigHome;

struct Seen {
    std::string value, file, fault;
};

// Reads through path(), which also expands ~. On every read it checks that unknown() is true
// exactly when a fault is given, so a key that is merely absent is not unknown.
Seen pathOf(const char* section, const char* key) {
    const Setting s = SettingsFile().path(section, key);
    EXPECT_EQ(s.unknown(), !s.fault.isEmpty());
    return {s.value.toStdString(), s.file.toStdString(), s.fault.toStdString()};
}

TEST(SettingsFile, TheUsersFileOverTheSystemsWithTheFileEachValueCameFrom) {
    ConfigHome& config = ConfigHome::get();
    test::EnvVar home("HOME", "/home/operator");
    // Fatal, because the rows write through config and compare with its paths; if SettingsFile
    // looked elsewhere, their results would mean nothing.
    ASSERT_EQ(SettingsFile::userFile().toStdString(), config.userFile());
    ASSERT_EQ(SettingsFile::systemFile().toStdString(), config.systemFile());
    const std::string user = config.userFile(), system = config.systemFile();
    struct Row {
        const char* what;
        std::string userText, systemText;
        Seen seen;  // of [record] dir
    };
    // A key with an empty value still counts as present and stops the search; only a missing key
    // lets it go on to the system's file. Fault lines count from 1 and include comments and
    // blanks: after "; fine", an empty line and "[record]", the bad line is number 4, quoted
    // without its outer spaces and CR.
    const Row rows[] = {
        {"neither file", "", "", {}},
        {"the user's", "[record]\ndir=/data/runs\n", "[record]\ndir=/srv/runs\n",
         {"/data/runs", user, ""}},
        {"the system's when the user's lacks the key",
         "[ports]\nCOM1=/dev/x\n[record]\nother=1\n", "[record]\ndir=/srv/runs\n",
         {"/srv/runs", system, ""}},
        {"an empty value in the user's file decides", "[record]\ndir =  \n",
         "[record]\ndir=/srv/runs\n", {"", user, ""}},
        {"a comma is kept whole", "[record]\ndir=/data/a,b, c\n", "", {"/data/a,b, c", user, ""}},
        {"quotes are taken off", "[record]\ndir = \"/data/with space\" \n", "",
         {"/data/with space", user, ""}},
        {"~ is the home folder", "[record]\ndir=~/runs\n", "", {"/home/operator/runs", user, ""}},
        {"~ alone too", "[record]\ndir=~\n", "", {"/home/operator", user, ""}},
        {"not ~user or ~ inside", "[record]\ndir=~bob/x\n", "[record]\n", {"~bob/x", user, ""}},
        {"comments, blanks, CRLF and spaces", "; c\r\n# c\r\n\r\n  [ record ]  \r\n dir = /r \r\n",
         "", {"/r", user, ""}},
        {"the same key in another section is another key", "[ports]\ndir=/no\n", "", {}},
        {"a malformed user's file hides the system's",
         "[record\ndir=/half/read\n", "[record]\ndir=/srv/runs\n",
         {"", user, "line 1: \"[record\""}},
        {"a line without '=' makes it malformed", "; fine\n\n[record]\r\n  dir /no-equals  \r\n",
         "", {"", user, "line 4: \"dir /no-equals\""}},
        {"a malformed system file, when the user's lacks the key", "[ports]\nCOM1=/dev/x\n",
         "[record]\ndir=/srv/runs\nCOM2\n", {"", system, "line 3: \"COM2\""}},
        {"a malformed system file does not matter to a key the user's has",
         "[record]\ndir=/data/runs\n", "[record\n", {"/data/runs", user, ""}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        config.clear();
        // An empty text writes nothing, so that side stays as clear() left it.
        if (!r.userText.empty()) config.write(r.userText);
        if (!r.systemText.empty()) config.writeSystem(r.systemText);
        for (int again = 0; again < 2; ++again) {  // an unchanged file reads the same
            const Seen s = pathOf("record", "dir");
            EXPECT_EQ(s.value, r.seen.value);
            EXPECT_EQ(s.file, r.seen.file);
            EXPECT_EQ(s.fault, r.seen.fault);
        }
    }
    config.clear();
}

TEST(SettingsFile, AMalformedFileIsNamedWithItsLine) {
    ConfigHome& config = ConfigHome::get();
    config.write("[ports\n");
    EXPECT_EQ(SettingsFile().value("ports", "COM1").malformed().toStdString(),
              "settings file " + config.userFile() + " is malformed (line 1: \"[ports\")");
    // Values are taken as written; only paths expand ~.
    config.write("[feed]\npath=~/x\n");
    EXPECT_EQ(SettingsFile().value("feed", "path").value.toStdString(), "~/x");
    config.clear();
}

}  // namespace
}  // namespace ondalis
