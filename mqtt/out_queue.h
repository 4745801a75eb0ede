#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <string>
#include <vector>

namespace ondalis::mqtt {

// One message for the broker.
struct Message {
    std::string topic;
    std::string payload;
    int qos = 0;
    bool retain = false;
};

// The commands and errors on their way to the broker, in the order the panel produced them.
// A message stays here until the broker has acknowledged it, so a connection lost with
// messages in flight sends them again, first, on the next one. Beyond `capacity` the oldest
// goes, and is counted: a long outage costs the oldest messages, never the latest.
class OutQueue {
public:
    explicit OutQueue(std::size_t capacity = 10000) : capacity_(capacity) {}

    void push(Message message);
    // The messages not yet handed to the current connection, each with its number for
    // `acknowledged`; from now on they count as in flight.
    std::vector<std::pair<std::uint64_t, Message>> takeUnsent();
    void acknowledged(std::uint64_t number);
    // Whatever was in flight goes again on the next connection.
    void connectionLost() { sent_ = 0; }

    std::size_t size() const { return items_.size(); }
    std::uint64_t dropped() const { return dropped_; }

private:
    struct Item {
        std::uint64_t number;
        Message message;
        bool acked = false;
    };
    std::size_t capacity_;
    std::deque<Item> items_;
    std::size_t sent_ = 0;  // items_[0, sent_) were handed to the current connection
    std::uint64_t next_ = 0;
    std::uint64_t dropped_ = 0;
};

}  // namespace ondalis::mqtt
