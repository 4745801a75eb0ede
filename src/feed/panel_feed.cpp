#include "feed/panel_feed.h"

#include "rows/feed_lines.h"

namespace ondalis {

PanelFeed::PanelFeed(const std::string& path, const std::string& version,
                     FeedServer::Limits limits)
    : server_(path,
              feedGreetingLine(version, isoUtc(std::chrono::system_clock::now())) + kRecordHeader,
              limits),
      rows_(
          [this](const std::string& line) {
              if (started_) server_.publishRow(line);
          },
          [this] {
              return std::chrono::duration<double>(std::chrono::steady_clock::now() - zero_)
                  .count();
          }) {
    started_ = true;
}

void PanelFeed::portOpened(const std::string& port, const std::string& device) {
    rows_.windowCleared();
    const std::string line = portOpenLine(port, device);
    server_.publishEvent(line);
    server_.setStateLine(line);
}

void PanelFeed::portClosed(const std::string& port, const char* reason) {
    // Bytes still in the window belong before the close, as stray.
    rows_.windowCleared();
    server_.publishEvent(portClosedLine(port, reason));
    server_.setStateLine({});
}

}  // namespace ondalis
