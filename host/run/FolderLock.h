#pragma once

#include <filesystem>

namespace host {

// A folder, open and locked against other runs writing into it, for as long as this lives. The
// lock goes with the process, so a run that was killed holds none.
class FolderLock {
  public:
    explicit FolderLock(const std::filesystem::path& folder);
    ~FolderLock();
    FolderLock(const FolderLock&) = delete;
    FolderLock& operator=(const FolderLock&) = delete;

    // The open folder, or -1 with errno saying why it could not be opened or locked.
    int file() const { return file_; }

  private:
    int file_;
};

}  // namespace host
