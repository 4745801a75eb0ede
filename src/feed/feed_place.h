#pragma once

#include <QString>
#include <string>

namespace ondalis {

class SettingsFile;

// Where the panel serves its feed when its command line does not say, and so where every
// program beside it looks: `[feed] path=` in ondalis.conf, else defaultFeedPath(). Empty,
// with why in `error`, when a malformed settings file leaves it unknown.
QString feedPathIn(const SettingsFile& settings, std::string& error);

}  // namespace ondalis
