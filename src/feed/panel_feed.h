#pragma once

#include <chrono>
#include <string>

#include "feed/feed_server.h"
#include "rows/port_watcher.h"
#include "rows/recorder.h"

namespace ondalis {

// The panel's live feed: the rows a record of the run would hold, made by the record's own
// code, with time_s counted from the feed's start; and the port's openings and closings as
// `#` lines between them (record/feed_lines.h). Served on a local socket by FeedServer.
class PanelFeed : public PortWatcher {
public:
    // The feed's time zero is now.
    PanelFeed(const std::string& path, const std::string& version,
              FeedServer::Limits limits = FeedServer::Limits{});

    // See FeedServer::listen: when not Serving, the panel runs without a feed.
    FeedServer::Claim listen(std::string& why) { return server_.listen(why); }
    const FeedServer& server() const { return server_; }

    void portOpened(const std::string& port, const std::string& device) override;
    void portClosed(const std::string& port, const char* reason) override;
    // With no reader, the rows are not made at all.
    void received(std::uint8_t byte) override {
        rows_.setQuiet(server_.readerCount() == 0);
        rows_.received(byte);
    }
    void sent(std::uint8_t byte, bool wentOut) override {
        rows_.setQuiet(server_.readerCount() == 0);
        rows_.sent(byte, wentOut);
    }

private:
    const std::chrono::steady_clock::time_point zero_ = std::chrono::steady_clock::now();
    FeedServer server_;
    bool started_ = false;  // the recorder's header is the welcome's, not a row
    Recorder rows_;
};

}  // namespace ondalis
