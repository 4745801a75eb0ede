#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "out_queue.h"

struct mosquitto;

namespace ondalis::mqtt {

// Where and as whom the bridge connects.
struct BrokerConfig {
    std::string host;
    int port = 1883;
    bool tls = false;
    std::string user;
    std::string password;
    std::string ca;  // CA file; empty with TLS: the system's CAs
    std::string cert;
    std::string key;
    std::string clientId;
    Message will;  // also published, not as a will, when the bridge stops
    std::string url() const;
};

// The grow-as-you-fail delay between connection attempts: 1 s, then doubling up to 5 s.
class Backoff {
public:
    int nextMs() {
        const int d = delayMs_;
        delayMs_ = std::min(delayMs_ * 2, 5000);
        return d;
    }
    void reset() { delayMs_ = 1000; }

private:
    int delayMs_ = 1000;
};

// The broker connection on a thread of its own: connects and keeps reconnecting, holds the
// retained messages to publish again on every connection, and keeps the queued messages (QoS
// 1, in order) through outages. It only publishes: it subscribes to nothing, so nothing the
// broker sends can make it publish anything else.
//
// It says what happens in one line per change of state on standard error. A refusal of the
// credentials or a TLS failure cannot mend itself by retrying: then `fatal` is called (from
// the connection's thread) after its line, and the thread ends.
//
// The thread never outlives the object: the destructor stops it and waits for it. The
// connection is made without blocking (the TCP connection and the TLS handshake go on in the
// thread's loop, which a stop interrupts), so the wait is short whatever the broker does; only
// the lookup of the broker's host name happens in one blocking call.
class Publisher {
public:
    // How long a stop waits for the broker to acknowledge `offline`.
    static constexpr int kOfflineWaitMs = 1000;

    Publisher(BrokerConfig config, std::function<void()> fatal);
    ~Publisher();
    Publisher(const Publisher&) = delete;
    Publisher& operator=(const Publisher&) = delete;

    void start();
    // Published now if connected, and again on each new connection (status, port, discovery).
    void setRetained(const Message& message);
    // Delivered in order, across outages (up to the queue's capacity).
    void queue(Message message);
    // Published now if connected, and again as the first after the retained ones on each new
    // connection, until the next one replaces it; never queued.
    void publishLatest(Message message);
    // Publishes the will's message, disconnects cleanly (at most kOfflineWaitMs for the
    // broker's acknowledgement) and ends the thread. True once it has ended; false if it is
    // still busy after `within` (looking up the broker's name), when the caller may end the
    // process rather than wait: the destructor waits for it in any case.
    bool stop(std::chrono::milliseconds within);

private:
    void run();
    // Until the connection ends: how it ended (a MOSQ_ERR_ code).
    int session();
    void configure();
    void drainInbox(bool active);
    void say(const std::string& line);
    void wait(int ms);
    void wake();

    static void onConnect(mosquitto*, void* self, int rc);
    static void onPublish(mosquitto*, void* self, int mid);
    static void onLog(mosquitto*, void* self, int level, const char* text);

    const BrokerConfig config_;
    const std::function<void()> fatal_;
    int wakeFd_ = -1;
    std::thread thread_;
    std::atomic<bool> stopping_{false};

    // Filled by the caller's thread, emptied by the connection's.
    std::mutex mutex_;
    std::vector<Message> inbox_;
    std::vector<Message> retained_;  // in the order first set: status first
    std::vector<std::string> retainedDirty_;
    std::optional<Message> latest_;
    bool done_ = false;
    std::condition_variable doneChanged_;

    // The connection's thread only.
    mosquitto* mosq_ = nullptr;
    OutQueue queue_;
    std::map<int, std::uint64_t> inFlight_;  // message id → queue number
    int connack_ = -1;                       // -1 while waiting for the broker's answer
    std::optional<Message> lastLatest_;      // for the next connection
    std::string lastError_;
    std::string connectError_;  // why the TCP connection failed, when it did
    std::string state_;
    std::uint64_t droppedSaid_ = 0;
};

}  // namespace ondalis::mqtt
