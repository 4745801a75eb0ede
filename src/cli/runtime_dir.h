#pragma once

#include <string>
#include <string_view>

namespace ondalis::cli {

// Where `name` lives for this user while they are logged in, for programs of theirs to meet
// at: $XDG_RUNTIME_DIR/NAME, or /tmp/NAME-UID when XDG_RUNTIME_DIR is unset or empty
// (on Windows, %TEMP%\NAME: the user's own folder already).
std::string userRuntimePath(std::string_view name);

}  // namespace ondalis::cli
