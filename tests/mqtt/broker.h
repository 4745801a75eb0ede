#pragma once

// A real mosquitto broker on loopback, a real client listening to it and a real feed socket,
// for the tests and the fleet benchmark.

#include <mosquitto.h>
#include <mqtt_protocol.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "support/child_process.h"

namespace ondalis::test {

// The broker program, or empty when it is not installed (Debian puts it in /usr/sbin).
inline std::string mosquittoPath() {
    for (const char* p : {"/usr/sbin/mosquitto", "/usr/bin/mosquitto", "/usr/local/sbin/mosquitto"})
        if (::access(p, X_OK) == 0) return p;
    return {};
}

// A TCP port on loopback nobody listens on now.
inline int freePort() {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
    socklen_t len = sizeof a;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
    ::close(fd);
    return ntohs(a.sin_port);
}

inline bool acceptsConnections(int port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(static_cast<std::uint16_t>(port));
    const bool ok = ::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
    ::close(fd);
    return ok;
}

template <typename Pred>
bool waitUntil(Pred done, int ms = 20000) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (!done()) {
        if (std::chrono::steady_clock::now() > end) return done();
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

inline bool run(const std::string& command) {
    return std::system(command.c_str()) == 0;
}

// One mosquitto with three listeners on loopback: `port` open to anyone, `authPort` asking
// for user `bench` with password `secret`, and `tlsPort` asking for the same over TLS with a
// server certificate for `localhost` signed by a CA made here (`ca`); `otherCa` signed nothing
// the broker shows. It keeps its sessions across a restart (persistence), so a listener with
// a session misses nothing published while it was reconnecting.
class Broker {
public:
    static constexpr char kUser[] = "bench";
    static constexpr char kPassword[] = "secret";

    explicit Broker(const std::string& dir, bool withTls = true) : dir_(dir) {
        port = freePort();
        authPort = freePort();
        tlsPort = freePort();
        ca = dir_ + "/ca.crt";
        otherCa = dir_ + "/other-ca.crt";
        const std::string q = " >>" + dir_ + "/setup.log 2>&1";
        ok_ = run("mosquitto_passwd -b -c " + dir_ + "/passwd " + kUser + " " + kPassword + q);
        // Keys on the P-256 curve: made in milliseconds, unlike RSA.
        const std::string key = "-newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes ";
        if (withTls) {
            std::ofstream(dir_ + "/san.ext") << "subjectAltName=DNS:localhost\n";
            ok_ = ok_ &&
                  run("openssl req -x509 " + key + "-keyout " + dir_ + "/ca.key -out " + ca +
                      " -days 2 -subj /CN=ondalis-test-ca" + q) &&
                  run("openssl req -x509 " + key + "-keyout " + dir_ + "/other-ca.key -out " +
                      otherCa + " -days 2 -subj /CN=ondalis-other-ca" + q) &&
                  run("openssl req " + key + "-keyout " + dir_ + "/server.key -out " + dir_ +
                      "/server.csr -subj /CN=localhost" + q) &&
                  run("openssl x509 -req -in " + dir_ + "/server.csr -CA " + ca + " -CAkey " +
                      dir_ + "/ca.key -CAcreateserial -days 2 -extfile " + dir_ + "/san.ext -out " +
                      dir_ + "/server.crt" + q);
        }
        std::ofstream conf(dir_ + "/mosquitto.conf");
        // One line of the file per line here.
        // clang-format off
        conf << "per_listener_settings true\n"
                "user root\n"
                "persistence true\n"
                "persistence_location " << dir_ << "/\n"
                "log_dest file " << dir_ << "/broker.log\n"
                "log_type all\n"
                "max_queued_messages 100000\n"
                "listener " << port << " 127.0.0.1\n"
                "allow_anonymous true\n"
                "listener " << authPort << " 127.0.0.1\n"
                "allow_anonymous false\n"
                "password_file " << dir_ << "/passwd\n";
        if (withTls)
            conf << "listener " << tlsPort << " 127.0.0.1\n"
                    "allow_anonymous false\n"
                    "password_file " << dir_ << "/passwd\n"
                    "cafile " << ca << "\n"
                    "certfile " << dir_ << "/server.crt\n"
                    "keyfile " << dir_ << "/server.key\n";
        // clang-format on
    }
    ~Broker() { stop(); }

    // False when the files could not be made or the broker did not come up.
    bool start() {
        if (!ok_) return false;
        process_.start(mosquittoPath().c_str(),
                       {.args = {"-c", dir_ + "/mosquitto.conf"}, .out = dir_ + "/stdout.log"});
        return waitUntil([&] { return acceptsConnections(port) && acceptsConnections(authPort); });
    }
    // As a service manager stops it: SIGTERM, and its sessions saved.
    void stop() {
        if (process_.pid <= 0) return;
        ::kill(process_.pid, SIGTERM);
        if (process_.waitExit(std::chrono::seconds(20)) == -1) process_.kill();
    }
    // Waits until `client` has acknowledged every QoS 1 message sent to it, so a restart
    // cannot send one again (as QoS 1 may) and make a duplicate that is none of the bridge's.
    bool waitAcknowledged(const std::string& client) {
        return waitUntil([&] {
            const std::string text = log();
            const auto count = [&](const std::string& what) {
                std::size_t n = 0;
                for (auto at = text.find(what); at != std::string::npos;
                     at = text.find(what, at + 1))
                    ++n;
                return n;
            };
            return count("Sending PUBLISH to " + client + " (d0, q1") +
                       count("Sending PUBLISH to " + client + " (d1, q1") ==
                   count("Received PUBACK from " + client + " ");
        });
    }
    pid_t pid() const { return process_.pid; }
    std::string log() const {
        std::ifstream in(dir_ + "/broker.log");
        return {std::istreambuf_iterator<char>(in), {}};
    }

    int port = 0, authPort = 0, tlsPort = 0;
    std::string ca, otherCa;

private:
    std::string dir_;
    bool ok_ = false;
    ChildProcess process_;
};

// A real TCP listener on loopback that never answers. Its queue takes one connection, which
// the kernel completes without it (accept() takes it out); with `full`, one of its own
// already fills the queue, so a new connection is never even made (the SYN goes unanswered,
// as from a host that is down).
struct SilentBroker {
    int fd = -1;
    int filler = -1;
    int accepted = -1;
    int port = 0;

    explicit SilentBroker(bool full) {
        fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
        ::listen(fd, 0);
        socklen_t size = sizeof a;
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &size);
        port = ntohs(a.sin_port);
        if (full) {
            filler = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
            ::connect(filler, reinterpret_cast<sockaddr*>(&a), sizeof a);
        }
    }
    ~SilentBroker() {
        if (accepted >= 0) ::close(accepted);
        if (filler >= 0) ::close(filler);
        ::close(fd);
    }
    SilentBroker(const SilentBroker&) = delete;
    SilentBroker& operator=(const SilentBroker&) = delete;

    // Takes a connection, then holds it open and says nothing.
    bool accept(int ms = 20000) {
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, ms) != 1) return false;
        accepted = ::accept4(fd, nullptr, nullptr, SOCK_CLOEXEC);
        return accepted >= 0;
    }
};

// Client sockets on this machine toward `port` in a TCP state, from /proc/net/tcp.
inline constexpr char kEstablished[] = "01";
inline constexpr char kSynSent[] = "02";
inline std::size_t socketsTowards(int port, const char* state) {
    std::ifstream in("/proc/net/tcp");
    std::string line;
    std::getline(in, line);  // the header
    char remote[16];
    std::snprintf(remote, sizeof remote, ":%04X", port);
    std::size_t n = 0;
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        std::string slot, local, rem, st;
        fields >> slot >> local >> rem >> st;
        if (rem.size() > 5 && rem.compare(rem.size() - 5, 5, remote) == 0 && st == state) ++n;
    }
    return n;
}

struct Received {
    std::string topic;
    std::string payload;
    int qos = 0;
    bool retain = false;
    std::chrono::steady_clock::time_point at;
};

// A real MQTT client subscribed to `filter` at QoS 1, with retain flags as published (MQTT 5)
// and a session the broker keeps while it is away, so what it receives is what the bridge
// sent. It reconnects by itself after a broker restart.
class Listener {
public:
    Listener(int port, const std::string& id, const std::string& filter = "ondalis/#")
        : filter_(filter) {
        mosquitto_lib_init();
        mosq_ = mosquitto_new(id.c_str(), false, this);
        mosquitto_int_option(mosq_, MOSQ_OPT_PROTOCOL_VERSION, MQTT_PROTOCOL_V5);
        mosquitto_connect_v5_callback_set(
            mosq_, [](mosquitto* m, void* self, int rc, int, const mosquitto_property*) {
                auto* l = static_cast<Listener*>(self);
                if (rc != 0) return;
                mosquitto_subscribe_v5(m, nullptr, l->filter_.c_str(), 1,
                                       MQTT_SUB_OPT_RETAIN_AS_PUBLISHED, nullptr);
                std::lock_guard lock(l->mutex_);
                ++l->connects_;
            });
        mosquitto_subscribe_v5_callback_set(
            mosq_, [](mosquitto*, void* self, int, int, const int*, const mosquitto_property*) {
                auto* l = static_cast<Listener*>(self);
                std::lock_guard lock(l->mutex_);
                ++l->subscribed_;
            });
        mosquitto_message_v5_callback_set(
            mosq_,
            [](mosquitto*, void* self, const mosquitto_message* m, const mosquitto_property*) {
                auto* l = static_cast<Listener*>(self);
                std::lock_guard lock(l->mutex_);
                l->received_.push_back({m->topic,
                                        std::string(static_cast<const char*>(m->payload),
                                                    static_cast<std::size_t>(m->payloadlen)),
                                        m->qos, m->retain, std::chrono::steady_clock::now()});
            });
        mosquitto_reconnect_delay_set(mosq_, 1, 1, false);
        mosquitto_property* props = nullptr;
        mosquitto_property_add_int32(&props, MQTT_PROP_SESSION_EXPIRY_INTERVAL, 3600);
        connected_ = mosquitto_connect_bind_v5(mosq_, "127.0.0.1", port, 10, nullptr, props) ==
                     MOSQ_ERR_SUCCESS;
        mosquitto_property_free_all(&props);
        mosquitto_loop_start(mosq_);
    }
    ~Listener() {
        mosquitto_disconnect(mosq_);
        mosquitto_loop_stop(mosq_, true);
        mosquitto_destroy(mosq_);
        mosquitto_lib_cleanup();
    }
    Listener(const Listener&) = delete;
    Listener& operator=(const Listener&) = delete;

    // Leaves cleanly, its session kept at the broker: everything it received it has
    // acknowledged, so nothing comes twice when it is back.
    void pause() {
        mosquitto_disconnect(mosq_);
        mosquitto_loop_stop(mosq_, false);
    }
    void resume() {
        mosquitto_reconnect(mosq_);
        mosquitto_loop_start(mosq_);
    }

    // True once it is subscribed (after `times` connections).
    bool waitSubscribed(int times = 1) {
        return connected_ && waitUntil([&] {
                   std::lock_guard lock(mutex_);
                   return subscribed_ >= times;
               });
    }
    std::vector<Received> received() {
        std::lock_guard lock(mutex_);
        return received_;
    }
    std::vector<Received> on(const std::string& topic) {
        std::vector<Received> out;
        for (auto& r : received())
            if (r.topic == topic) out.push_back(r);
        return out;
    }
    bool waitFor(const std::function<bool(const std::vector<Received>&)>& done, int ms = 20000) {
        return waitUntil([&] { return done(received()); }, ms);
    }
    // Waits for a message on `topic` with `payload` (after the first `skip` of them).
    bool waitForMessage(const std::string& topic, const std::string& payload, int ms = 20000,
                        std::size_t skip = 0) {
        return waitFor(
            [&](const std::vector<Received>& all) {
                std::size_t seen = 0;
                for (const auto& r : all)
                    if (r.topic == topic && r.payload == payload && seen++ >= skip) return true;
                return false;
            },
            ms);
    }

private:
    std::string filter_;
    mosquitto* mosq_ = nullptr;
    bool connected_ = false;
    std::mutex mutex_;
    std::vector<Received> received_;
    int connects_ = 0;
    int subscribed_ = 0;
};

// The panel's side of the feed: a Unix socket the bridge connects to, and the lines it sends.
class FeedServer {
public:
    explicit FeedServer(const std::string& path) : path_(path) {
        ::unlink(path.c_str());
        listen_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un a{};
        a.sun_family = AF_UNIX;
        path.copy(a.sun_path, sizeof a.sun_path - 1);
        ::bind(listen_, reinterpret_cast<sockaddr*>(&a), sizeof a);
        ::listen(listen_, 4);
    }
    ~FeedServer() {
        hangUp();
        ::close(listen_);
        ::unlink(path_.c_str());
    }
    // Waits for the bridge to connect, and greets it as the panel does.
    bool accept(int ms = 20000) {
        pollfd p{listen_, POLLIN, 0};
        if (::poll(&p, 1, ms) != 1) return false;
        conn_ = ::accept4(listen_, nullptr, nullptr, SOCK_CLOEXEC);
        return conn_ >= 0 && send(
                                 "# ondalis 0.1.0 feed, time zero 2026-12-16T17:54:04.123Z\n"
                                 "time_s,dir,frame,kind,value,shown\n");
    }
    bool send(const std::string& text) {
        return ::send(conn_, text.data(), text.size(), MSG_NOSIGNAL) ==
               static_cast<ssize_t>(text.size());
    }
    // Whatever the bridge wrote to the panel (nothing, ever).
    std::size_t bytesFromBridge() {
        char buf[256];
        std::size_t n = 0;
        for (ssize_t r; (r = ::recv(conn_, buf, sizeof buf, MSG_DONTWAIT)) > 0;)
            n += static_cast<std::size_t>(r);
        return n;
    }
    void hangUp() {
        if (conn_ >= 0) ::close(conn_);
        conn_ = -1;
    }

private:
    std::string path_;
    int listen_ = -1;
    int conn_ = -1;
};

}  // namespace ondalis::test
