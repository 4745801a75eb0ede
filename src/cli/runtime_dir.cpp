#include "cli/runtime_dir.h"

#include <unistd.h>

#include <cstdlib>

namespace ondalis::cli {

std::string userRuntimePath(std::string_view name) {
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (runtime && *runtime) return std::string(runtime) + "/" + std::string(name);
    return "/tmp/" + std::string(name) + "-" + std::to_string(::getuid());
}

}  // namespace ondalis::cli
