/*
 * Exercises the checks made on what a user hands in: a broker URL, a password file, a source path
 * and a topic part. The first three functions return a verdict and fill in reference arguments,
 * and their tests read both, because the text of a refusal matters as much as the refusal. Tables
 * of cases drive those tests. The file system cases use real folders, pipes, sockets and mode bits
 * in a temporary directory, so each set-up step has to come before the loop that relies on it.
 */
#include "options.h"

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <vector>

#include "support/temp_dir.h"

namespace ondalis::mqtt {
namespace {

TEST(MqttOptions, BrokerUrls) {
    struct Case {
        const char* url;
        bool ok;
        const char* host;
        int port;
        bool tls;
    };
    const Case cases[] = {
        {"mqtt://broker.lab", true, "broker.lab", 1883, false},
        {"mqtts://broker.lab", true, "broker.lab", 8883, true},
        {"mqtt://10.0.0.5:11883", true, "10.0.0.5", 11883, false},
        {"mqtts://[::1]:8884/", true, "::1", 8884, true},
        {"mqtt://[fe80::1]", true, "fe80::1", 1883, false},
        {"tcp://broker.lab", false, "", 0, false},
        {"broker.lab:1883", false, "", 0, false},
        {"mqtt://", false, "", 0, false},
        {"mqtt://host:0", false, "", 0, false},
        {"mqtt://host:70000", false, "", 0, false},
        {"mqtt://host:", false, "", 0, false},
        {"mqtt://user:pw@host", false, "", 0, false},
    };
    for (const auto& c : cases) {
        std::string host, error;
        int port = 0;
        bool tls = false;
        // A wrong verdict ends the test here, since the outputs checked below mean something only
        // when the verdict is right.
        ASSERT_EQ(parseBrokerUrl(c.url, host, port, tls, error), c.ok) << c.url;
        if (!c.ok) {
            EXPECT_NE(error.find(c.url), std::string::npos) << error;
            continue;
        }
        EXPECT_EQ(host, c.host) << c.url;
        EXPECT_EQ(port, c.port) << c.url;
        EXPECT_EQ(tls, c.tls) << c.url;
    }
}

// Only a regular file of the user's own that nobody else can read gives a password; anything
// else is refused with a line that says what is wrong and what to do, never read as empty.
TEST(MqttOptions, PasswordFileOnlyARegularFileNobodyElseCanRead) {
    const test::TempDir dir("ondalis-pw");
    const std::string file = dir.path + "/pw", folder = dir.path + "/folder",
                      empty = dir.path + "/empty", pipe = dir.path + "/pipe";
    std::filesystem::create_directory(folder);
    // The file itself has content; only its first line is blank. A reader that skipped on to
    // "second line" would wrongly succeed.
    std::ofstream(empty) << "\nsecond line\n";
    ::mkfifo(pipe.c_str(), 0600);
    struct Case {
        const char* name;
        std::string path;
        // The cases on the same file run one after another, so each states its own mode and does
        // not inherit the previous one's.
        mode_t mode;           // 0: left as made
        const char* password;  // null: refused
        // Fragments that must all occur in the error; the rest of its wording is free.
        std::vector<std::string> said;
    };
    // The wording follows the mode bits: 0640 and 0604 let others read, so the error says "can be
    // read", while 0620 only lets the group write, so it says "is open to". The pipe is made with
    // mode 0600, which leaves its type as the reason for refusal. Nothing ever writes to it, so a
    // plain blocking open for reading would hang the test.
    const std::vector<Case> cases{
        {"mode 600", file, 0600, "s3cret word", {}},
        {"mode 400", file, 0400, "s3cret word", {}},
        {"group-readable",
         file,
         0640,
         nullptr,
         {"can be read by other users (mode 0640)", "chmod 600 " + file}},
        {"world-readable", file, 0604, nullptr, {"can be read by other users (mode 0604)"}},
        {"group-writable",
         file,
         0620,
         nullptr,
         {"is open to other users (mode 0620)", "chmod 600 " + file}},
        {"folder, mode 700",
         folder,
         0700,
         nullptr,
         {"the password file " + folder + " is a folder", "first line"}},
        {"folder, mode 755", folder, 0755, nullptr, {"is a folder"}},
        {"pipe", pipe, 0, nullptr, {"is not a regular file"}},
        {"missing",
         dir.path + "/none",
         0,
         nullptr,
         {"cannot read the password file " + dir.path + "/none: No such file"}},
        {"empty first line", empty, 0600, nullptr, {"has no password on its first line"}},
    };
    // The first line ends in CR LF, yet the expected password is "s3cret word": the carriage
    // return goes, the inner space stays. The temporary stream closes at the end of the statement,
    // so the text is in the file before the first read.
    std::ofstream(file) << "s3cret word\r\nsecond line\n";
    for (const auto& c : cases) {
        if (c.mode) ::chmod(c.path.c_str(), c.mode);
        // Starting from "unset" exposes a call that reports success without storing a password.
        std::string pw = "unset", error;
        const bool ok = readPasswordFile(c.path, pw, error);
        EXPECT_EQ(ok, c.password != nullptr) << c.name << ": " << error;
        if (c.password) {
            EXPECT_EQ(pw, c.password) << c.name;
        }
        for (const auto& part : c.said)
            EXPECT_NE(error.find(part), std::string::npos) << c.name << ": " << error;
        // Advice that could not help is never given.
        if (!ok && c.path != file) {
            EXPECT_EQ(error.find("chmod"), std::string::npos) << c.name << ": " << error;
        }
    }
    // Another user's file, which chmod cannot make one's own (only root can make one here).
    if (::geteuid() == 0) {
        ::chmod(file.c_str(), 0600);
        // The mode is back at 0600 by now, so ownership is the only ground left for refusing a
        // file that was accepted earlier.
        ASSERT_EQ(::chown(file.c_str(), 65534, 65534), 0);
        std::string pw, error;
        EXPECT_FALSE(readPasswordFile(file, pw, error));
        EXPECT_NE(error.find("belongs to another user (uid 65534)"), std::string::npos) << error;
        EXPECT_EQ(error.find("chmod 600 " + file), std::string::npos) << error;
    }
}

// The feed and the followed record: what is not there yet is waited for, what can never give
// rows is refused at once.
TEST(MqttOptions, SourcePathsWaitedForOrRefused) {
    const test::TempDir dir("ondalis-src");
    const std::string record = dir.path + "/run.csv", folder = dir.path + "/folder",
                      socketPath = dir.path + "/feed";
    std::ofstream(record) << "time_s,dir,frame,kind,value,shown\n";
    std::filesystem::create_directory(folder);
    // The socket is bound but never listens, so a connection to it would be refused. Ready
    // therefore cannot depend on a panel answering.
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un a{};
    a.sun_family = AF_UNIX;
    // copy() adds no terminator. The zeroed struct and the one byte held back provide it, and the
    // path must fit in what remains, or the socket would be bound under a shortened name.
    socketPath.copy(a.sun_path, sizeof a.sun_path - 1);
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    struct Case {
        bool follow;
        std::string path;
        SourceCheck check;
        const char* said;
    };
    // A missing path is Waiting in both modes because it may still appear. A path of the wrong
    // kind is Unusable, and where the other mode would take it, the message names that option. The
    // path below run.csv uses a regular file as a directory, so it is refused, not waited for.
    const Case cases[] = {
        {false, socketPath, SourceCheck::Ready, ""},
        {false, dir.path + "/none", SourceCheck::Waiting, "no panel serves a feed at"},
        {false, folder, SourceCheck::Unusable, "is not a panel's feed: it is a folder"},
        {false, record, SourceCheck::Unusable, "a record is followed with --follow"},
        {false, record + "/feed", SourceCheck::Unusable, "Not a directory"},
        {true, record, SourceCheck::Ready, ""},
        {true, dir.path + "/none", SourceCheck::Waiting, "does not exist yet"},
        {true, folder, SourceCheck::Unusable, "it is a folder"},
        {true, socketPath, SourceCheck::Unusable, "read it with --feed"},
    };
    for (const auto& c : cases) {
        std::string message;
        EXPECT_EQ(checkSource(c.follow, c.path, message), c.check) << c.path;
        EXPECT_NE(message.find(c.said), std::string::npos) << c.path << ": " << message;
        if (c.check != SourceCheck::Ready) {
            EXPECT_NE(message.find(c.path), std::string::npos) << message;
        }
    }
    ::close(fd);
}

// The second argument allows slashes inside the part, as in "lab/north". Even then a trailing
// slash is refused, and so are + and #, which are wildcards in MQTT subscriptions and may not
// occur in a topic that is published to.
TEST(MqttOptions, TopicParts) {
    EXPECT_TRUE(validTopicPart("bench-1", false));
    EXPECT_TRUE(validTopicPart("lab/north", true));
    EXPECT_FALSE(validTopicPart("lab/north", false));
    EXPECT_FALSE(validTopicPart("", true));
    EXPECT_FALSE(validTopicPart("a+b", true));
    EXPECT_FALSE(validTopicPart("#", true));
    EXPECT_FALSE(validTopicPart("lab/", true));
}

}  // namespace
}  // namespace ondalis::mqtt
