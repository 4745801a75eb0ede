#pragma once

#include <unistd.h>

#include <cstdio>
#include <string>

namespace ondalis::test {

// What the code under test writes to standard error while `action` runs.
template <typename Action>
std::string stderrOf(Action action) {
    std::fflush(stderr);
    std::FILE* sink = std::tmpfile();
    const int saved = ::dup(2);
    ::dup2(::fileno(sink), 2);
    action();
    std::fflush(stderr);
    ::dup2(saved, 2);
    ::close(saved);
    std::string text;
    std::rewind(sink);
    for (int c; (c = std::fgetc(sink)) != EOF;) text += static_cast<char>(c);
    std::fclose(sink);
    return text;
}

}  // namespace ondalis::test
