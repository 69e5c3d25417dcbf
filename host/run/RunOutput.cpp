#include "host/run/RunOutput.h"

#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <random>
#include <string_view>
#include <vector>

#include "host/run/FolderLock.h"

namespace host {
namespace {

namespace fs = std::filesystem;

// The one file whose presence says a set is whole: removed first, renamed in last.
constexpr std::string_view kMarker = "analytics.json";
// The temporary file that shows a folder takes files.
constexpr std::string_view kProbe = "probe";
// The entries a refusal names; the rest are counted.
constexpr std::size_t kNamed = 5;

std::string reason(int error) {
    return std::strerror(error);
}

// A file of the folder under a fresh name of its own, created exclusively: whatever lies in the
// folder under another name (a link, a file of someone else) is never opened.
int createFresh(const fs::path& folder, std::string_view name, fs::path& path) {
    static std::mt19937_64 random{std::random_device{}()};
    for (int attempt = 0; attempt < 100; ++attempt) {
        path = folder / ("." + std::string(name) + "." + std::to_string(random() % 1000000000));
        int file = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        if (file >= 0 || errno != EEXIST) return file;
    }
    return -1;
}

// Writes the bytes into a fresh temporary file of the folder; answers the system's error.
int writeTemporary(const fs::path& folder, std::string_view name, std::string_view bytes,
                   fs::path& path) {
    int file = createFresh(folder, name, path);
    if (file < 0) return errno;
    int error = 0;
    for (std::size_t written = 0; written < bytes.size() && !error;) {
        ssize_t count = ::write(file, bytes.data() + written, bytes.size() - written);
        if (count >= 0) {
            written += std::size_t(count);
        } else if (errno != EINTR) {
            error = errno;
        }
    }
    // On the disk before it is renamed into place: a crash then leaves the old file or the new.
    if (!error && ::fsync(file) != 0) error = errno;
    if (::close(file) != 0 && !error) error = errno;
    if (error) ::unlink(path.c_str());
    return error;
}

// The output whose temporary file `name` is (".events.jsonl.123": events.jsonl), from any run;
// empty when it is none.
std::string temporaryOf(const std::string& name) {
    auto dot = name.rfind('.');
    bool temporary = name.starts_with(".") && dot != std::string::npos && dot > 1 &&
                     dot + 1 < name.size() &&
                     name.find_first_not_of("0123456789", dot + 1) == std::string::npos;
    return temporary ? name.substr(1, dot - 1) : std::string();
}

bool isResult(std::string_view name) {
    return std::find(std::begin(RunOutput::kOutputs), std::end(RunOutput::kOutputs), name) !=
           std::end(RunOutput::kOutputs);
}

// Whether `name` is a temporary file of one of the results, or of a check that a folder takes
// files.
bool resultTemporary(const std::string& name) {
    auto output = temporaryOf(name);
    return !output.empty() && (isResult(output) || output == kProbe);
}

// The names in the folder; the system's error, or 0.
int listing(const fs::path& folder, std::vector<std::string>& names) {
    DIR* open = ::opendir(folder.c_str());
    if (!open) return errno;
    errno = 0;
    while (auto* entry = ::readdir(open)) {
        std::string name = entry->d_name;
        if (name != "." && name != "..") names.push_back(std::move(name));
    }
    int error = errno;
    ::closedir(open);
    return error;
}

// Removes the temporary files of the outputs `ours` names that runs killed while writing left
// behind; the folder is locked, so no living run's are among them.
void removeStale(const fs::path& folder, const std::function<bool(const std::string&)>& ours) {
    std::vector<std::string> names;
    listing(folder, names);
    for (const auto& name : names) {
        auto output = temporaryOf(name);
        if (!output.empty() && (output == kProbe || ours(output))) {
            ::unlink((folder / name).c_str());
        }
    }
}

bool isFolder(const fs::path& path) {
    struct stat status {};
    return ::lstat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode);
}

// One output: its name and its bytes, then where they wait to be renamed into place.
struct Output {
    std::string name;
    std::string bytes;
    fs::path temporary;
};

std::optional<std::string> pngOutput(const fs::path& folder, const char* name,
                                     const std::shared_ptr<platform::UIImage>& image,
                                     std::vector<Output>& outputs) {
    auto png = image ? RunOutput::uprightPNG(*image) : std::nullopt;
    if (!png) return (folder / name).string() + ": the host received no picture to write";
    outputs.push_back({name, std::string(png->begin(), png->end()), {}});
    return std::nullopt;
}

// The run's outputs, the marker last.
std::optional<std::string> outputsOf(const fs::path& folder, const RunResult& result,
                                     std::vector<Output>& outputs) {
    if (result.exitStatus == ExitStatus::success) {
        for (auto [name, image] :
             {std::pair{"photo.png", result.photo}, std::pair{"crop.png", result.croppedPhoto}}) {
            if (auto fault = pngOutput(folder, name, image, outputs)) return fault;
        }
    }
    std::string lines;
    for (const auto& event : result.events) {
        lines += event.toJSON().dump(-1, ' ', false, Json::error_handler_t::replace) + "\n";
    }
    outputs.push_back({"events.jsonl", std::move(lines), {}});
    outputs.push_back({std::string(kMarker), result.analytics.asJSON().value_or("{}") + "\n", {}});
    return std::nullopt;
}

void removeTemporaries(std::vector<Output>& outputs) {
    for (auto& output : outputs) {
        if (!output.temporary.empty()) ::unlink(output.temporary.c_str());
        output.temporary.clear();
    }
}

// Every new file complete before any old one goes; every file that cannot be written is named.
std::vector<std::string> writeTemporaries(const fs::path& folder, std::vector<Output>& outputs,
                                          const std::function<void()>& step) {
    std::vector<std::string> faults;
    for (auto& output : outputs) {
        step();
        if (int fault = writeTemporary(folder, output.name, output.bytes, output.temporary)) {
            output.temporary.clear();
            faults.push_back((folder / output.name).string() + ": cannot be written (" +
                             reason(fault) + ")");
        }
    }
    return faults;
}

// A folder standing under a result's name, where no file can be put or removed: named, as the
// output this run cannot write or the earlier one it cannot remove.
std::optional<std::string> blocked(const fs::path& folder, const std::vector<Output>& outputs) {
    for (const char* name : RunOutput::kOutputs) {
        if (!isFolder(folder / name)) continue;
        bool written = std::any_of(outputs.begin(), outputs.end(),
                                   [&](const Output& output) { return output.name == name; });
        return (folder / name).string() +
               (written ? ": cannot be written (" : ": cannot be removed (") + reason(EISDIR) + ")";
    }
    return std::nullopt;
}

// Removes the earlier set, the marker first: from then on the folder holds no whole set.
std::optional<std::string> removeEarlier(const fs::path& folder,
                                         const std::function<void()>& step) {
    std::vector<std::string> names = {std::string(kMarker)};
    for (const char* name : RunOutput::kOutputs) {
        if (name != kMarker) names.emplace_back(name);
    }
    for (const auto& name : names) {
        auto path = folder / name;
        if (::faccessat(AT_FDCWD, path.c_str(), F_OK, AT_SYMLINK_NOFOLLOW) != 0) continue;
        step();
        if (::unlink(path.c_str()) != 0 && errno != ENOENT) {
            return path.string() + ": cannot be removed (" + reason(errno) + ")";
        }
    }
    return std::nullopt;
}

// Renames the new set in, the marker last: the folder holds it whole once that is in place.
std::optional<std::string> renameIn(const fs::path& folder, std::vector<Output>& outputs,
                                    const std::function<void()>& step) {
    for (auto& output : outputs) {
        step();
        if (::rename(output.temporary.c_str(), (folder / output.name).c_str()) != 0) {
            return (folder / output.name).string() + ": cannot be written (" + reason(errno) + ")";
        }
        output.temporary.clear();
    }
    return std::nullopt;
}

// prepare(), and the folder's entries as it lists them then.
std::optional<std::string> prepared(const fs::path& folder, std::vector<std::string>& names) {
    if (folder.empty()) return "\"\": an empty path names no folder";
    std::error_code error;
    if (fs::exists(fs::symlink_status(folder, error)) && !fs::is_directory(folder, error)) {
        return folder.string() + ": is not a folder";
    }
    fs::create_directories(folder, error);
    if (error) return folder.string() + ": cannot be created (" + error.message() + ")";
    // A folder that takes files but gives no listing cannot be locked for the results either.
    if (int fault = listing(folder, names)) {
        return folder.string() + ": cannot be listed (" + reason(fault) + ")";
    }
    FolderLock lock(folder);
    if (lock.file() < 0) return folder.string() + ": cannot be locked (" + reason(errno) + ")";
    fs::path probe;
    if (int fault = writeTemporary(folder, kProbe, "", probe)) {
        return folder.string() + ": cannot be written (" + reason(fault) + ")";
    }
    ::unlink(probe.c_str());
    return std::nullopt;
}

}  // namespace

std::optional<std::vector<std::uint8_t>> RunOutput::uprightPNG(const platform::UIImage& image) {
    if (image.imageOrientation == platform::UIImage::Orientation::up && image.scale == 1) {
        return image.pngData();
    }
    auto upright = image.normalize();
    if (!upright) return std::nullopt;
    return upright->pngData();
}

std::optional<std::string> RunOutput::prepare(const fs::path& folder) {
    std::vector<std::string> names;
    return prepared(folder, names);
}

std::optional<std::string> RunOutput::prepareResults(const fs::path& folder,
                                                     const AlsoWritten& alsoWritten) {
    std::vector<std::string> names, others;
    if (auto fault = prepared(folder, names)) return fault;
    std::sort(names.begin(), names.end());
    for (const auto& name : names) {
        if (isResult(name) && isFolder(folder / name)) {
            return (folder / name).string() + ": cannot be written (" + reason(EISDIR) + ")";
        }
        if (isResult(name) || resultTemporary(name) || (alsoWritten && alsoWritten(name))) continue;
        others.push_back(name + (isFolder(folder / name) ? "/" : ""));
    }
    if (others.empty()) return std::nullopt;
    std::string list;
    for (std::size_t i = 0; i < std::min(others.size(), kNamed); ++i) {
        list += (i ? ", " : "") + others[i];
    }
    if (others.size() > kNamed) list += " and " + std::to_string(others.size() - kNamed) + " more";
    return folder.string() + ": holds entries that are not this run's outputs (" + list +
           "); give the results an empty folder or one holding an earlier run's results";
}

std::vector<std::string> RunOutput::write(const fs::path& folder, const RunResult& result,
                                          const std::function<void()>& beforeStep) {
    auto step = [&] {
        if (beforeStep) beforeStep();
    };
    if (auto fault = prepare(folder)) return {*fault};
    std::vector<Output> outputs;
    if (auto fault = outputsOf(folder, result, outputs)) return {*fault};

    // One run at a time: another run's files never mix with this one's.
    FolderLock lock(folder);
    if (lock.file() < 0) {
        return {folder.string() + ": cannot be locked (" + reason(errno) + ")"};
    }
    removeStale(folder, [](const std::string& output) { return isResult(output); });
    auto faults = writeTemporaries(folder, outputs, step);
    if (faults.empty()) {
        if (auto fault = blocked(folder, outputs)) faults.push_back(*fault);
    }
    if (faults.empty()) {
        auto fault = removeEarlier(folder, step);
        if (!fault) fault = renameIn(folder, outputs, step);
        // The renames on the disk before success is reported.
        if (!fault && ::fsync(lock.file()) != 0) {
            fault = folder.string() + ": cannot be synced (" + reason(errno) + ")";
        }
        if (fault) faults.push_back(*fault);
    }
    removeTemporaries(outputs);
    return faults;
}

std::optional<std::string> RunOutput::writeFile(const fs::path& folder, const std::string& name,
                                                std::string_view bytes) {
    auto path = folder / name;
    FolderLock lock(folder);
    if (lock.file() < 0) return folder.string() + ": cannot be locked (" + reason(errno) + ")";
    fs::path temporary;
    int fault = writeTemporary(folder, name, bytes, temporary);
    if (!fault && ::rename(temporary.c_str(), path.c_str()) != 0) {
        fault = errno;
        ::unlink(temporary.c_str());
    }
    if (!fault && ::fsync(lock.file()) != 0) fault = errno;
    if (fault) return path.string() + ": cannot be written (" + reason(fault) + ")";
    return std::nullopt;
}

void RunOutput::removeStaleTemporaries(const fs::path& folder,
                                       const std::function<bool(const std::string&)>& ours) {
    FolderLock lock(folder);
    if (lock.file() >= 0) removeStale(folder, ours);
}

std::optional<std::string> RunOutput::nameFault(const fs::path& path, bool folder) {
    bool tooLong = path.native().size() + (folder ? 1 + NAME_MAX : 0) >= PATH_MAX;
    for (const auto& part : path) tooLong = tooLong || part.native().size() > NAME_MAX;
    if (!tooLong) return std::nullopt;
    return path.string() + ": cannot be written (" + reason(ENAMETOOLONG) + ")";
}

}  // namespace host
