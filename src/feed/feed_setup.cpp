#include "feed/feed_setup.h"

#include <QFileInfo>
#include <cstdio>
#include <cstdlib>

#include "feed/feed_place.h"
#include "settings/settings_file.h"

namespace ondalis {

namespace {

void say(const std::string& line) {
    std::fprintf(stderr, "ondalis: %s\n", line.c_str());
}

}  // namespace

std::unique_ptr<PanelFeed> feedAsAsked(const FeedOptions& options) {
    if (options.off) return nullptr;
    QString path = options.path;
    if (path.isEmpty()) {
        const SettingsFile settings;
        const Setting enabled = settings.value("feed", "enabled");
        std::string unknown = enabled.unknown() ? enabled.malformed().toStdString() : "";
        if (unknown.empty()) path = feedPathIn(settings, unknown);
        // A feed nobody asked for would show the run to whoever can reach the socket.
        if (!unknown.empty()) {
            say("no feed: cannot tell whether or where to serve it: " + unknown +
                "; mend it, or give --feed PATH");
            return nullptr;
        }
        const QString on = enabled.value.toLower();
        if (on == "false" || on == "no" || on == "off" || on == "0") return nullptr;
        if (enabled.isSet() && on != "true" && on != "yes" && on != "on" && on != "1") {
            say("no feed: [feed] enabled=" + enabled.value.toStdString() + " in " +
                enabled.file.toStdString() + " is neither true nor false");
            return nullptr;
        }
    }
    FeedServer::Limits limits;
    // For tests: a reader falls behind in seconds rather than minutes at the line's pace.
    if (const char* held = std::getenv("ONDALIS_FEED_HELD"); held && std::atol(held) > 0)
        limits.held = std::size_t(std::atol(held));
    // Made absolute now: the socket is removed by this name when the panel ends.
    auto feed = std::make_unique<PanelFeed>(QFileInfo(path).absoluteFilePath().toStdString(),
                                            ONDALIS_VERSION, limits);
    std::string why;
    if (feed->listen(why) != FeedServer::Claim::Serving) {
        say(why);
        return nullptr;
    }
    return feed;
}

}  // namespace ondalis
