#pragma once

#include <chrono>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

namespace ondalis::test {

// Generous: two shared cores, maybe under the sanitizers.
inline constexpr auto kProcessLimit = std::chrono::seconds(20);

// Polls `done` until it holds or `limit` passes; says which. For waiting on another process.
template <typename Pred>
bool eventually(Pred done, std::chrono::seconds limit = kProcessLimit) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!done()) {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

// The whole file, or nothing when it cannot be read.
inline std::string readFile(const std::string& path) {
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

}  // namespace ondalis::test
