/*
 * Opens a named path for reading and keeps it only when fstat reports a regular file; otherwise it
 * records a reason and closes the descriptor at once. All reads go through readAt, which uses
 * pread at explicit offsets, so no file position is shared. read gathers up to limit + 1 bytes in
 * 64 KiB blocks. readWhole checks the size taken at open before reading, then the bytes actually
 * read, since the file may grow in between.
 */
#include "platform/Foundation/RegularFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace platform {

RegularFile::RegularFile(const std::string& path) {
    // Without waiting for a writer: a FIFO is refused below, not waited for.
    descriptor_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    struct stat status {};
    // fstat runs only when open succeeded, and errno comes from whichever call failed.
    if (descriptor_ < 0 || ::fstat(descriptor_, &status) != 0) {
        fault_ = std::strerror(errno);
    } else if (S_ISDIR(status.st_mode)) {
        fault_ = "a folder, not a file";
    } else if (!S_ISREG(status.st_mode)) {
        fault_ = "not a regular file";
    }
    // Any fault leaves the descriptor at -1, which every later read checks.
    if (!fault_.empty()) {
        if (descriptor_ >= 0) ::close(descriptor_);
        descriptor_ = -1;
        return;
    }
    size_ = std::uintmax_t(status.st_size);
}

RegularFile::~RegularFile() {
    if (descriptor_ >= 0) ::close(descriptor_);
}

bool RegularFile::read(std::size_t limit, std::string& bytes) {
    bytes.clear();
    if (descriptor_ < 0) return false;
    char block[1 << 16];
    // Reading one byte past the limit shows the file is longer: with limit 10 and a 20-byte file,
    // wanted is 11, one read fills 11 bytes, and the loop stops since 11 > 10.
    while (bytes.size() <= limit) {
        const std::size_t wanted = std::min(sizeof block, limit + 1 - bytes.size());
        const long count = readAt(bytes.size(), block, wanted);
        if (count < 0) {
            fault_ = std::strerror(errno);
            return false;
        }
        if (count == 0) break;
        bytes.append(block, std::size_t(count));
    }
    return true;
}

long RegularFile::readAt(std::uintmax_t offset, void* into, std::size_t count) const {
    if (descriptor_ < 0) {
        errno = EBADF;
        return -1;
    }
    for (;;) {
        const ssize_t read = ::pread(descriptor_, into, count, off_t(offset));
        // Interrupted reads are retried; any other failure returns -1 with pread's errno.
        if (read >= 0 || errno != EINTR) return long(read);
    }
}

long long RegularFile::sizeNow() const {
    struct stat status {};
    if (descriptor_ < 0 || ::fstat(descriptor_, &status) != 0) {
        if (descriptor_ < 0) errno = EBADF;
        return -1;
    }
    return static_cast<long long>(status.st_size);
}

RegularFile::Whole RegularFile::readWhole(std::size_t limit, std::string& bytes) {
    bytes.clear();
    if (descriptor_ < 0) return Whole::unreadable;
    // A file already too large when opened is refused without reading anything.
    if (size_ > limit) return Whole::tooLarge;
    if (!read(limit, bytes)) return Whole::unreadable;
    return bytes.size() > limit ? Whole::tooLarge : Whole::read;
}

}  // namespace platform
