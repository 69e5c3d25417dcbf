#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace host {

// Replaces a set of files of a folder all at once: the new set is written whole into a fresh
// folder beside it (".NAME.swap-XXXXXX"), the folder's other entries are carried over, and one
// exchange of the two names swaps it in; the old folder, holding the old set, is removed then.
// Killed at any moment, the folder holds the old set or the new one, never parts of both; the
// entries carried aside by a swap killed before its exchange are put back by recover(). The
// caller holds the folder's lock throughout.
class FolderSwap {
  public:
    // A file of the new set: its name and its bytes.
    using File = std::pair<std::string, std::string>;
    // Whether an entry belongs to the set (its files and their temporary files): it is never
    // carried over.
    using Ours = std::function<bool(const std::string&)>;

    enum class Outcome {
        swapped,  // the new set is in place
        refused,  // nothing changed: the folder cannot be swapped (see below); write it in place
        failed,   // nothing changed: `faults` name each file that could not be written and why
    };

    // Swaps `files` in for the set in `folder` (open as `folderFile`). Refused, with nothing
    // changed, where a swap is not possible or not wise: the folder's parent cannot take the fresh
    // folder or give it the folder's group, the file system has no exchange, the folder is this
    // process's working directory or a mount point, or belongs to another user. `beforeStep` runs
    // before each step that changes the file system (tests act there).
    static Outcome swap(const std::filesystem::path& folder, int folderFile,
                        const std::vector<File>& files, const Ours& ours,
                        std::vector<std::string>& faults,
                        const std::function<void()>& beforeStep = {});

    // Puts back into `folder` the entries that a killed swap left beside it, and removes what is
    // left of its fresh folder.
    static void recover(const std::filesystem::path& folder, int folderFile, const Ours& ours);
};

}  // namespace host
