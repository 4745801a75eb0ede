/*
 * Builds a per-user path as text from the environment; it neither creates nor checks anything on
 * disk.
 */
#include "cli/runtime_dir.h"

#ifndef _WIN32
#include <unistd.h>
#endif

#include <cstdlib>

namespace ondalis::cli {

std::string userRuntimePath(std::string_view name) {
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (runtime && *runtime) return std::string(runtime) + "/" + std::string(name);
#ifdef _WIN32
    // Windows' temporary folder is the user's own already.
    const char* temp = std::getenv("TEMP");
    return std::string(temp && *temp ? temp : ".") + "\\" + std::string(name);
#else
    // The uid keeps users apart in the shared /tmp: "panel" for uid 1000 gives /tmp/panel-1000.
    return "/tmp/" + std::string(name) + "-" + std::to_string(::getuid());
#endif
}

}  // namespace ondalis::cli
