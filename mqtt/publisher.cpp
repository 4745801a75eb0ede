/*
 * Keeps one MQTT connection going on a thread of its own, while callers hand messages over through
 * lists under a mutex and an eventfd that wakes the thread. run() repeats connecting, session(),
 * clean-up and a delay; session() is the event loop, where drainInbox() passes on what callers
 * left and libmosquitto gets its turn. The callbacks run inside that turn, on the same thread, so
 * connack_, queue_ and inFlight_ need no lock. A queued message is tied to its acknowledgement by
 * inFlight_, while retained messages and the latest readings are simply sent again on a new
 * connection.
 */
#include "publisher.h"

#include <mosquitto.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>

namespace ondalis::mqtt {

namespace {

constexpr int kKeepAliveS = 10;
// How long the connection's thread sleeps at most: short enough to notice a stop and to
// keep the keep-alive, long enough to cost nothing while the bench is quiet.
constexpr int kPollMs = 1000;

}  // namespace

std::string BrokerConfig::url() const {
    return std::string(tls ? "mqtts://" : "mqtt://") + host + ":" + std::to_string(port);
}

Publisher::Publisher(BrokerConfig config, std::function<void()> fatal)
    : config_(std::move(config)), fatal_(std::move(fatal)) {
    // Non-blocking, because wait() also reads it after a poll that timed out, when the counter is
    // zero and a blocking read would hang.
    wakeFd_ = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    mosquitto_lib_init();
}

Publisher::~Publisher() {
    // Set before the wake, so the woken loop finds it. The join must come before mosq_ is
    // destroyed and the descriptor closed, as the thread uses both; after a successful stop()
    // there is nothing left to join.
    stopping_ = true;
    wake();
    if (thread_.joinable()) thread_.join();
    if (mosq_) mosquitto_destroy(mosq_);
    mosquitto_lib_cleanup();
    ::close(wakeFd_);
}

// To be called once: assigning over a running std::thread ends the process. Messages given earlier
// wait in the lists for the first connection.
void Publisher::start() {
    thread_ = std::thread([this] { run(); });
}

void Publisher::setRetained(const Message& message) {
    {
        std::lock_guard lock(mutex_);
        // One entry per topic: a new message replaces the old in its place, which keeps the order
        // of first setting.
        const auto same = std::find_if(retained_.begin(), retained_.end(),
                                       [&](const Message& m) { return m.topic == message.topic; });
        if (same == retained_.end())
            retained_.push_back(message);
        else
            *same = message;
        // Only the topic is noted; drainInbox() looks up the message when it sends. Two quick
        // changes to one topic thus both send the newer text.
        retainedDirty_.push_back(message.topic);
    }
    wake();
}

void Publisher::queue(Message message) {
    {
        std::lock_guard lock(mutex_);
        // Goes to the inbox rather than to queue_, which belongs to the connection's thread.
        inbox_.push_back(std::move(message));
    }
    wake();
}

void Publisher::publishLatest(Message message) {
    {
        std::lock_guard lock(mutex_);
        // Overwrites a message not yet taken: of three calls between two drains, only the third is
        // sent.
        latest_ = std::move(message);
    }
    wake();
}

bool Publisher::stop(std::chrono::milliseconds within) {
    // Not started, or already joined by an earlier stop. After a timeout the thread stays
    // joinable, so a later call or the destructor can still wait for it.
    if (!thread_.joinable()) return true;
    stopping_ = true;
    wake();
    std::unique_lock lock(mutex_);
    if (!doneChanged_.wait_for(lock, within, [&] { return done_; })) return false;
    lock.unlock();
    thread_.join();
    return true;
}

// Adds one to the eventfd's counter; several wakes before a read merge into one.
void Publisher::wake() {
    const std::uint64_t one = 1;
    [[maybe_unused]] const auto n = ::write(wakeFd_, &one, sizeof one);
}

// Messages wake the poll too, so the time left is worked out anew each turn: a wake 300 ms into a
// 1000 ms wait leaves about 700 ms still to sleep. Only a stop cuts it short.
void Publisher::wait(int ms) {
    pollfd p{wakeFd_, POLLIN, 0};
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (!stopping_) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            end - std::chrono::steady_clock::now());
        if (left.count() <= 0) return;
        ::poll(&p, 1, static_cast<int>(left.count()));
        std::uint64_t n;
        // Empties the counter; otherwise poll would return at once on every turn and the loop
        // would spin.
        [[maybe_unused]] const auto r = ::read(wakeFd_, &n, sizeof n);
    }
}

void Publisher::say(const std::string& line) {
    std::fprintf(stderr, "ondalis-mqtt: %s\n", line.c_str());
    std::fflush(stderr);
}

// Needed before every attempt, since mosquitto_reinitialise() in run() wipes the callbacks, will,
// credentials and TLS settings. The will has to be set before connecting because it travels in the
// CONNECT packet.
void Publisher::configure() {
    mosquitto_connect_callback_set(mosq_, &Publisher::onConnect);
    mosquitto_publish_callback_set(mosq_, &Publisher::onPublish);
    mosquitto_log_callback_set(mosq_, &Publisher::onLog);
    const Message& w = config_.will;
    mosquitto_will_set(mosq_, w.topic.c_str(), static_cast<int>(w.payload.size()), w.payload.data(),
                       w.qos, w.retain);
    if (!config_.user.empty())
        mosquitto_username_pw_set(mosq_, config_.user.c_str(),
                                  config_.password.empty() ? nullptr : config_.password.c_str());
    if (config_.tls) {
        const char* ca = config_.ca.empty() ? nullptr : config_.ca.c_str();
        // Without a CA of its own, the broker's certificate must chain to the system's CAs.
        mosquitto_tls_set(mosq_, ca, ca ? nullptr : "/etc/ssl/certs",
                          config_.cert.empty() ? nullptr : config_.cert.c_str(),
                          config_.key.empty() ? nullptr : config_.key.c_str(), nullptr);
    }
}

void Publisher::run() {
    mosq_ = mosquitto_new(config_.clientId.c_str(), true, this);
    Backoff backoff;
    bool fatal = false;
    while (!stopping_ && !fatal) {
        configure();
        lastError_.clear();
        connectError_.clear();
        // -1 means no answer yet, 0 accepted, above 0 refused; the branches after the session rest
        // on telling these apart.
        connack_ = -1;
        // Without blocking: a broker that takes the TCP connection and never answers, or a
        // host that never answers at all, keeps this thread in session()'s loop, which a stop
        // ends at once. Only the host name's lookup blocks.
        int ended = mosquitto_connect_async(mosq_, config_.host.c_str(), config_.port, kKeepAliveS);
        // errno is read at once, before another call can change it.
        if (ended == MOSQ_ERR_ERRNO) connectError_ = std::strerror(errno);
        if (ended == MOSQ_ERR_SUCCESS) ended = session();
        const bool wasConnected = connack_ == 0;
        if (connack_ > 0) {
            say("the broker " + config_.url() +
                " refused the connection: " + mosquitto_connack_string(connack_));
            fatal = true;
        } else if (connack_ < 0 && ended == MOSQ_ERR_TLS) {
            // The handshake may fail in the connect or in the first reads after it.
            say("TLS failure with " + config_.url() + ": " +
                (lastError_.empty() ? "handshake failed" : lastError_));
            // Reached only before the broker has answered. A TLS error on an accepted connection
            // has connack_ at 0 and counts as a lost connection, which is retried.
            fatal = true;
        }
        // The connection is gone: whatever libmosquitto still holds for it we send again
        // ourselves, in order, on the next one.
        queue_.connectionLost();
        // Message ids belong to the connection that ended; an old one left here could match a new
        // message and acknowledge the wrong queue number.
        inFlight_.clear();
        mosquitto_reinitialise(mosq_, config_.clientId.c_str(), true, this);
        if (stopping_ || fatal) break;
        // An accepted connection that broke is retried at once; the delay, back at 1 s, applies
        // only if that attempt fails.
        if (wasConnected) {
            say("connection to " + config_.url() + " lost; reconnecting");
            state_ = "lost";
            backoff.reset();
            continue;
        }
        // Says it once per outage; later failed attempts are silent until state_ changes.
        if (state_ != "unreachable") {
            std::string why = connectError_;
            if (why.empty())
                why = ended == MOSQ_ERR_KEEPALIVE
                          ? "no answer in " + std::to_string(kKeepAliveS) + " s"
                          : mosquitto_strerror(ended);
            say("broker " + config_.url() + " unreachable (" + why +
                "); trying again every 1 to 5 s");
        }
        state_ = "unreachable";
        // Successive failures wait 1, 2, 4, 5 and then 5 s each.
        wait(backoff.nextMs());
    }
    {
        // Set under the mutex so stop() cannot miss the notification between checking done_ and
        // going to sleep.
        std::lock_guard lock(mutex_);
        done_ = true;
    }
    doneChanged_.notify_all();
    // Runs on this thread after done_ is set, so a stop() elsewhere still waits in join until it
    // returns. It must not call stop() itself: the thread would be joining itself.
    if (fatal && fatal_) fatal_();
}

int Publisher::session() {
    connack_ = -1;
    bool active = false;
    int stopMid = -1;
    auto stopDeadline = std::chrono::steady_clock::time_point::max();
    for (;;) {
        if (connack_ == 0 && !active) {
            active = true;
            state_ = "connected";
            say("connected to " + config_.url());
            // dropped() is a running total: at 12 with 5 already told, the line says 7.
            if (queue_.dropped() > droppedSaid_) {
                say(std::to_string(queue_.dropped() - droppedSaid_) +
                    " oldest commands and errors dropped while the broker was away");
                droppedSaid_ = queue_.dropped();
            }
            {
                std::lock_guard lock(mutex_);
                // All retained messages go out just below, so topics noted before now would only
                // be sent twice.
                retainedDirty_.clear();
                for (const auto& m : retained_)
                    mosquitto_publish(mosq_, nullptr, m.topic.c_str(),
                                      static_cast<int>(m.payload.size()), m.payload.data(), m.qos,
                                      m.retain);
            }
            // A subscriber that came while the bridge was away gets the readings at once.
            if (lastLatest_)
                mosquitto_publish(mosq_, nullptr, lastLatest_->topic.c_str(),
                                  static_cast<int>(lastLatest_->payload.size()),
                                  lastLatest_->payload.data(), lastLatest_->qos,
                                  lastLatest_->retain);
        }
        if (connack_ > 0) return MOSQ_ERR_CONN_REFUSED;
        // Also run before the broker accepts, so messages move into queue_ meanwhile. Coming ahead
        // of the stop check, it hands over what was queued before a stop ahead of the offline
        // message.
        drainInbox(active);
        if (stopping_ && stopMid < 0) {
            if (!active) return MOSQ_ERR_SUCCESS;
            const Message& w = config_.will;
            // QoS 1 whatever the will's own, because the wait below needs the broker's
            // acknowledgement.
            const Message offline{w.topic, w.payload, 1, w.retain};
            mosquitto_publish(mosq_, &stopMid, offline.topic.c_str(),
                              static_cast<int>(offline.payload.size()), offline.payload.data(),
                              offline.qos, offline.retain);
            stopDeadline =
                std::chrono::steady_clock::now() + std::chrono::milliseconds(kOfflineWaitMs);
            // No queue number is meant here: the entry only marks the message as outstanding, and
            // onPublish() removing it ends the wait below.
            inFlight_[stopMid] = ~std::uint64_t{0};
        }
        if (stopMid >= 0 &&
            (!inFlight_.count(stopMid) || std::chrono::steady_clock::now() > stopDeadline)) {
            mosquitto_disconnect(mosq_);
            mosquitto_loop(mosq_, 0, 1);
            return MOSQ_ERR_SUCCESS;
        }

        const int sock = mosquitto_socket(mosq_);
        pollfd p[2] = {
            {wakeFd_, POLLIN, 0},
            {sock, static_cast<short>(POLLIN | (mosquitto_want_write(mosq_) ? POLLOUT : 0)), 0}};
        ::poll(p, sock >= 0 ? 2 : 1, kPollMs);
        // Reading before the next drain loses no wake: a message added after the read makes the
        // descriptor readable again.
        if (p[0].revents & POLLIN) {
            std::uint64_t n;
            [[maybe_unused]] const auto r = ::read(wakeFd_, &n, sizeof n);
        }
        // A TCP connection that failed says why here, more plainly than libmosquitto would.
        if (!active && sock >= 0 && (p[1].revents & (POLLERR | POLLHUP))) {
            int error = 0;
            socklen_t size = sizeof error;
            if (::getsockopt(sock, SOL_SOCKET, SO_ERROR, &error, &size) == 0 && error != 0) {
                connectError_ = std::strerror(error);
                return MOSQ_ERR_ERRNO;
            }
        }
        // Timeout 0, as the poll above has done the waiting. This call reads, writes, keeps the
        // keep-alive and runs the callbacks.
        if (const int rc = mosquitto_loop(mosq_, 0, 1); rc != MOSQ_ERR_SUCCESS) return rc;
    }
}

void Publisher::drainInbox(bool active) {
    std::vector<Message> incoming;
    std::vector<std::string> dirty;
    std::optional<Message> latest;
    std::vector<Message> retained;
    {
        std::lock_guard lock(mutex_);
        // Swapping keeps the lock short; publishing happens after it is released.
        incoming.swap(inbox_);
        latest.swap(latest_);
        dirty.swap(retainedDirty_);
        // While not connected the noted topics are dropped, as session() sends the whole of
        // retained_ once the broker accepts.
        if (active)
            for (const auto& topic : dirty)
                for (const auto& m : retained_)
                    if (m.topic == topic) retained.push_back(m);
    }
    for (auto& m : incoming) queue_.push(std::move(m));
    // Kept even when not connected, for session() to send on the next connection.
    if (latest) lastLatest_ = latest;
    if (!active) return;
    for (const auto& m : retained)
        mosquitto_publish(mosq_, nullptr, m.topic.c_str(), static_cast<int>(m.payload.size()),
                          m.payload.data(), m.qos, m.retain);
    for (const auto& [number, m] : queue_.takeUnsent()) {
        int mid = 0;
        if (mosquitto_publish(mosq_, &mid, m.topic.c_str(), static_cast<int>(m.payload.size()),
                              m.payload.data(), m.qos, m.retain) == MOSQ_ERR_SUCCESS)
            inFlight_[mid] = number;
    }
    if (latest)
        mosquitto_publish(mosq_, nullptr, latest->topic.c_str(),
                          static_cast<int>(latest->payload.size()), latest->payload.data(),
                          latest->qos, latest->retain);
}

void Publisher::onConnect(mosquitto*, void* self, int rc) {
    static_cast<Publisher*>(self)->connack_ = rc;
}

void Publisher::onPublish(mosquitto*, void* self, int mid) {
    auto* p = static_cast<Publisher*>(self);
    const auto it = p->inFlight_.find(mid);
    // Retained messages and the latest readings also end up here, but their ids were never
    // recorded, so they are passed over.
    if (it == p->inFlight_.end()) return;
    p->queue_.acknowledged(it->second);
    p->inFlight_.erase(it);
}

void Publisher::onLog(mosquitto*, void* self, int level, const char* text) {
    // Keeps just the last error text, which run() quotes when TLS fails.
    if (level == MOSQ_LOG_ERR) static_cast<Publisher*>(self)->lastError_ = text;
}

}  // namespace ondalis::mqtt
