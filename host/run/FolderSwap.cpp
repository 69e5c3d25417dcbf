#include "host/run/FolderSwap.h"

#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <stdio.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <random>

namespace host {
namespace {

namespace fs = std::filesystem;

constexpr std::size_t kSuffix = 6;  // random characters of a fresh folder's name

// Closes a descriptor when it goes.
struct Descriptor {
    int file = -1;
    Descriptor() = default;
    explicit Descriptor(int f) : file(f) {}
    Descriptor(Descriptor&& other) noexcept : file(std::exchange(other.file, -1)) {}
    Descriptor& operator=(Descriptor&&) = delete;
    ~Descriptor() {
        if (file >= 0) ::close(file);
    }
};

bool sameFile(const struct stat& a, const struct stat& b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// The fresh folders of swaps of `name` start with this.
std::string stagingPrefix(const std::string& name) {
    return "." + name + ".swap-";
}

bool isStaging(const std::string& entry, const std::string& prefix) {
    return entry.size() == prefix.size() + kSuffix && entry.starts_with(prefix);
}

// The names in an open folder, read through a description of their own.
std::vector<std::string> entries(int folder) {
    std::vector<std::string> names;
    int own = ::openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    DIR* listing = own >= 0 ? ::fdopendir(own) : nullptr;
    if (!listing) {
        if (own >= 0) ::close(own);
        return names;
    }
    while (auto* entry = ::readdir(listing)) {
        std::string name = entry->d_name;
        if (name != "." && name != "..") names.push_back(std::move(name));
    }
    ::closedir(listing);
    return names;
}

// The folder's parent, open, and the folder's name in it; checked to hold the folder open as
// `folderFile`. No parent (-1) when it cannot be had.
Descriptor openParent(const fs::path& folder, int folderFile, std::string& name) {
    std::error_code error;
    auto real = fs::canonical(folder, error);
    name = real.filename().string();
    if (error || name.empty() || real == real.parent_path()) return Descriptor();
    Descriptor parent(::open(real.parent_path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    struct stat named {
    }, held{};
    if (parent.file < 0 || ::fstatat(parent.file, name.c_str(), &named, AT_SYMLINK_NOFOLLOW) != 0 ||
        ::fstat(folderFile, &held) != 0 || !sameFile(named, held)) {
        return Descriptor();
    }
    return parent;
}

// Writes the bytes into a new file of the folder, on the disk; the system's error, or 0.
int writeNew(int folder, const std::string& name, const std::string& bytes) {
    Descriptor file(
        ::openat(folder, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666));
    if (file.file < 0) return errno;
    for (std::size_t written = 0; written < bytes.size();) {
        ssize_t count = ::write(file.file, bytes.data() + written, bytes.size() - written);
        if (count < 0 && errno != EINTR) return errno;
        if (count > 0) written += std::size_t(count);
    }
    if (::fsync(file.file) != 0) return errno;
    int result = ::close(file.file);
    file.file = -1;
    return result == 0 ? 0 : errno;
}

// Empties the fresh folder `staging` of `parent`: entries of the set go, others are carried into
// `into` (an entry of that name there stays, and so does this one); the folder goes once empty.
void settle(int from, int into, int parent, const std::string& staging,
            const FolderSwap::Ours& ours) {
    for (const auto& name : entries(from)) {
        if (ours(name)) {
            ::unlinkat(from, name.c_str(), 0);
        } else {
            ::renameat2(from, name.c_str(), into, name.c_str(), RENAME_NOREPLACE);
        }
    }
    ::unlinkat(parent, staging.c_str(), AT_REMOVEDIR);
}

// Makes the fresh folder beside the folder: its name, or empty when the parent refuses it.
std::string makeStaging(int parent, const std::string& name) {
    static std::mt19937_64 random{std::random_device{}()};
    static constexpr char kLetters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    auto prefix = stagingPrefix(name);
    if (prefix.size() + kSuffix > NAME_MAX) return {};
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string staging = prefix;
        for (std::size_t i = 0; i < kSuffix; ++i) staging += kLetters[random() % 36];
        if (::mkdirat(parent, staging.c_str(), 0700) == 0) return staging;
        if (errno != EEXIST) return {};
    }
    return {};
}

// Whether the folder must stay the folder it is: not ours, or where this process works.
bool mustStay(const struct stat& folder) {
    struct stat working {};
    return folder.st_uid != ::geteuid() ||
           (::stat(".", &working) == 0 && sameFile(working, folder));
}

}  // namespace

FolderSwap::Outcome FolderSwap::swap(const fs::path& folder, int folderFile,
                                     const std::vector<File>& files, const Ours& ours,
                                     std::vector<std::string>& faults,
                                     const std::function<void()>& beforeStep) {
    auto step = [&] {
        if (beforeStep) beforeStep();
    };
    struct stat status {};
    std::string name;
    if (::fstat(folderFile, &status) != 0 || mustStay(status)) return Outcome::refused;
    Descriptor parent = openParent(folder, folderFile, name);
    if (parent.file < 0) return Outcome::refused;
    step();
    auto staging = makeStaging(parent.file, name);
    if (staging.empty()) return Outcome::refused;
    Descriptor fresh(
        ::openat(parent.file, staging.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    // Locked as the folder is: once swapped in, runs that open the folder wait for this one. Its
    // group and mode are the folder's: a folder shared with a group stays shared.
    if (fresh.file < 0 || ::flock(fresh.file, LOCK_EX) != 0 ||
        ::fchown(fresh.file, uid_t(-1), status.st_gid) != 0 ||
        ::fchmod(fresh.file, status.st_mode & 07777) != 0) {
        if (fresh.file >= 0) ::unlinkat(parent.file, staging.c_str(), AT_REMOVEDIR);
        return Outcome::refused;
    }
    auto undo = [&] { settle(fresh.file, folderFile, parent.file, staging, ours); };
    for (const auto& [file, bytes] : files) {
        step();
        if (int error = writeNew(fresh.file, file, bytes)) {
            faults.push_back((folder / file).string() + ": cannot be written (" +
                             std::strerror(error) + ")");
        }
    }
    if (!faults.empty()) {
        undo();
        return Outcome::failed;
    }
    for (const auto& entry : entries(folderFile)) {
        if (ours(entry)) continue;
        step();
        // A mount point stays where it is, and so does the folder.
        if (::renameat(folderFile, entry.c_str(), fresh.file, entry.c_str()) != 0) {
            undo();
            return Outcome::refused;
        }
    }
    step();
    if (::fsync(fresh.file) != 0 || ::renameat2(parent.file, name.c_str(), parent.file,
                                                staging.c_str(), RENAME_EXCHANGE) != 0) {
        undo();
        return Outcome::refused;
    }
    ::fsync(parent.file);
    step();
    // The old folder now: the old set goes, whatever came into it meanwhile is carried over.
    settle(folderFile, fresh.file, parent.file, staging, ours);
    return Outcome::swapped;
}

void FolderSwap::recover(const fs::path& folder, int folderFile, const Ours& ours) {
    std::string name;
    Descriptor parent = openParent(folder, folderFile, name);
    if (parent.file < 0) return;
    auto prefix = stagingPrefix(name);
    for (const auto& entry : entries(parent.file)) {
        if (!isStaging(entry, prefix)) continue;
        Descriptor staging(
            ::openat(parent.file, entry.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        // A swap that is still going on holds its lock.
        if (staging.file >= 0 && ::flock(staging.file, LOCK_EX | LOCK_NB) == 0) {
            settle(staging.file, folderFile, parent.file, entry, ours);
        }
    }
}

}  // namespace host
