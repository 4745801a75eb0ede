#pragma once

#include <QString>
#include <memory>

#include "feed/panel_feed.h"

namespace ondalis {

// What the command line says of the feed.
struct FeedOptions {
    QString path;      // --feed PATH
    bool off = false;  // --no-feed
};

// The panel's feed as asked: none with --no-feed or `[feed] enabled=false`; else served at
// --feed PATH, `[feed] path=` or defaultFeedPath(), in that order. Null when there is no feed;
// unless it was turned off, one line on standard error then says why (another panel serves
// the path, something else is there, the settings file cannot tell), and the panel runs
// without one. On Windows there is no feed: null, after one line saying so unless --no-feed
// (feed_setup_windows.cpp).
std::unique_ptr<PanelFeed> feedAsAsked(const FeedOptions& options);

}  // namespace ondalis
