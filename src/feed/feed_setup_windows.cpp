#include <cstdio>

#include "feed/feed_setup.h"

namespace ondalis {

// The feed is a Unix-domain socket watched by descriptor, and its readers (ondalis-plot, the
// MQTT bridge) are Linux programs: on Windows the panel serves none, says so once at start, and
// a record file (--record, [record] dir=) is the way its rows leave the panel there.
std::unique_ptr<PanelFeed> feedAsAsked(const FeedOptions& options) {
    if (!options.off) {
        std::fputs("ondalis: no live feed on Windows; --record FILE keeps the rows\n", stderr);
        std::fflush(stderr);
    }
    return nullptr;
}

}  // namespace ondalis
