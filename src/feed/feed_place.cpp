/*
 * Resolves the feed's path from the settings; error is written only on failure, so the caller
 * passes it in empty.
 */
#include "feed/feed_place.h"

#include "rows/feed_lines.h"
#include "settings/settings_file.h"

namespace ondalis {

QString feedPathIn(const SettingsFile& settings, std::string& error) {
    const Setting where = settings.path("feed", "path");
    if (where.unknown()) {
        error = where.malformed().toStdString();
        return {};
    }
    return where.isSet() ? where.value : QString::fromStdString(defaultFeedPath());
}

}  // namespace ondalis
