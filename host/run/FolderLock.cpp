/*
 * Holds a folder's descriptor with an exclusive flock, taken at construction and waiting for other
 * holders. Closing it at destruction drops the lock.
 */
#include "host/run/FolderLock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>

namespace host {
namespace {

// The folder open and locked, or -1 with errno saying why.
int openLocked(const std::filesystem::path& folder) {
    int file = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (file < 0) return -1;
    // A signal that interrupts the wait only restarts it. Any other failure closes the descriptor,
    // and errno is saved across the close so the caller still sees the flock's error.
    while (::flock(file, LOCK_EX) != 0) {
        if (errno != EINTR) {
            int error = errno;
            ::close(file);
            errno = error;
            return -1;
        }
    }
    return file;
}

}  // namespace

FolderLock::FolderLock(const std::filesystem::path& folder) : file_(openLocked(folder)) {}

FolderLock::~FolderLock() {
    if (file_ >= 0) ::close(file_);
}

}  // namespace host
