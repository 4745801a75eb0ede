#pragma once

#include <stdlib.h>

#include <QSettings>
#include <filesystem>
#include <fstream>
#include <string>

#include "support/temp_dir.h"

namespace ondalis::test {

// A temporary XDG_CONFIG_HOME, and a temporary stand-in for /etc/xdg, for this test process.
// QSettings works out its paths once per process, so they are set on first use and stay;
// each test writes the files it needs (and clear() removes them).
class ConfigHome {
public:
    static ConfigHome& get() {
        static ConfigHome home;
        return home;
    }

    std::string userFile() const { return root_ + "/home/ondalis/ondalis.conf"; }
    std::string systemFile() const { return root_ + "/xdg/ondalis/ondalis.conf"; }
    std::string home() const { return root_ + "/home"; }

    void write(const std::string& text) { put(userFile(), text); }
    void writeSystem(const std::string& text) { put(systemFile(), text); }
    void clear() {
        std::filesystem::remove(userFile());
        std::filesystem::remove(systemFile());
    }

private:
    ConfigHome() {
        std::filesystem::create_directories(root_ + "/home/ondalis");
        std::filesystem::create_directories(root_ + "/xdg/ondalis");
        ::setenv("XDG_CONFIG_HOME", home().c_str(), 1);
        // The machine's own /etc/xdg must not leak into a test.
        QSettings::setPath(QSettings::NativeFormat, QSettings::SystemScope,
                           QString::fromStdString(root_ + "/xdg"));
    }
    static void put(const std::string& path, const std::string& text) {
        std::ofstream(path, std::ios::trunc) << text;
    }

    const TempDir dir_{"ondalis-config"};
    const std::string root_ = dir_.path;
};

}  // namespace ondalis::test
