// The broker connection's thread against brokers that never answer: stopping it never waits
// on the broker, and nothing of it (thread or socket) is left once the publisher is gone.
#include "publisher.h"

#include <arpa/inet.h>
#include <dirent.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <memory>
#include <sstream>

#include "broker.h"
#include "support/eventually.h"

namespace ondalis::mqtt {
namespace {

std::size_t threadsOfThisProcess() {
    std::size_t n = 0;
    if (DIR* d = ::opendir("/proc/self/task")) {
        while (const dirent* e = ::readdir(d))
            if (e->d_name[0] != '.') ++n;
        ::closedir(d);
    }
    return n;
}

TEST(MqttPublisher, StoppedWhileTheBrokerNeverAnswersLeavesNothingBehind) {
    struct Case {
        const char* name;
        bool full;
        const char* connecting;  // the TCP state its connection waits in
    };
    const Case cases[] = {
        {"connection taken, never answered", false, test::kEstablished},
        {"connection never taken", true, test::kSynSent},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::size_t threadsBefore = threadsOfThisProcess();
        const test::SilentBroker broker(c.full);
        const std::size_t filled = c.full ? 1 : 0;
        ASSERT_TRUE(test::eventually(
            [&] { return test::socketsTowards(broker.port, test::kEstablished) == filled; }));
        bool fatal = false;
        BrokerConfig config;
        config.host = "127.0.0.1";
        config.port = broker.port;
        config.clientId = "ondalis-test";
        config.will = {"ondalis/test/status", "offline", 1, true};
        auto publisher = std::make_unique<Publisher>(config, [&] { fatal = true; });
        publisher->setRetained({"ondalis/test/status", "online", 1, true});
        publisher->start();
        const std::size_t waiting =
            std::string(c.connecting) == test::kEstablished ? filled + 1 : 1;
        ASSERT_TRUE(test::eventually(
            [&] { return test::socketsTowards(broker.port, c.connecting) == waiting; }));

        const auto stopping = std::chrono::steady_clock::now();
        publisher.reset();
        const double took =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - stopping).count();
        std::printf("%s: destroyed in %.3f s\n", c.name, took);
        // It waits for nothing the broker does: the margin is for a loaded machine.
        EXPECT_LT(took, 10.0);
        EXPECT_FALSE(fatal);
        // Its thread is gone (joined, not left running) and so is its connection.
        EXPECT_TRUE(test::eventually([&] { return threadsOfThisProcess() == threadsBefore; },
                                     std::chrono::seconds(5)))
            << threadsOfThisProcess() << " threads, " << threadsBefore << " before";
        EXPECT_EQ(test::socketsTowards(broker.port, test::kSynSent), 0u);
        EXPECT_EQ(test::socketsTowards(broker.port, test::kEstablished), filled);
    }
}

}  // namespace
}  // namespace ondalis::mqtt
