#include "feed/panel_feed.h"

#include <cstdio>
#include <ctime>

#include "rows/feed_lines.h"

namespace ondalis {

std::string isoUtc(std::chrono::system_clock::time_point t) {
    using namespace std::chrono;
    const auto ms = duration_cast<milliseconds>(t.time_since_epoch()).count();
    const std::time_t seconds = ms / 1000;
    std::tm tm{};
    ::gmtime_r(&seconds, &tm);
    char buf[40];
    std::size_t n = std::strftime(buf, sizeof buf, "%Y-%m-%dT%H:%M:%S", &tm);
    n += std::snprintf(buf + n, sizeof buf - n, ".%03dZ", int(ms % 1000));
    return std::string(buf, n);
}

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
