// The real bridge against a real mosquitto: what arrives on every topic, and how it holds up
// when the broker, the panel or the bridge itself goes away.
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <fstream>
#include <optional>
#include <regex>

#include "broker.h"
#include "support/child_process.h"
#include "support/temp_dir.h"

namespace ondalis::test {
namespace {

// A command row as the panel writes it, its setpoint telling it from the others.
std::string commandRow(int n) {
    return std::to_string(20 + n) + ".000,tx,AA 54 00 10 AA,VoltageSetpoint," + std::to_string(n) +
           ",\n";
}

// The setpoints of the commands received, in the order they came.
std::vector<int> setpoints(const std::vector<Received>& messages) {
    std::vector<int> out;
    static const std::regex value("\"value\":([0-9]+)\\}");
    for (const auto& m : messages) {
        std::smatch match;
        if (std::regex_search(m.payload, match, value)) out.push_back(std::stoi(match[1]));
    }
    return out;
}

std::vector<int> range(int from, int to) {
    std::vector<int> out;
    for (int i = from; i <= to; ++i) out.push_back(i);
    return out;
}

std::string readFile(const std::string& path) {
    std::ifstream in(path);
    return {std::istreambuf_iterator<char>(in), {}};
}

std::size_t count(const std::string& text, const std::string& what) {
    std::size_t n = 0;
    for (auto at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

// One test's broker, listener and bridge.
struct Bench {
    TempDir dir{"ondalis-mqtt"};
    Broker broker{dir.path};
    std::string feedPath = dir.path + "/feed";
    std::string log = dir.path + "/bridge.log";
    ChildProcess bridge;

    void start(std::vector<std::string> args, std::vector<std::string> env = {}) {
        bridge.start(ONDALIS_MQTT_PATH,
                     {.args = std::move(args), .env = std::move(env), .out = log});
    }
    std::vector<std::string> feedArgs(const std::string& bench = "b1") const {
        return {"--broker", "mqtt://127.0.0.1:" + std::to_string(broker.port),
                "--feed",   feedPath,
                "--bench",  bench};
    }
    std::string bridgeLog() const { return readFile(log); }
    // The broker started and a listener on `filter` subscribed.
    bool listen(const std::string& filter = "ondalis/#") {
        return broker.start() && listener.emplace(broker.port, "listener", filter).waitSubscribed();
    }
    // The listener on `filter`, then a panel serving the feed and the bridge, started with
    // feedArgs() and `extra`, connected to it.
    bool listenAndServe(const std::string& filter = "ondalis/#",
                        const std::vector<std::string>& extra = {}) {
        if (!listen(filter)) return false;
        panel.emplace(feedPath);
        auto args = feedArgs();
        args.insert(args.end(), extra.begin(), extra.end());
        start(args);
        return panel->accept();
    }
    std::optional<Listener> listener;
    std::optional<FeedServer> panel;  // last: it closes before the bridge and broker go
};

#define REQUIRE_MOSQUITTO()                                                                  \
    if (mosquittoPath().empty())                                                             \
    GTEST_SKIP() << "mosquitto is not installed (bash scripts/deps installs it): no broker " \
                    "to test the bridge against"

constexpr char kPortOpen[] = "# port open COM1 /dev/pts/3\n";
constexpr char kPeriodRow[] = "12.345,rx,AA 50 00 64 AA,CommutationPeriod,130.208333,130.2 Hz\n";
constexpr char kVoltageRow[] = "12.380,rx,AA 56 01 E4 AA,BatteryVoltage,24.0109375,24.0109375\n";
constexpr char kCommandRow[] = "12.402,tx,AA 54 00 10 AA,VoltageSetpoint,16,\n";
constexpr char kZeroRow[] =
    "12.500,rx,AA 50 00 00 AA,CommutationPeriod,,Division par zéro en virgule flottante.\n";

TEST(MqttBridge, EveryTopicCarriesItsPayloadAndFlags) {
    REQUIRE_MOSQUITTO();
    Bench b;
    ASSERT_TRUE(b.listenAndServe("#", {"--ha-discovery"}));
    Listener& listener = *b.listener;
    FeedServer& panel = *b.panel;
    ASSERT_TRUE(
        panel.send(std::string(kPortOpen) + kPeriodRow + kVoltageRow + kCommandRow + kZeroRow));

    ASSERT_TRUE(listener.waitForMessage("ondalis/b1/status", "online")) << b.bridgeLog();
    ASSERT_TRUE(
        listener.waitForMessage("ondalis/b1/port", R"({"name":"COM1","path":"/dev/pts/3"})"));
    const std::string command =
        R"({"time":"2026-12-16T17:54:16.525Z","time_s":12.402,"kind":"VoltageSetpoint",)"
        R"("bytes":"AA 54 00 10 AA","value":16})";
    ASSERT_TRUE(listener.waitForMessage("ondalis/b1/command", command));
    const std::string error =
        R"({"time":"2026-12-16T17:54:16.623Z","time_s":12.5,"kind":"CommutationPeriod",)"
        R"("bytes":"AA 50 00 00 AA","message":"Division par zéro en virgule flottante."})";
    ASSERT_TRUE(listener.waitForMessage("ondalis/b1/error", error));
    ASSERT_TRUE(listener.waitFor([](const std::vector<Received>& all) {
        for (const auto& m : all)
            if (m.topic == "ondalis/b1/telemetry" &&
                m.payload.find("\"battery_voltage_v\":24.0109375") != std::string::npos &&
                m.payload.find("\"shaft_speed_rev_s\":26.04") != std::string::npos)
                return true;
        return false;
    }));
    ASSERT_TRUE(listener.waitFor([](const std::vector<Received>& all) {
        return std::count_if(all.begin(), all.end(), [](const Received& m) {
                   return m.topic.rfind("homeassistant/sensor/ondalis_b1/", 0) == 0;
               }) >= 7;
    }));

    struct Flags {
        std::string topic;
        int qos;
        bool retain;
    };
    for (const auto& f : std::vector<Flags>{
             {"ondalis/b1/status", 1, true},
             {"ondalis/b1/port", 1, true},
             {"ondalis/b1/telemetry", 0, false},
             {"ondalis/b1/command", 1, false},
             {"ondalis/b1/error", 1, false},
             {"homeassistant/sensor/ondalis_b1/battery_voltage_v/config", 1, true}}) {
        const auto got = listener.on(f.topic);
        ASSERT_FALSE(got.empty()) << f.topic;
        EXPECT_EQ(got.back().qos, f.qos) << f.topic;
        EXPECT_EQ(got.back().retain, f.retain) << f.topic;
    }
    const auto ha = listener.on("homeassistant/sensor/ondalis_b1/battery_voltage_v/config");
    EXPECT_NE(ha.back().payload.find(R"("unit_of_measurement":"V")"), std::string::npos);
    EXPECT_NE(ha.back().payload.find(R"("state_topic":"ondalis/b1/telemetry")"), std::string::npos);

    // The port closes, then the panel quits and comes back: the bridge waits for it.
    ASSERT_TRUE(panel.send("# port closed COM1 menu\n"));
    ASSERT_TRUE(listener.waitForMessage("ondalis/b1/port", "closed"));
    panel.hangUp();
    ASSERT_TRUE(panel.accept());
    ASSERT_TRUE(panel.send("# port open COM2 /dev/ttyUSB0\n"));
    ASSERT_TRUE(
        listener.waitForMessage("ondalis/b1/port", R"({"name":"COM2","path":"/dev/ttyUSB0"})"));

    // Stopped, it says so before it goes.
    ::kill(b.bridge.pid, SIGTERM);
    const int status = b.bridge.waitExit(std::chrono::seconds(20));
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    ASSERT_TRUE(listener.waitForMessage("ondalis/b1/status", "offline"));
    EXPECT_TRUE(listener.on("ondalis/b1/status").back().retain);
}

// A protective limit's trip, as the panel writes it: the `#` line, then its off frame's row.
constexpr char kCurrentRow[] = "12.600,rx,AA 4D 01 F4 AA,BatteryCurrent,31.2011719,31.2011719\n";
constexpr char kCurrentTrip[] = "# trip battery_current_a 31.2011719 max 30 for 200ms\n";
constexpr char kOffRow[] = "12.601,tx,AA 50 00 00 AA,CommSwitch,0,\n";

std::vector<std::string> payloads(const std::vector<Received>& messages) {
    std::vector<std::string> out;
    for (const auto& m : messages) out.push_back(m.payload);
    return out;
}

// Each trip on the feed is one alarm, QoS 1 and not retained, dated by the off frame's row
// that follows it; a trip whose row does not come goes anyway, dated by the row before it.
TEST(MqttBridge, EachTripOnTheFeedIsOneAlarm) {
    REQUIRE_MOSQUITTO();
    Bench b;
    ASSERT_TRUE(b.listenAndServe());
    Listener& listener = *b.listener;
    FeedServer& panel = *b.panel;
    ASSERT_TRUE(panel.send(std::string(kPortOpen) + kCurrentRow + kCurrentTrip + kOffRow));
    // Switched on again; the line goes quiet.
    ASSERT_TRUE(
        panel.send("13.000,tx,AA 50 00 01 AA,CommSwitch,1,\n# trip silence 500ms\n"
                   "13.700,tx,AA 50 00 00 AA,CommSwitch,0,\n"));
    // On again, and a trip whose row never comes (a reader that dropped it).
    ASSERT_TRUE(panel.send("14.000,tx,AA 50 00 01 AA,CommSwitch,1,\n# trip silence 500ms\n"));
    const std::vector<std::string> alarms{
        R"({"time":"2026-12-16T17:54:16.724Z","time_s":12.601,"key":"battery_current_a",)"
        R"("value":31.2011719,"rule":"max 30 for 200ms"})",
        R"({"time":"2026-12-16T17:54:17.823Z","time_s":13.7,"key":"silence","value":"500ms",)"
        R"("rule":""})",
        R"({"time":"2026-12-16T17:54:18.123Z","time_s":14,"key":"silence","value":"500ms",)"
        R"("rule":""})",
    };
    ASSERT_TRUE(listener.waitForMessage("ondalis/b1/alarm", alarms.back())) << b.bridgeLog();
    // A command after them: any second alarm of theirs would have come before it.
    ASSERT_TRUE(panel.send(commandRow(1)));
    ASSERT_TRUE(listener.waitFor([](const auto& all) { return !setpoints(all).empty(); }));
    const auto got = listener.on("ondalis/b1/alarm");
    EXPECT_EQ(payloads(got), alarms);
    for (const auto& m : got) {
        EXPECT_EQ(m.qos, 1) << m.payload;
        EXPECT_FALSE(m.retain) << m.payload;
    }
    // The alarm goes before the off frame's command, as the feed has them.
    const auto all = listener.received();
    const auto alarm = std::find_if(
        all.begin(), all.end(), [](const Received& m) { return m.topic == "ondalis/b1/alarm"; });
    const auto off = std::find_if(all.begin(), all.end(), [](const Received& m) {
        return m.payload.find("\"kind\":\"CommSwitch\"") != std::string::npos;
    });
    EXPECT_LT(alarm - all.begin(), off - all.begin());
}

// Each `# sequence` line on the feed is one message, QoS 1 and not retained, in the feed's order
// among the commands, dated by its own time from the feed's time zero. One stopped by a trip
// comes between the trip and its off frame's row: it does not cut the alarm's wait short, and
// goes right after the alarm.
TEST(MqttBridge, EachSequenceLineOnTheFeedIsOneMessageInTheFeedsOrder) {
    REQUIRE_MOSQUITTO();
    Bench b;
    ASSERT_TRUE(b.listenAndServe());
    Listener& listener = *b.listener;
    FeedServer& panel = *b.panel;
    ASSERT_TRUE(panel.send(
        std::string(kPortOpen) + "# sequence 0.000 - start step-test.seq\n" +
        "1.002,tx,AA 54 00 10 AA,VoltageSetpoint,16,\n" + "# sequence 1.002 4 do voltage 1.6%\n" +
        "# sequence 3.004 6 pass expect shaft_speed_rev_s in 20..30 over 2s: "
        "mean 24.9, min 24.1, max 25.6, n 20\n" +
        kCurrentRow + kCurrentTrip + "# sequence 12.600 - stopped trip battery_current_a\n" +
        kOffRow + "# sequence 12.601 - end 1 passed, 0 failed\n"));
    const std::vector<std::string> notes{
        R"({"time":"2026-12-16T17:54:04.123Z","time_s":0,"line":null,"what":"start",)"
        R"("text":"step-test.seq"})",
        R"({"time":"2026-12-16T17:54:05.125Z","time_s":1.002,"line":4,"what":"do",)"
        R"("text":"voltage 1.6%"})",
        R"({"time":"2026-12-16T17:54:07.127Z","time_s":3.004,"line":6,"what":"pass",)"
        R"("text":"expect shaft_speed_rev_s in 20..30 over 2s: mean 24.9, min 24.1, max 25.6, )"
        R"(n 20"})",
        R"({"time":"2026-12-16T17:54:16.723Z","time_s":12.6,"line":null,"what":"stopped",)"
        R"("text":"trip battery_current_a"})",
        R"({"time":"2026-12-16T17:54:16.724Z","time_s":12.601,"line":null,"what":"end",)"
        R"("text":"1 passed, 0 failed"})",
    };
    ASSERT_TRUE(listener.waitForMessage("ondalis/b1/sequence", notes.back())) << b.bridgeLog();
    // A command after them: any second message of theirs would have come before it.
    ASSERT_TRUE(panel.send(commandRow(1)));
    ASSERT_TRUE(listener.waitFor([](const auto& all) {
        return std::any_of(all.begin(), all.end(), [](const Received& m) {
            return m.payload.find("\"kind\":\"VoltageSetpoint\"") != std::string::npos &&
                   m.payload.find("\"value\":1}") != std::string::npos;
        });
    }));
    const auto got = listener.on("ondalis/b1/sequence");
    EXPECT_EQ(payloads(got), notes);
    for (const auto& m : got) {
        EXPECT_EQ(m.qos, 1) << m.payload;
        EXPECT_FALSE(m.retain) << m.payload;
    }
    // The alarm still dated by its off frame's row, though a note came between.
    const auto alarms = listener.on("ondalis/b1/alarm");
    ASSERT_EQ(alarms.size(), 1u);
    EXPECT_EQ(alarms[0].payload,
              R"({"time":"2026-12-16T17:54:16.724Z","time_s":12.601,"key":"battery_current_a",)"
              R"("value":31.2011719,"rule":"max 30 for 200ms"})");
    // Everything but the telemetry in the feed's order, the stopped note behind the alarm.
    std::vector<std::string> order;
    for (const auto& m : listener.received()) {
        if (m.topic == "ondalis/b1/sequence") {
            const auto what = m.payload.find("\"what\":\"");
            order.push_back(m.payload.substr(what + 8, m.payload.find('"', what + 8) - what - 8));
        } else if (m.topic == "ondalis/b1/command") {
            order.push_back(m.payload.find("CommSwitch") != std::string::npos ? "off" : "setpoint");
        } else if (m.topic == "ondalis/b1/alarm") {
            order.push_back("alarm");
        }
    }
    EXPECT_EQ(order, (std::vector<std::string>{"start", "setpoint", "do", "pass", "alarm",
                                               "stopped", "off", "end", "setpoint"}));
}

// A followed record holds the trips too. With --format influx the telemetry is line protocol
// and the alarm stays JSON, as commands and errors do. A record that starts with a trip has no
// row to date it: the clock, and no time_s.
TEST(MqttBridge, AFollowedRecordsTripIsOneAlarmInJsonWhateverTheFormat) {
    REQUIRE_MOSQUITTO();
    Bench b;
    ASSERT_TRUE(b.listen());
    Listener& listener = *b.listener;
    const std::string record = b.dir.path + "/run.csv";
    std::ofstream(record) << "time_s,dir,frame,kind,value,shown\n";
    b.start({"--broker", "mqtt://127.0.0.1:" + std::to_string(b.broker.port), "--follow", record,
             "--bench", "b1", "--format", "influx"});
    ASSERT_TRUE(listener.waitForMessage("ondalis/b1/status", "online")) << b.bridgeLog();
    std::ofstream(record, std::ios::app) << kCurrentRow << kCurrentTrip << kOffRow;
    const std::regex time(R"(^\{"time":"20[0-9]{2}-[0-9]{2}-[0-9]{2}T[0-9:]{8}\.[0-9]{3}Z",)");
    const std::string rest =
        R"("time_s":12.601,"key":"battery_current_a","value":31.2011719,"rule":"max 30 for 200ms"})";
    ASSERT_TRUE(listener.waitFor([](const auto& all) {
        return std::any_of(all.begin(), all.end(),
                           [](const Received& m) { return m.topic == "ondalis/b1/alarm"; });
    })) << b.bridgeLog();
    ASSERT_TRUE(listener.waitFor([](const auto& all) {
        return std::any_of(all.begin(), all.end(),
                           [](const Received& m) { return m.topic == "ondalis/b1/telemetry"; });
    }));
    EXPECT_EQ(listener.on("ondalis/b1/telemetry").back().payload.rfind("ondalis,bench=b1 ", 0), 0u)
        << listener.on("ondalis/b1/telemetry").back().payload;

    // Written again, a trip its first line and no row at all.
    ASSERT_EQ(::unlink(record.c_str()), 0);
    std::ofstream(record) << "time_s,dir,frame,kind,value,shown\n# trip silence 500ms\n";
    ASSERT_TRUE(listener.waitFor([](const auto& all) {
        return std::count_if(all.begin(), all.end(),
                             [](const Received& m) { return m.topic == "ondalis/b1/alarm"; }) >= 2;
    })) << b.bridgeLog();
    std::ofstream(record, std::ios::app) << commandRow(1);
    ASSERT_TRUE(listener.waitFor([](const auto& all) { return !setpoints(all).empty(); }));

    const auto got = listener.on("ondalis/b1/alarm");
    ASSERT_EQ(got.size(), 2u) << b.bridgeLog();
    std::smatch match;
    ASSERT_TRUE(std::regex_search(got[0].payload, match, time)) << got[0].payload;
    EXPECT_EQ(match.suffix().str(), rest);
    ASSERT_TRUE(std::regex_search(got[1].payload, match, time)) << got[1].payload;
    EXPECT_EQ(match.suffix().str(), R"("time_s":null,"key":"silence","value":"500ms","rule":""})");
    for (const auto& m : got) {
        EXPECT_EQ(m.qos, 1) << m.payload;
        EXPECT_FALSE(m.retain) << m.payload;
    }
}

TEST(MqttBridge, SettingsFileNamesTheBrokerBenchPrefixAndRate) {
    REQUIRE_MOSQUITTO();
    Bench b;
    ASSERT_TRUE(b.listen("lab/#"));
    Listener& listener = *b.listener;
    std::filesystem::create_directories(b.dir.path + "/config/ondalis");
    std::ofstream(b.dir.path + "/config/ondalis/ondalis.conf")
        << "[publish]\nbroker = mqtt://127.0.0.1:" << b.broker.port
        << "\nbench = north-3\nprefix = lab/motors\nrate = 2\n";
    b.start({"--feed", b.feedPath}, {"XDG_CONFIG_HOME=" + b.dir.path + "/config"});
    ASSERT_TRUE(listener.waitForMessage("lab/motors/north-3/status", "online")) << b.bridgeLog();

    // A malformed file: nothing of it is used, and the bridge says which line.
    std::ofstream(b.dir.path + "/config/ondalis/ondalis.conf") << "[publish\nbroker = mqtt://x\n";
    ChildProcess bad;
    bad.start(ONDALIS_MQTT_PATH, {.args = {"--feed", b.feedPath},
                                  .env = {"XDG_CONFIG_HOME=" + b.dir.path + "/config"},
                                  .out = b.dir.path + "/bad.log"});
    const int status = bad.waitExit(std::chrono::seconds(20));
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << status;
    EXPECT_NE(readFile(b.dir.path + "/bad.log").find("malformed"), std::string::npos)
        << readFile(b.dir.path + "/bad.log");
}

TEST(MqttBridge, KilledBridgeShowsOfflineThroughItsWill) {
    REQUIRE_MOSQUITTO();
    Bench b;
    ASSERT_TRUE(b.listen());
    Listener& listener = *b.listener;
    b.start(b.feedArgs());
    ASSERT_TRUE(listener.waitForMessage("ondalis/b1/status", "online")) << b.bridgeLog();
    b.bridge.kill();
    ASSERT_TRUE(listener.waitForMessage("ondalis/b1/status", "offline"));
    const auto last = listener.on("ondalis/b1/status").back();
    EXPECT_EQ(last.qos, 1);
    EXPECT_TRUE(last.retain);
    // And a dashboard that looks later still sees it.
    Listener late(b.broker.port, "late");
    ASSERT_TRUE(late.waitForMessage("ondalis/b1/status", "offline"));
}

TEST(MqttBridge, BrokerRestartRepublishesRetainedAndLosesNoCommand) {
    REQUIRE_MOSQUITTO();
    Bench b;
    ASSERT_TRUE(b.listenAndServe());
    Listener& listener = *b.listener;
    FeedServer& panel = *b.panel;
    ASSERT_TRUE(panel.send(kPortOpen));
    for (int i = 1; i <= 5; ++i) ASSERT_TRUE(panel.send(commandRow(i)));
    ASSERT_TRUE(listener.waitFor([](const auto& all) { return setpoints(all).size() >= 5; }));

    ASSERT_TRUE(b.broker.waitAcknowledged("listener"));
    b.broker.stop();
    ASSERT_TRUE(waitUntil([&] { return b.bridgeLog().find("lost") != std::string::npos; }))
        << b.bridgeLog();
    for (int i = 6; i <= 200; ++i) ASSERT_TRUE(panel.send(commandRow(i)));
    ASSERT_TRUE(b.broker.start());
    const auto back = std::chrono::steady_clock::now();

    ASSERT_TRUE(listener.waitForMessage("ondalis/b1/status", "online", 20000, 1)) << b.bridgeLog();
    const auto reconnected = listener.on("ondalis/b1/status").back().at;
    ASSERT_TRUE(listener.waitForMessage("ondalis/b1/port", R"({"name":"COM1","path":"/dev/pts/3"})",
                                        20000, 1));
    ASSERT_TRUE(listener.waitFor([](const auto& all) { return setpoints(all).size() >= 200; }))
        << setpoints(listener.received()).size();
    // A moment for a duplicate to show if there were one.
    for (int i = 201; i <= 202; ++i) ASSERT_TRUE(panel.send(commandRow(i)));
    ASSERT_TRUE(listener.waitFor([](const auto& all) { return setpoints(all).size() >= 202; }));
    EXPECT_EQ(setpoints(listener.on("ondalis/b1/command")), range(1, 202));
    std::printf("reconnected %.1f s after the broker was back\n",
                std::chrono::duration<double>(reconnected - back).count());
    EXPECT_EQ(count(b.bridgeLog(), "connected to"), 2u) << b.bridgeLog();
    EXPECT_EQ(count(b.bridgeLog(), "lost"), 1u) << b.bridgeLog();
}

TEST(MqttBridge, UnreachableBrokerAtStartIsTriedAgainWithOneLine) {
    REQUIRE_MOSQUITTO();
    Bench b;
    const std::string record = b.dir.path + "/run.csv";
    std::ofstream(record) << "time_s,dir,frame,kind,value,shown\n";
    b.start({"--broker", "mqtt://127.0.0.1:" + std::to_string(b.broker.port), "--follow", record,
             "--bench", "b1"});
    ASSERT_TRUE(waitUntil([&] { return b.bridgeLog().find("unreachable") != std::string::npos; }));
    // Several attempts (1 s, then 2 s apart) in this time, and still one line.
    std::this_thread::sleep_for(std::chrono::milliseconds(3500));
    ASSERT_TRUE(b.listen());
    Listener& listener = *b.listener;
    ASSERT_TRUE(listener.waitForMessage("ondalis/b1/status", "online")) << b.bridgeLog();
    std::ofstream(record, std::ios::app) << commandRow(1) << commandRow(2);
    ASSERT_TRUE(listener.waitFor([](const auto& all) { return setpoints(all).size() >= 2; }));
    EXPECT_EQ(setpoints(listener.on("ondalis/b1/command")), range(1, 2));
    EXPECT_EQ(count(b.bridgeLog(), "unreachable"), 1u) << b.bridgeLog();
    EXPECT_EQ(count(b.bridgeLog(), "connected to"), 1u) << b.bridgeLog();
}

// A followed record with rows no panel writes: none of them reaches the broker, nor a bare
// nan or inf in a payload. Then the record is deleted and written again under its name (as
// before reusing a name): the bridge says so in one line and publishes the new file's rows.
TEST(MqttBridge, AFollowedRecordsUnusableRowsStayHomeAndItsNameIsFollowed) {
    REQUIRE_MOSQUITTO();
    Bench b;
    ASSERT_TRUE(b.listen());
    Listener& listener = *b.listener;
    const std::string record = b.dir.path + "/run.csv";
    std::ofstream(record) << "time_s,dir,frame,kind,value,shown\n";
    b.start({"--broker", "mqtt://127.0.0.1:" + std::to_string(b.broker.port), "--follow", record,
             "--bench", "b1"});
    ASSERT_TRUE(listener.waitForMessage("ondalis/b1/status", "online")) << b.bridgeLog();
    std::ofstream(record, std::ios::app) << "13.000,rx,AA 56 01 E4 AA,BatteryVoltage,nan,nan\n"
                                         << "13.100,rx,AA 4D 00 E1 AA,BatteryCurrent,inf,inf\n"
                                         << "13.200,tx,AA 54 00 10 AA,VoltageSetpoint,-inf,\n"
                                         << "1e17,tx,AA 54 00 10 AA,VoltageSetpoint,9,\n"
                                         << "nan,tx,AA 54 00 10 AA,VoltageSetpoint,9,\n"
                                         << commandRow(1) << kVoltageRow;
    ASSERT_TRUE(listener.waitFor([](const auto& all) { return !setpoints(all).empty(); }));
    ASSERT_TRUE(listener.waitFor([](const std::vector<Received>& all) {
        for (const auto& m : all)
            if (m.payload.find("\"battery_voltage_v\":24.0109375") != std::string::npos)
                return true;
        return false;
    }));

    // Deleted and written again: the new file's rows, from its start.
    ASSERT_EQ(::unlink(record.c_str()), 0);
    std::ofstream(record) << "time_s,dir,frame,kind,value,shown\n" << commandRow(2);
    ASSERT_TRUE(listener.waitFor([](const auto& all) {
        const auto got = setpoints(all);
        return !got.empty() && got.back() == 2;
    })) << b.bridgeLog();
    EXPECT_EQ(setpoints(listener.on("ondalis/b1/command")), range(1, 2));
    EXPECT_EQ(count(b.bridgeLog(), "ondalis-mqtt: " + record +
                                       " is another file now; reading it from its start\n"),
              1u)
        << b.bridgeLog();

    static const std::regex bare(R"([:=,]\s*[-+]?(nan|inf))", std::regex::icase);
    for (const auto& m : listener.received()) {
        EXPECT_FALSE(std::regex_search(m.payload, bare)) << m.topic << " " << m.payload;
        EXPECT_EQ(m.payload.find("\"value\":9"), std::string::npos) << m.payload;
    }
}

TEST(MqttBridge, TelemetryHoldsItsRateAndStopsWhenNothingChanges) {
    REQUIRE_MOSQUITTO();
    Bench b;
    // No repeat of unchanged readings in this test's time.
    ASSERT_TRUE(b.listenAndServe("ondalis/#", {"--rate", "5", "--repeat", "3600"}));
    Listener& listener = *b.listener;
    FeedServer& panel = *b.panel;
    // 200 changing readings a second for 3 s.
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < 600; ++i) {
        char row[128];
        std::snprintf(row, sizeof row, "%.3f,rx,AA 56 01 E4 AA,BatteryVoltage,%d.5,%d.5\n",
                      i / 200.0, i, i);
        ASSERT_TRUE(panel.send(row));
        std::this_thread::sleep_until(start + std::chrono::milliseconds(5 * (i + 1)));
    }
    const double fed =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    ASSERT_TRUE(listener.waitFor([](const auto& all) {
        return !all.empty() && all.back().payload.find("599.5") != std::string::npos;
    }));
    const auto after = listener.on("ondalis/b1/telemetry").size();
    // Nothing changes any more: nothing more is sent.
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    const auto telemetry = listener.on("ondalis/b1/telemetry");
    EXPECT_LE(telemetry.size(), after + 1);
    EXPECT_GE(telemetry.size(), 3u);
    // A timer does not catch up on ticks it missed: never more than 5 a second, busy or not.
    EXPECT_LE(static_cast<double>(telemetry.size()), 5 * (fed + 1.5)) << telemetry.size();
}

// A motor running steady: the same readings in every row, the frequency's taken as the record
// writes it and the shaft speed's derived from it.
std::string steadyRows(int i) {
    char rows[256];
    std::snprintf(rows, sizeof rows,
                  "%.3f,rx,AA 56 01 E4 AA,BatteryVoltage,24.0109375,24.0109375\n"
                  "%.3f,rx,AA 50 00 C0 AA,CommutationPeriod,101.72526,101.7 Hz\n",
                  12 + i * 0.1, 12.05 + i * 0.1);
    return rows;
}
// The readings as those rows give them: each value's text as the record has it (not
// 20.345052000000003 for the shaft speed), the keys in their one order.
constexpr char kSteadyReadings[] =
    R"("shaft_speed_rev_s":20.345052,"electrical_frequency_hz":101.72526,"battery_voltage_v":24.0109375})";

bool hasSteadyReadings(const Received& m) {
    static const std::regex form(R"(^\{"time":"2026-12-16T17:54:[0-9]{2}\.[0-9]{3}Z",(.*)$)");
    std::smatch match;
    return std::regex_match(m.payload, match, form) && match[1].str() == kSteadyReadings;
}

// Nothing changes, yet a subscriber that comes gets the readings within the repeat; once the
// port is closed nothing is repeated as if it were still being read.
TEST(MqttBridge, SteadyReadingsReachANewSubscriberWithinTheRepeat) {
    REQUIRE_MOSQUITTO();
    Bench b;
    ASSERT_TRUE(b.listenAndServe("ondalis/#", {"--repeat", "1"}));
    Listener& listener = *b.listener;
    FeedServer& panel = *b.panel;
    ASSERT_TRUE(panel.send(kPortOpen));
    std::atomic<bool> running{true};
    std::atomic<int> sent{0};
    std::thread motor([&] {
        for (int i = 0; running; ++i) {
            if (!panel.send(steadyRows(i))) break;
            ++sent;
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
    });
    ASSERT_TRUE(listener.waitFor([](const auto& all) {
        return std::any_of(all.begin(), all.end(), hasSteadyReadings);
    })) << b.bridgeLog();

    Listener newcomer(b.broker.port, "newcomer", "ondalis/b1/telemetry");
    ASSERT_TRUE(newcomer.waitSubscribed());
    const auto subscribed = std::chrono::steady_clock::now();
    const int sentBefore = sent;
    // The repeat is 1 s; the margin is for a loaded machine.
    EXPECT_TRUE(newcomer.waitFor([](const auto& all) { return !all.empty(); }, 10000));
    const auto got = newcomer.received();
    ASSERT_FALSE(got.empty());
    EXPECT_TRUE(hasSteadyReadings(got.front())) << got.front().payload;
    std::printf("a new subscriber got the readings %.2f s after it came\n",
                std::chrono::duration<double>(got.front().at - subscribed).count());
    // Rows kept coming all along, none of them a change.
    EXPECT_GT(sent.load(), sentBefore);
    running = false;
    motor.join();

    ASSERT_TRUE(panel.send("# port closed COM1 menu\n"));
    ASSERT_TRUE(listener.waitForMessage("ondalis/b1/port", "closed"));
    const auto telemetry = listener.on("ondalis/b1/telemetry").size();
    std::this_thread::sleep_for(std::chrono::seconds(3));
    EXPECT_EQ(listener.on("ondalis/b1/telemetry").size(), telemetry);
}

// The broker's own log: whether the bridge published telemetry since it last connected.
bool telemetrySinceLastConnect(const std::string& log) {
    const auto connected = log.rfind(" as ondalis-b1-");
    return connected != std::string::npos &&
           log.find("'ondalis/b1/telemetry'", connected) != std::string::npos;
}

// The latest readings go on every connection, though none changed since and no repeat is due.
TEST(MqttBridge, LatestReadingsGoAgainOnEveryConnection) {
    REQUIRE_MOSQUITTO();
    Bench b;
    ASSERT_TRUE(b.broker.start());
    b.panel.emplace(b.feedPath);
    auto args = b.feedArgs();
    args.insert(args.end(), {"--repeat", "3600"});
    b.start(args);
    ASSERT_TRUE(b.panel->accept());
    ASSERT_TRUE(b.panel->send(std::string(kPortOpen) + steadyRows(0)));
    ASSERT_TRUE(waitUntil([&] { return telemetrySinceLastConnect(b.broker.log()); }))
        << b.broker.log();

    b.broker.stop();
    ASSERT_TRUE(waitUntil([&] { return b.bridgeLog().find("lost") != std::string::npos; }))
        << b.bridgeLog();
    ASSERT_TRUE(b.broker.start());
    ASSERT_TRUE(waitUntil([&] { return count(b.bridgeLog(), "connected to") == 2; }))
        << b.bridgeLog();
    EXPECT_TRUE(waitUntil([&] { return telemetrySinceLastConnect(b.broker.log()); }))
        << b.broker.log();
}

// Each refusal that retrying cannot mend: one line naming it, exit status 1.
TEST(MqttBridge, WrongCredentialsAndTlsFailuresEndWithOneLine) {
    REQUIRE_MOSQUITTO();
    Bench b;
    ASSERT_TRUE(b.broker.start());
    const std::string goodPw = b.dir.path + "/pw", openPw = b.dir.path + "/open-pw";
    std::ofstream(goodPw) << "secret\n";
    std::ofstream(openPw) << "secret\n";
    ::chmod(goodPw.c_str(), 0600);
    ::chmod(openPw.c_str(), 0644);
    const std::string tlsLocal = "mqtts://localhost:" + std::to_string(b.broker.tlsPort);
    struct Case {
        const char* name;
        std::vector<std::string> args;
        std::vector<std::string> env;
        const char* line;
    };
    const std::vector<Case> cases{
        {"wrong password",
         {"--broker", "mqtt://127.0.0.1:" + std::to_string(b.broker.authPort), "--user", "bench"},
         {"ONDALIS_MQTT_PASSWORD=wrong"},
         "refused the connection: Connection Refused: not authorised"},
        {"unknown CA",
         {"--broker", tlsLocal, "--ca", b.broker.otherCa, "--user", "bench", "--password-file",
          goodPw},
         {},
         "TLS failure with mqtts://localhost"},
        {"wrong host name",
         {"--broker", "mqtts://127.0.0.1:" + std::to_string(b.broker.tlsPort), "--ca", b.broker.ca,
          "--user", "bench", "--password-file", goodPw},
         {},
         "TLS failure with mqtts://127.0.0.1"},
        {"readable password file",
         {"--broker", tlsLocal, "--ca", b.broker.ca, "--user", "bench", "--password-file", openPw},
         {},
         "can be read by other users (mode 0644)"},
    };
    for (const auto& c : cases) {
        ChildProcess bridge;
        auto args = c.args;
        args.insert(args.end(), {"--feed", b.feedPath, "--bench", "b1"});
        std::vector<std::string> env = c.env;
        env.push_back("ONDALIS_MQTT_PASSWORD=");  // the test's own environment must not lend one
        bridge.start(ONDALIS_MQTT_PATH, {.args = args, .env = env, .out = b.log});
        const int status = bridge.waitExit(std::chrono::seconds(20));
        const std::string out = b.bridgeLog();
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << c.name << ": " << status;
        EXPECT_NE(out.find(c.line), std::string::npos) << c.name << ": " << out;
        // Beside the note that no panel serves the feed yet, one line.
        EXPECT_EQ(count(out, "ondalis-mqtt:") - count(out, "yet; waiting for one"), 1u)
            << c.name << ": " << out;
    }

    // The same TLS listener with its own CA, the right host and the password: it works, so
    // the failures above are the ones named.
    Listener listener(b.broker.port, "listener");
    ASSERT_TRUE(listener.waitSubscribed());
    b.start({"--broker", tlsLocal, "--ca", b.broker.ca, "--user", "bench", "--password-file",
             goodPw, "--feed", b.feedPath, "--bench", "b1"},
            {"ONDALIS_MQTT_PASSWORD="});
    ASSERT_TRUE(listener.waitForMessage("ondalis/b1/status", "online")) << b.bridgeLog();
}

TEST(MqttBridge, NothingTheBridgeReceivesChangesWhatItSends) {
    REQUIRE_MOSQUITTO();
    Bench b;
    ASSERT_TRUE(b.listenAndServe("ondalis/b1/command"));
    Listener& listener = *b.listener;
    FeedServer& panel = *b.panel;
    ASSERT_TRUE(panel.send(commandRow(1)));
    ASSERT_TRUE(listener.waitFor([](const auto& all) { return setpoints(all).size() >= 1; }));

    // Someone on the network tries every topic a bridge could be listening on.
    for (const char* topic : {"ondalis/b1/set", "ondalis/b1/command/set", "ondalis/b1/line",
                              "ondalis/b1/control", "ondalis/b1", "ondalis-mqtt", "cmnd/b1"}) {
        const std::string cmd = "mosquitto_pub -p " + std::to_string(b.broker.port) + " -q 1 -t '" +
                                topic + "' -m 'AA 43 54 20 AA'";
        ASSERT_TRUE(run(cmd)) << cmd;
    }
    ASSERT_TRUE(panel.send(commandRow(2)));
    ASSERT_TRUE(listener.waitFor([](const auto& all) { return setpoints(all).size() >= 2; }));

    EXPECT_EQ(setpoints(listener.received()), range(1, 2));
    EXPECT_EQ(panel.bytesFromBridge(), 0u);
    // The broker saw no subscription from the bridge at all.
    const std::string log = b.broker.log();
    EXPECT_NE(log.find("Received SUBSCRIBE from listener"), std::string::npos);
    EXPECT_EQ(log.find("Received SUBSCRIBE from ondalis-"), std::string::npos) << log;
}

// A mistake on the command line needs no broker: one line worded as the panel words it, the
// hint, and status 2, as for the other programs.
TEST(MqttBridge, CommandLineMistakesAnswerAsThePanelDoes) {
    const struct {
        std::vector<std::string> args;
        std::string err;
    } cases[] = {
        {{"--frobnicate"}, "ondalis-mqtt: unknown option 'frobnicate'.\n"},
        {{"secret"},
         "ondalis-mqtt: unexpected argument 'secret' (the password is never given on the command "
         "line: use ONDALIS_MQTT_PASSWORD or --password-file).\n"},
        // A value the program cannot use is as much a mistake as an option it does not know.
        {{"--rate", "abc"}, "ondalis-mqtt: the rate must be 1 to 50 a second: abc\n"},
        {{"--rate", "51"}, "ondalis-mqtt: the rate must be 1 to 50 a second: 51\n"},
        {{"--repeat", "0"}, "ondalis-mqtt: the readings are repeated every 1 to 3600 seconds: 0\n"},
        {{"--repeat", "2.5"},
         "ondalis-mqtt: the readings are repeated every 1 to 3600 seconds: 2.5\n"},
        {{"--broker", "tcp://lab"},
         "ondalis-mqtt: the broker must be mqtt://HOST[:PORT] or mqtts://HOST[:PORT]: tcp://lab\n"},
        {{"--bench", "a/b"},
         "ondalis-mqtt: the bench name must not be empty nor hold /, + or #: a/b\n"},
        {{"--prefix", "#"}, "ondalis-mqtt: the prefix must not be empty nor hold + or #: #\n"},
        {{"--cert", "/etc/hostname"}, "ondalis-mqtt: --cert and --key go together\n"},
        {{"--format", "xml"}, "ondalis-mqtt: the format must be json or influx: xml\n"},
        {{"--feed", "a", "--follow", "b"},
         "ondalis-mqtt: --feed and --follow contradict each other.\n"},
    };
    TempDir dir{"ondalis-mqtt-usage"};
    for (const auto& c : cases) {
        ChildProcess bridge;
        // No settings file lends a value, and a bridge that got past the mistake would find no
        // broker.
        bridge.start(ONDALIS_MQTT_PATH,
                     {.args = c.args,
                      .env = {"XDG_CONFIG_HOME=" + dir.path, "XDG_CONFIG_DIRS=" + dir.path},
                      .out = dir.path + "/out",
                      .err = dir.path + "/err"});
        const int status = bridge.waitExit(std::chrono::seconds(20));
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 2) << c.args[0] << ": " << status;
        EXPECT_EQ(readFile(dir.path + "/err"),
                  c.err + "Try 'ondalis-mqtt --help' for more information.\n");
        EXPECT_EQ(readFile(dir.path + "/out"), "");
    }
}

// The same values from the settings file are the file's fault, not the command line's: status
// 1, naming the file and the key.
TEST(MqttBridge, UnusableSettingsEndWithStatusOneNamingTheKey) {
    TempDir dir{"ondalis-mqtt-conf"};
    std::filesystem::create_directories(dir.path + "/config/ondalis");
    const std::string conf = dir.path + "/config/ondalis/ondalis.conf";
    const struct {
        const char* settings;
        std::string err;
    } cases[] = {
        {"rate = abc",
         "the rate must be 1 to 50 a second: abc (rate= in [publish] of " + conf + ")"},
        {"repeat = 0",
         "repeated every 1 to 3600 seconds: 0 (repeat= in [publish] of " + conf + ")"},
        {"broker = tcp://lab", "mqtt://HOST[:PORT] or mqtts://HOST[:PORT]: tcp://lab (broker= in"},
        {"bench = a/b", "hold /, + or #: a/b (bench= in [publish] of " + conf + ")"},
    };
    for (const auto& c : cases) {
        std::ofstream(conf) << "[publish]\n" << c.settings << "\n";
        ChildProcess bridge;
        bridge.start(ONDALIS_MQTT_PATH, {.args = {"--feed", dir.path + "/feed"},
                                         .env = {"XDG_CONFIG_HOME=" + dir.path + "/config",
                                                 "XDG_CONFIG_DIRS=" + dir.path},
                                         .out = dir.path + "/out"});
        const int status = bridge.waitExit(std::chrono::seconds(20));
        const std::string out = readFile(dir.path + "/out");
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << c.settings << ": " << status;
        EXPECT_NE(out.find(c.err), std::string::npos) << c.settings << ": " << out;
        EXPECT_EQ(out.find("--help"), std::string::npos) << c.settings << ": " << out;
    }
}

// The usage line, and so the manual page made from it, names the program, not where it was
// built.
TEST(MqttBridge, HelpNamesTheProgram) {
    TempDir dir{"ondalis-mqtt-help"};
    ChildProcess bridge;
    bridge.start(ONDALIS_MQTT_PATH, {.args = {"--help"}, .out = dir.path + "/out"});
    const int status = bridge.waitExit(std::chrono::seconds(20));
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    const std::string out = readFile(dir.path + "/out");
    EXPECT_EQ(out.substr(0, out.find('\n')), "Usage: ondalis-mqtt [options]");
    EXPECT_EQ(out.find(ONDALIS_MQTT_PATH), std::string::npos) << out;
    for (const char* option : {"-v, --version", "--repeat <SECONDS>", "--password-file <FILE>"})
        EXPECT_NE(out.find(option), std::string::npos) << option;
}

// The feed or record path: what can never give rows ends the bridge at once, with a line and
// status 1 (as an unreadable certificate or password file does); what is not there yet is
// said, and waited for.
TEST(MqttBridge, FeedAndFollowPathsThatCannotGiveRowsAreSaid) {
    TempDir dir{"ondalis-mqtt-paths"};
    const std::string folder = dir.path + "/folder", record = dir.path + "/run.csv";
    std::filesystem::create_directory(folder);
    std::ofstream(record) << "time_s,dir,frame,kind,value,shown\n";
    const struct {
        std::vector<std::string> args;
        bool ends;
        std::string line;
    } cases[] = {
        {{"--feed", folder},
         true,
         "ondalis-mqtt: " + folder + " is not a panel's feed: it is a folder\n"},
        {{"--feed", record},
         true,
         "ondalis-mqtt: " + record + " is not a panel's feed: it is a file"},
        {{"--follow", folder}, true, "ondalis-mqtt: cannot follow " + folder + ": it is a folder"},
        {{"--follow", record + "/x"},
         true,
         "ondalis-mqtt: cannot follow " + record + "/x: Not a directory"},
        {{"--feed", dir.path + "/none"},
         false,
         "ondalis-mqtt: no panel serves a feed at " + dir.path + "/none yet; waiting for one\n"},
        {{"--follow", dir.path + "/later.csv"},
         false,
         "ondalis-mqtt: " + dir.path +
             "/later.csv does not exist yet; following it once it is written\n"},
    };
    for (const auto& c : cases) {
        ChildProcess bridge;
        auto args = c.args;
        // A broker nobody listens on: the bridge says so, and that is all it can do.
        args.insert(args.end(), {"--broker", "mqtt://127.0.0.1:" + std::to_string(freePort())});
        bridge.start(
            ONDALIS_MQTT_PATH,
            {.args = args, .env = {"XDG_CONFIG_HOME=" + dir.path}, .out = dir.path + "/out"});
        const auto said = [&] {
            return readFile(dir.path + "/out").find(c.line) != std::string::npos;
        };
        if (c.ends) {
            const int status = bridge.waitExit(std::chrono::seconds(20));
            EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1)
                << c.args[1] << ": " << status;
            EXPECT_TRUE(said()) << readFile(dir.path + "/out");
            EXPECT_EQ(count(readFile(dir.path + "/out"), "ondalis-mqtt:"), 1u)
                << readFile(dir.path + "/out");
        } else {
            EXPECT_TRUE(waitUntil(said)) << readFile(dir.path + "/out");
            EXPECT_EQ(bridge.waitExit(std::chrono::milliseconds(0)), -1) << "ended: " << c.args[1];
            ::kill(bridge.pid, SIGTERM);
            const int status = bridge.waitExit(std::chrono::seconds(20));
            EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
        }
    }
}

// SIGTERM ends the bridge within moments whatever the broker does: takes the connection and
// never answers, never takes it at all, or answers and then hangs (a real mosquitto, stopped
// with SIGSTOP) so that `offline` is never acknowledged.
TEST(MqttBridge, SigtermEndsTheBridgeWhateverTheBrokerDoes) {
    REQUIRE_MOSQUITTO();
    enum class Broker { Silent, Full, Hung };
    const struct {
        const char* name;
        Broker broker;
    } cases[] = {{"takes the connection, never answers", Broker::Silent},
                 {"never takes the connection", Broker::Full},
                 {"answers, then hangs", Broker::Hung}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Bench b;
        std::optional<SilentBroker> silent;
        int port = b.broker.port;
        if (c.broker == Broker::Hung) {
            ASSERT_TRUE(b.listen());
        } else {
            port = silent.emplace(c.broker == Broker::Full).port;
        }
        b.start({"--broker", "mqtt://127.0.0.1:" + std::to_string(port), "--feed", b.feedPath,
                 "--bench", "b1"});
        switch (c.broker) {
            case Broker::Silent:
                ASSERT_TRUE(silent->accept());
                break;
            case Broker::Full:
                // Its connection waits for an answer to its SYN (the kernel's retries take
                // minutes).
                ASSERT_TRUE(waitUntil([&] { return socketsTowards(port, kSynSent) == 1; }));
                break;
            case Broker::Hung:
                ASSERT_TRUE(b.listener->waitForMessage("ondalis/b1/status", "online"))
                    << b.bridgeLog();
                ASSERT_EQ(::kill(b.broker.pid(), SIGSTOP), 0);
                break;
        }
        const auto signalled = std::chrono::steady_clock::now();
        ::kill(b.bridge.pid, SIGTERM);
        const int status = b.bridge.waitExit(std::chrono::seconds(10));
        const double took =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - signalled).count();
        if (c.broker == Broker::Hung) ::kill(b.broker.pid(), SIGCONT);
        std::printf("%s: ended %.2f s after SIGTERM\n", c.name, took);
        // It must end within 2 s; the margin is for a loaded machine.
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status << "\n"
                                                                   << b.bridgeLog();
    }
}

}  // namespace
}  // namespace ondalis::test
