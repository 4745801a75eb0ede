/*
 * Checks what the user gave before the bridge connects anywhere: the broker's address, the
 * password file, the place the rows come from and the names used in topics. The functions keep no
 * state and do not depend on each other. Those that can explain a refusal write it as a complete
 * line for the user and leave printing and the exit status to the caller. The file checks look at
 * the file system at the moment of the call, so their answer can be outdated later.
 */
#include "options.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>

namespace ondalis::mqtt {

// The outputs are filled in along the way, so after a false result host, port and tls may be half
// changed and must not be used.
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
    // One closing slash is forgiven. With two, the second stays in the host or port text and is
    // refused below.
    if (!rest.empty() && rest.back() == '/') rest.pop_back();
    port = tls ? 8883 : 1883;
    bool hasPort = false;
    std::string portText;
    // Brackets keep the address's own colons apart from the port's: "[::1]:1884" has its ] at 4,
    // which gives host "::1", then ":1884" and port text "1884".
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
        // Without brackets the first colon starts the port, so a bare "::1" leaves the host empty
        // and is refused.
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
        // The whole text must be used up: "1883x" stops early, an empty port after "host:" is an
        // error, and 70000 is out of range.
        if (ec != std::errc() || end != portText.data() + portText.size() || p < 1 || p > 65535) {
            error = "the broker's port must be 1 to 65535: " + url;
            return false;
        }
        port = p;
    }
    return true;
}

bool readPasswordFile(const std::string& path, std::string& password, std::string& error) {
    const std::string what = "the password file " + path;
    // Opened first and looked at after, so what is checked is what is read; without waiting
    // for a writer, should it be a pipe.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) {
        error = "cannot read " + what + ": " + std::strerror(errno);
        return false;
    }
    struct stat st {};
    const bool statted = ::fstat(fd, &st) == 0;
    // The reason is built before this runs, so errno is read before close() can change it. Every
    // refusal while the file is open must go through here, or the descriptor leaks.
    const auto refuse = [&](const std::string& why) {
        error = why;
        ::close(fd);
        return false;
    };
    if (!statted) return refuse("cannot read " + what + ": " + std::strerror(errno));
    if (!S_ISREG(st.st_mode))
        return refuse(what + " is " + (S_ISDIR(st.st_mode) ? "a folder" : "not a regular file") +
                      "; give the file that holds the password on its first line");
    if (st.st_uid != ::getuid())
        return refuse(what + " belongs to another user (uid " + std::to_string(st.st_uid) +
                      "); refusing it: use a file of your own that only you can read "
                      "(chmod 600)");
    // Any permission for group or others is refused, not just reading: 0640 gets "can be read by
    // other users", 0620 "is open to other users".
    if (st.st_mode & (S_IRWXG | S_IRWXO)) {
        char mode[8];
        std::snprintf(mode, sizeof mode, "%04o", static_cast<unsigned>(st.st_mode & 07777));
        return refuse(what +
                      ((st.st_mode & (S_IRGRP | S_IROTH)) ? " can be read by other users"
                                                          : " is open to other users") +
                      " (mode " + mode + "); refusing it: chmod 600 " + path);
    }
    std::string text;
    char buf[4096];
    for (;;) {
        const ssize_t n = ::read(fd, buf, sizeof buf);
        // A signal that interrupts the read is no failure; the read is tried again.
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return refuse("cannot read " + what + ": " + std::strerror(errno));
        if (n == 0) break;
        text.append(buf, static_cast<std::size_t>(n));
        // Reading ends with the first line, however long the file; a line beyond 4096 bytes is
        // gathered over several reads.
        if (text.find('\n') != std::string::npos) break;
    }
    ::close(fd);
    // Without a newline find gives npos and the whole text is the password. One carriage return is
    // dropped for files with Windows line ends; spaces are kept as part of the password.
    password = text.substr(0, text.find('\n'));
    if (!password.empty() && password.back() == '\r') password.pop_back();
    if (password.empty()) {
        error = what + " has no password on its first line";
        return false;
    }
    return true;
}

SourceCheck checkSource(bool follow, const std::string& path, std::string& message) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) {
        // stat follows links, so a link to a missing target and a missing parent folder also count
        // as not there yet.
        if (errno == ENOENT) {
            message = follow ? path + " does not exist yet; following it once it is written"
                             : "no panel serves a feed at " + path + " yet; waiting for one";
            return SourceCheck::Waiting;
        }
        message = (follow ? "cannot follow " : "cannot reach the panel's feed at ") + path + ": " +
                  std::strerror(errno);
        return SourceCheck::Unusable;
    }
    if (follow) {
        if (S_ISDIR(st.st_mode)) {
            message = "cannot follow " + path + ": it is a folder; name the record file";
            return SourceCheck::Unusable;
        }
        if (S_ISSOCK(st.st_mode)) {
            message = "cannot follow " + path + ": it is a panel's feed; read it with --feed";
            return SourceCheck::Unusable;
        }
        if (::access(path.c_str(), R_OK) != 0) {
            message = "cannot follow " + path + ": " + std::strerror(errno);
            return SourceCheck::Unusable;
        }
        return SourceCheck::Ready;
    }
    if (!S_ISSOCK(st.st_mode)) {
        message = path + " is not a panel's feed: it is " +
                  (S_ISDIR(st.st_mode)   ? "a folder"
                   : S_ISREG(st.st_mode) ? "a file (a record is followed with --follow)"
                                         : "no socket");
        return SourceCheck::Unusable;
    }
    return SourceCheck::Ready;
}

// A slash at either end would make an empty topic level. With slashes allowed "lab/a" passes, but
// "/lab" and "lab/" do not.
bool validTopicPart(const std::string& text, bool slashAllowed) {
    if (text.empty() || text.find_first_of("+#") != std::string::npos) return false;
    if (!slashAllowed && text.find('/') != std::string::npos) return false;
    return text.front() != '/' && text.back() != '/';
}

}  // namespace ondalis::mqtt
