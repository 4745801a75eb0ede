/*
 * Decides, before Qt is asked to open a window, whether it could, and words the reason when it
 * could not. The environment is first gathered into a DisplayEnvironment; the verdict is then
 * worked out from that struct alone, so it can be tried with made-up values. An empty reason means
 * yes throughout.
 */
#include "cli/display.h"

#include <QCoreApplication>
#include <QDir>
#include <QJsonArray>
#include <QJsonObject>
#include <QPluginLoader>
#include <algorithm>
#include <cstdlib>

namespace ondalis::cli {

namespace {

// Unset and set-but-empty both come back as "", so the checks need only empty().
std::string variable(const char* name) {
    const char* value = std::getenv(name);
    return value ? value : "";
}

// The keys Qt's platform plugins declare, read from their metadata without loading them, in
// the folders Qt looks in for them.
std::vector<std::string> installedPlatforms() {
    QStringList folders;
    if (const QString own = qEnvironmentVariable("QT_QPA_PLATFORM_PLUGIN_PATH"); !own.isEmpty())
        folders << own;
    for (const QString& path : QCoreApplication::libraryPaths()) folders << path + "/platforms";
    std::vector<std::string> keys;
    for (const QString& folder : folders) {
        const QDir dir(folder);
        for (const QString& file : dir.entryList(QDir::Files)) {
            // Other kinds of plugin, and files that are no plugin at all, lack this IID and are
            // passed over.
            const QJsonObject meta = QPluginLoader(dir.filePath(file)).metaData();
            if (!meta.value("IID").toString().contains("QPlatformIntegrationFactoryInterface"))
                continue;
            for (const auto key : meta.value("MetaData").toObject().value("Keys").toArray())
                keys.push_back(key.toString().toLower().toStdString());
        }
    }
    return keys;
}

std::string lower(std::string text) {
    // Taken as unsigned char because std::tolower is undefined for negative values.
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return char(std::tolower(c)); });
    return text;
}

// Why one entry of the platform's list opens no window; empty when it can.
std::string whyNot(const DisplayEnvironment& env, const std::string& entry) {
    // Without a colon find() gives npos and substr() keeps the whole entry.
    const std::string name = lower(entry.substr(0, entry.find(':')));  // "xcb:arg=value"
    if (!env.installed.empty() &&
        std::find(env.installed.begin(), env.installed.end(), name) == env.installed.end()) {
        std::string offered;
        for (const std::string& key : env.installed) offered += (offered.empty() ? "" : ", ") + key;
        return "Qt has no platform " + name + " here (it has " + offered + ")";
    }
    if (name == "xcb") return env.display.empty() ? "DISPLAY is not set" : "";
    if (name.starts_with("wayland"))
        return env.waylandDisplay.empty() ? "WAYLAND_DISPLAY is not set" : "";
    // Any other platform needs no display variable.
    return "";
}

}  // namespace

DisplayEnvironment DisplayEnvironment::current(const std::optional<std::string>& platformOption) {
    DisplayEnvironment env;
    env.platformOption = platformOption.has_value();
    env.platform = platformOption ? *platformOption : variable("QT_QPA_PLATFORM");
    env.display = variable("DISPLAY");
    env.waylandDisplay = variable("WAYLAND_DISPLAY");
    // The plugin folders are read only when a platform is named, as only a name is checked against
    // them.
    if (!env.platform.empty()) env.installed = installedPlatforms();
    return env;
}

std::string whyNoDisplay(const DisplayEnvironment& env) {
    const std::string& platform = env.platform;
    // Empty or nothing but semicolons: no platform is named, so either display variable will do.
    if (platform.find_first_not_of(';') == std::string::npos) {
        if (!env.display.empty() || !env.waylandDisplay.empty()) return "";
        return "neither DISPLAY nor WAYLAND_DISPLAY is set (nor QT_QPA_PLATFORM)";
    }
    // Qt tries the list's platforms in turn: one that can open a window is enough.
    std::vector<std::string> reasons;
    // "wayland;xcb" is 11 long: the first pass takes 0 to 7 and moves start to 8; the second finds
    // no semicolon, so min() ends it at 11, and start becomes 12, past the size, which ends the
    // loop.
    for (std::size_t start = 0; start <= platform.size();) {
        const std::size_t end = std::min(platform.find(';', start), platform.size());
        const std::string entry = platform.substr(start, end - start);
        start = end + 1;
        if (entry.empty()) continue;
        const std::string why = whyNot(env, entry);
        if (why.empty()) return "";
        // Entries that fail for the same reason, such as two Wayland ones without WAYLAND_DISPLAY,
        // give it once.
        if (std::find(reasons.begin(), reasons.end(), why) == reasons.end()) reasons.push_back(why);
    }
    std::string said = (env.platformOption ? "-platform is " : "QT_QPA_PLATFORM is ") + platform;
    for (const std::string& why : reasons) said += ", and " + why;
    return said;
}

int noDisplay(const Program& program, std::string_view doing, std::string_view why,
              std::string_view hint) {
    std::string what = "no display to " + std::string(doing) + " on: " + std::string(why);
    if (!hint.empty()) what += "; " + std::string(hint);
    // fail() only prints here; its own status is dropped for the usage one.
    program.fail(what);
    return kUsageStatus;
}

}  // namespace ondalis::cli
