#pragma once

#include <string>

namespace ondalis::mqtt {

// `mqtt://HOST[:PORT]` or `mqtts://HOST[:PORT]` (1883 and 8883 by default); an IPv6 address
// in brackets. False with the reason in `error`.
bool parseBrokerUrl(const std::string& url, std::string& host, int& port, bool& tls,
                    std::string& error);

// The password on the first line of `path`. It must be a regular file (a folder would read as
// an empty password), the user's own and neither group- nor world-readable, as ssh has it for
// keys, and its first line must hold something; otherwise false, and `error` says which.
bool readPasswordFile(const std::string& path, std::string& password, std::string& error);

// Whether the path the rows come from can give them: a panel's feed socket (`follow` false) or
// a record file. One that is not there yet is waited for; a folder, or a file of the wrong
// kind, never will. `message` says which, as a line for standard error.
enum class SourceCheck { Ready, Waiting, Unusable };
SourceCheck checkSource(bool follow, const std::string& path, std::string& message);

// A bench or prefix names topic levels: not empty, no `/` (in a bench), `+` or `#`.
bool validTopicPart(const std::string& text, bool slashAllowed);

}  // namespace ondalis::mqtt
