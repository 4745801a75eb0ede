#pragma once

namespace ondalis::cli {

// Qt warns on standard error, from each program, that XDG_RUNTIME_DIR is not set, and falls
// back on a folder of its own. Nothing of ours needs Qt's folder (the feed names its own
// place, /tmp/ondalis-UID without the variable), so the warning would only alarm: it is
// dropped. Every other message goes where it went. Called first thing in main().
void dropRuntimeDirWarning();

}  // namespace ondalis::cli
