// The programs beside the panel look for its feed where the settings file has the panel serve
// it. The feed here is a plain listening socket: what counts is where they connect.
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "support/child_process.h"
#include "support/eventually.h"
#include "support/temp_dir.h"

namespace ondalis {
namespace {

using test::ChildProcess;

// A socket listening at `path`; true once a client has connected.
class Listener {
public:
    explicit Listener(const std::string& path) {
        fd_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK, 0);
        sockaddr_un addr{};
        addr.sun_family = AF_UNIX;
        std::strncpy(addr.sun_path, path.c_str(), sizeof addr.sun_path - 1);
        EXPECT_EQ(::bind(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0) << path;
        EXPECT_EQ(::listen(fd_, 4), 0);
    }
    ~Listener() { ::close(fd_); }
    bool connected() {
        const int client = ::accept(fd_, nullptr, nullptr);
        if (client < 0) return false;
        ::close(client);
        return true;
    }

private:
    int fd_ = -1;
};

TEST(CompanionFeed, PlotAndBridgeLookWhereTheSettingsPutThePanelsFeed) {
    const test::TempDir dir("ondalis-companion");
    std::filesystem::create_directories(dir.path + "/config/ondalis");
    std::filesystem::create_directories(dir.path + "/xdg");
    std::filesystem::create_directories(dir.path + "/run/ondalis");
    const std::vector<std::string> env{
        "XDG_CONFIG_HOME=" + dir.path + "/config", "XDG_CONFIG_DIRS=" + dir.path + "/xdg",
        "XDG_RUNTIME_DIR=" + dir.path + "/run", "QT_QPA_PLATFORM=offscreen"};
    struct Program {
        const char* what;
        const char* path;
        std::vector<std::string> args;
    };
    // The bridge's broker is a port nobody listens on: it reads the feed all the same.
    const Program programs[] = {
        {"ondalis-plot --live", ONDALIS_PLOT_PATH, {"--live"}},
        {"ondalis-mqtt", ONDALIS_MQTT_PATH, {"--broker", "mqtt://127.0.0.1:9", "--bench", "b"}},
    };
    for (const Program& p : programs) {
        SCOPED_TRACE(p.what);
        const std::string out = dir.path + "/out";
        {
            // Served elsewhere than by default, with something at the default too.
            std::ofstream(dir.path + "/config/ondalis/ondalis.conf")
                << "[feed]\npath=" << dir.path << "/my.feed\n";
            Listener mine(dir.path + "/my.feed"), theDefault(dir.path + "/run/ondalis/feed");
            ChildProcess program;
            program.start(p.path, {.args = p.args, .env = env, .out = out});
            EXPECT_TRUE(test::eventually([&] { return mine.connected(); })) << test::readFile(out);
            EXPECT_FALSE(theDefault.connected());
            std::filesystem::remove(dir.path + "/my.feed");
            std::filesystem::remove(dir.path + "/run/ondalis/feed");
        }
        // A settings file that cannot tell where: said, and the program stops.
        std::ofstream(dir.path + "/config/ondalis/ondalis.conf") << "[feed\n";
        ChildProcess program;
        program.start(p.path, {.args = p.args, .env = env, .out = out});
        const int status = program.waitExit(test::kProcessLimit);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << status;
        const std::string said = test::readFile(out);
        EXPECT_NE(said.find(": cannot tell where the panel's feed is: settings file "),
                  std::string::npos)
            << said;
    }
}

}  // namespace
}  // namespace ondalis
