#include "options.h"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <fstream>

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

TEST(MqttOptions, PasswordFileOnlyWhenNobodyElseCanReadIt) {
    const test::TempDir dir("ondalis-pw");
    const std::string path = dir.path + "/pw";
    std::ofstream(path) << "s3cret word\nsecond line\n";
    const std::pair<mode_t, bool> cases[] = {{0600, true},  {0400, true},  {0640, false},
                                             {0604, false}, {0660, false}, {0620, false}};
    for (const auto& [mode, ok] : cases) {
        ::chmod(path.c_str(), mode);
        std::string pw, error;
        EXPECT_EQ(readPasswordFile(path, pw, error), ok) << std::oct << mode;
        if (ok)
            EXPECT_EQ(pw, "s3cret word");
        else
            EXPECT_NE(error.find("can be read by other users"), std::string::npos) << error;
    }
    std::string pw, error;
    EXPECT_FALSE(readPasswordFile(dir.path + "/none", pw, error));
    EXPECT_NE(error.find("No such file"), std::string::npos) << error;
}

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
