#pragma once

#include <string>

namespace ondalis::mqtt {

// `mqtt://HOST[:PORT]` or `mqtts://HOST[:PORT]` (1883 and 8883 by default); an IPv6 address
// in brackets. False with the reason in `error`.
bool parseBrokerUrl(const std::string& url, std::string& host, int& port, bool& tls,
                    std::string& error);

// The password on the first line of `path`. Refused when someone else could read it: the
// file must be the user's own and neither group- nor world-readable, as ssh has it for keys.
bool readPasswordFile(const std::string& path, std::string& password, std::string& error);

// A bench or prefix names topic levels: not empty, no `/` (in a bench), `+` or `#`.
bool validTopicPart(const std::string& text, bool slashAllowed);

}  // namespace ondalis::mqtt
