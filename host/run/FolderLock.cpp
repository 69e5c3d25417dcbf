#include "host/run/FolderLock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>

namespace host {

FolderLock::FolderLock(const std::filesystem::path& folder)
    : file_(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)) {
    if (file_ < 0) return;
    while (::flock(file_, LOCK_EX) != 0) {
        if (errno != EINTR) {
            int error = errno;
            ::close(file_);
            file_ = -1;
            errno = error;
            return;
        }
    }
}

FolderLock::~FolderLock() {
    if (file_ >= 0) ::close(file_);
}

}  // namespace host
