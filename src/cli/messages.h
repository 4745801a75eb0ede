#pragma once

#include <string>
#include <string_view>

namespace ondalis::cli {

// A mistake on the command line ends a program with 2, anything else it cannot do with 1.
inline constexpr int kUsageStatus = 2;
inline constexpr int kFailStatus = 1;

// How a program words what ends it: one line on standard error after its name, and for a
// mistake on the command line the way to its help.
//
//   ondalis-sim: unknown option 'frobnicate'.
//   Try 'ondalis-sim --help' for more information.
//
//   ondalis-sim: cannot open /dev/ttyUSB0: Permission denied
class Program {
public:
    explicit constexpr Program(const char* name) : name_(name) {}
    const char* name() const { return name_; }

    // Qt words its parser's mistakes with a capital; ours, after the program's name, start
    // small.
    std::string usageText(std::string_view why) const;
    std::string failText(std::string_view what) const;

    // Say it on standard error; the exit status.
    int usage(std::string_view why) const;
    int fail(std::string_view what) const;

private:
    const char* name_;
};

// Two options that cannot be given together: "--feed and --no-feed contradict each other."
std::string contradiction(std::string_view first, std::string_view second);

}  // namespace ondalis::cli
