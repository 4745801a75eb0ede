/*
 * Exercises a queue that keeps messages until they are acknowledged. takeUnsent() hands over what
 * is not yet in flight, paired with the ids that acknowledged() takes back, and connectionLost()
 * turns in-flight messages into unsent ones again. The order of pushing holds throughout.
 */
#include "out_queue.h"

#include <gtest/gtest.h>

namespace ondalis::mqtt {
namespace {

Message numbered(int n) { return {"c", std::to_string(n), 1, false}; }

std::vector<std::string> payloads(const std::vector<std::pair<std::uint64_t, Message>>& sent) {
    std::vector<std::string> out;
    for (const auto& [n, m] : sent) out.push_back(m.payload);
    return out;
}

TEST(MqttOutQueue, UnacknowledgedMessagesGoAgainFirstAfterAConnectionIsLost) {
    OutQueue q;
    for (int i = 1; i <= 3; ++i) q.push(numbered(i));
    const auto first = q.takeUnsent();
    ASSERT_EQ(payloads(first), (std::vector<std::string>{"1", "2", "3"}));
    q.acknowledged(first[0].first);
    q.push(numbered(4));
    // Here 1 is acknowledged, 2 and 3 are in flight and 4 was never taken. The loss puts 2 and 3
    // back ahead of 4, and taking all three leaves nothing unsent.
    q.connectionLost();
    EXPECT_EQ(payloads(q.takeUnsent()), (std::vector<std::string>{"2", "3", "4"}));
    EXPECT_TRUE(q.takeUnsent().empty());
}

TEST(MqttOutQueue, AcknowledgedMessagesLeaveInOrder) {
    OutQueue q;
    for (int i = 1; i <= 3; ++i) q.push(numbered(i));
    const auto sent = q.takeUnsent();
    q.acknowledged(sent[1].first);  // out of order: the first still holds the line
    EXPECT_EQ(q.size(), 3u);
    q.acknowledged(sent[0].first);
    EXPECT_EQ(q.size(), 1u);
    q.acknowledged(sent[2].first);
    EXPECT_EQ(q.size(), 0u);
    q.acknowledged(sent[2].first);  // twice: nothing
    EXPECT_EQ(q.size(), 0u);
}

TEST(MqttOutQueue, BeyondItsCapacityTheOldestGoAndAreCounted) {
    OutQueue q(3);
    for (int i = 1; i <= 5; ++i) q.push(numbered(i));
    EXPECT_EQ(q.dropped(), 2u);
    EXPECT_EQ(payloads(q.takeUnsent()), (std::vector<std::string>{"3", "4", "5"}));
    // In flight counts too: a message dropped while in flight is not sent again.
    q.push(numbered(6));
    // Pushing 6 onto the full queue dropped 3, although it was in flight, so only 4 and 5 come
    // back, followed by 6.
    q.connectionLost();
    EXPECT_EQ(payloads(q.takeUnsent()), (std::vector<std::string>{"4", "5", "6"}));
    EXPECT_EQ(q.dropped(), 3u);
}

}  // namespace
}  // namespace ondalis::mqtt
