#pragma once

#include <chrono>
#include <string>

#include "feed/feed_server.h"
#include "telemetry/line_tap.h"

namespace ondalis {

// The panel's live feed: the rows a record of the run would hold, made by the record's own
// code, with time_s counted from the feed's start; and the port's openings and closings as
// `#` lines between them (rows/feed_lines.h). Served on a local socket by FeedServer.
class PanelFeed : public LineListener {
public:
    // The feed's time zero is now.
    PanelFeed(const std::string& path, const std::string& version,
              FeedServer::Limits limits = FeedServer::Limits{});

    // See FeedServer::listen: when not Serving, the panel runs without a feed.
    FeedServer::Claim listen(std::string& why) { return server_.listen(why); }
    const FeedServer& server() const { return server_; }

    void portOpened(const std::string& port, const std::string& device) override;
    void portClosed(const std::string& port, CloseReason why) override;
    // With no reader, the rows are not made at all; nor, for a reader, those of bytes read
    // before it came.
    void frameReceived(const ReceivedFrame& frame) override;
    void strayByte(std::uint8_t byte, LineTime readAt) override;
    void frameSent(const SentFrame& frame) override;
    void tripped(const Trip& trip) override;
    void sequenceNoted(const SequenceNote& note) override;

private:
    const LineTime zero_ = std::chrono::steady_clock::now();
    FeedServer server_;
};

}  // namespace ondalis
