/*
 * Picks the temporary folder from TMPDIR, or /tmp when that is unset or empty, and adds a trailing
 * slash if it lacks one.
 */
#include "platform/Foundation/NSTemporaryDirectory.h"

#include <cstdlib>

namespace platform {

std::string NSTemporaryDirectory() {
    const char* fromEnvironment = std::getenv("TMPDIR");
    std::string folder = fromEnvironment && *fromEnvironment ? fromEnvironment : "/tmp";
    if (folder.back() != '/') folder += '/';
    return folder;
}

}  // namespace platform
