#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace platform {

// A file a user named, opened for reading as a local regular file only: a FIFO is opened without
// waiting for a writer and refused, like a device or a folder, since they may never end or
// answer. Reads are bounded by the caller, so that no file costs more memory than it allows.
class RegularFile {
  public:
    explicit RegularFile(const std::string& path);
    ~RegularFile();
    RegularFile(const RegularFile&) = delete;
    RegularFile& operator=(const RegularFile&) = delete;

    // Why the file cannot be read (the system's reason, "a folder, not a file" or "not a
    // regular file"); empty when it is open.
    const std::string& fault() const { return fault_; }

    // Its first bytes, up to `limit` + 1 of them (more than `limit` tells a file longer than
    // that, or one that grew); false, with fault() set, when reading fails.
    bool read(std::size_t limit, std::string& bytes);

    enum class Whole { read, tooLarge, unreadable };
    // The whole file, when it holds at most `limit` bytes both as measured when opened and as
    // read (it may have grown since); `unreadable` with fault() set when it cannot be read.
    Whole readWhole(std::size_t limit, std::string& bytes);

    // Up to `count` bytes from `offset` into `into` without moving any shared position (callers
    // on several threads or readers each keep their own): how many, 0 at the end, or -1 with
    // errno set. Thread-safe.
    long readAt(std::uintmax_t offset, void* into, std::size_t count) const;
    // The file's size now (it may have grown or shrunk since it was opened), or -1 with errno
    // set.
    long long sizeNow() const;

  private:
    int descriptor_ = -1;
    std::uintmax_t size_ = 0;  // when it was opened
    std::string fault_;
};

}  // namespace platform
