#pragma once

#include <string>

namespace platform {

// The process's folder for temporary files, ending in a path separator: $TMPDIR when it is set,
// /tmp otherwise.
std::string NSTemporaryDirectory();

}  // namespace platform
