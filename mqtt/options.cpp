#include "options.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <fstream>

namespace ondalis::mqtt {

bool parseBrokerUrl(const std::string& url, std::string& host, int& port, bool& tls,
                    std::string& error) {
    std::string rest;
    if (url.rfind("mqtt://", 0) == 0) {
        tls = false;
        rest = url.substr(7);
    } else if (url.rfind("mqtts://", 0) == 0) {
        tls = true;
        rest = url.substr(8);
    } else {
        error = "the broker must be mqtt://HOST[:PORT] or mqtts://HOST[:PORT]: " + url;
        return false;
    }
    if (!rest.empty() && rest.back() == '/') rest.pop_back();
    port = tls ? 8883 : 1883;
    bool hasPort = false;
    std::string portText;
    if (!rest.empty() && rest.front() == '[') {
        const auto close = rest.find(']');
        if (close == std::string::npos) {
            error = "no closing ] in the broker's address: " + url;
            return false;
        }
        host = rest.substr(1, close - 1);
        const std::string after = rest.substr(close + 1);
        if (!after.empty() && after.front() != ':') {
            error = "unexpected text after the broker's address: " + url;
            return false;
        }
        hasPort = !after.empty();
        if (hasPort) portText = after.substr(1);
    } else {
        const auto colon = rest.find(':');
        host = rest.substr(0, colon);
        hasPort = colon != std::string::npos;
        if (hasPort) portText = rest.substr(colon + 1);
    }
    if (host.empty() || host.find_first_of("/@ ") != std::string::npos) {
        error = "no valid host in the broker's address: " + url;
        return false;
    }
    if (hasPort) {
        int p = 0;
        const auto [end, ec] =
            std::from_chars(portText.data(), portText.data() + portText.size(), p);
        if (ec != std::errc() || end != portText.data() + portText.size() || p < 1 || p > 65535) {
            error = "the broker's port must be 1 to 65535: " + url;
            return false;
        }
        port = p;
    }
    return true;
}

bool readPasswordFile(const std::string& path, std::string& password, std::string& error) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) {
        error = "cannot read the password file " + path + ": " + std::strerror(errno);
        return false;
    }
    if (st.st_uid != ::getuid() || (st.st_mode & (S_IRWXG | S_IRWXO))) {
        char mode[8];
        std::snprintf(mode, sizeof mode, "%04o", static_cast<unsigned>(st.st_mode & 07777));
        error = "the password file " + path + " can be read by other users (mode " + mode +
                (st.st_uid != ::getuid() ? ", owned by another user" : "") +
                "); refusing it: make it yours with chmod 600 " + path;
        return false;
    }
    std::ifstream in(path);
    if (!in) {
        error = "cannot read the password file " + path + ": " + std::strerror(errno);
        return false;
    }
    std::getline(in, password);
    if (!password.empty() && password.back() == '\r') password.pop_back();
    return true;
}

bool validTopicPart(const std::string& text, bool slashAllowed) {
    if (text.empty() || text.find_first_of("+#") != std::string::npos) return false;
    if (!slashAllowed && text.find('/') != std::string::npos) return false;
    return text.front() != '/' && text.back() != '/';
}

}  // namespace ondalis::mqtt
