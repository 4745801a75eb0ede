/*
 * Builds the lines a program ends with and prints them to standard error. The text functions only
 * return the wording, while usage() and fail() print it and give the exit status for main() to
 * return.
 */
#include "cli/messages.h"

#include <cstdio>

namespace ondalis::cli {

std::string Program::usageText(std::string_view why) const {
    std::string line(why);
    // Only a leading ASCII capital changes: "Unknown option" becomes "unknown option", "--feed"
    // stays.
    if (!line.empty() && line[0] >= 'A' && line[0] <= 'Z') line[0] = char(line[0] - 'A' + 'a');
    return std::string(name_) + ": " + line + "\nTry '" + name_ +
           " --help' for more information.\n";
}

std::string Program::failText(std::string_view what) const {
    return std::string(name_) + ": " + std::string(what) + "\n";
}

int Program::usage(std::string_view why) const {
    std::fputs(usageText(why).c_str(), stderr);
    return kUsageStatus;
}

int Program::fail(std::string_view what) const {
    std::fputs(failText(what).c_str(), stderr);
    return kFailStatus;
}

std::string contradiction(std::string_view first, std::string_view second) {
    return std::string(first) + " and " + std::string(second) + " contradict each other.";
}

}  // namespace ondalis::cli
