#include "host/run/RunOutput.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <random>
#include <string_view>
#include <vector>

#include "host/run/FolderLock.h"
#include "host/run/FolderSwap.h"

namespace host {
namespace {

namespace fs = std::filesystem;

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

// Removes the temporary files of the outputs `ours` names that runs killed while writing left
// behind; the folder is locked.
void removeStale(const fs::path& folder, const std::function<bool(const std::string&)>& ours) {
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(folder, error)) {
        auto output = temporaryOf(entry.path().filename().string());
        if (!output.empty() && ours(output)) ::unlink(entry.path().c_str());
    }
}

// Whether `output` is one of this class's outputs (or the probe of prepare()).
bool runOutput(const std::string& output) {
    return output == "probe" ||
           std::find(std::begin(RunOutput::kOutputs), std::end(RunOutput::kOutputs), output) !=
               std::end(RunOutput::kOutputs);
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

void removeTemporaries(const std::vector<Output>& outputs) {
    for (const auto& output : outputs) {
        if (!output.temporary.empty()) ::unlink(output.temporary.c_str());
    }
}

// Every new file complete before any old one goes; every file that cannot be written is named.
std::vector<std::string> writeTemporaries(const fs::path& folder, std::vector<Output>& outputs) {
    std::vector<std::string> faults;
    for (auto& output : outputs) {
        if (int fault = writeTemporary(folder, output.name, output.bytes, output.temporary)) {
            faults.push_back((folder / output.name).string() + ": cannot be written (" +
                             reason(fault) + ")");
        }
    }
    if (!faults.empty()) removeTemporaries(outputs);
    return faults;
}

// Whether `name` is one of the outputs or a temporary file of one.
bool outputEntry(const std::string& name) {
    return runOutput(name) || runOutput(temporaryOf(name));
}

// An output's name under which a folder stands: no file can be put in place there.
std::optional<std::string> blockedOutput(int folder) {
    for (const char* name : RunOutput::kOutputs) {
        struct stat status {};
        if (::fstatat(folder, name, &status, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(status.st_mode))
            return name;
    }
    return std::nullopt;
}

// Removes every output of an earlier run; the first that cannot be removed, with the reason.
std::optional<std::string> removeOld(const fs::path& folder) {
    std::optional<std::string> fault;
    for (const char* name : RunOutput::kOutputs) {
        if (::unlink((folder / name).c_str()) != 0 && errno != ENOENT && !fault) {
            fault = (folder / name).string() + ": cannot be removed (" + reason(errno) + ")";
        }
    }
    return fault;
}

// Where the folder cannot be swapped: the old set goes before the new one comes, so that a kill
// in between leaves part of one run's set, never parts of two.
std::vector<std::string> writeInPlace(const fs::path& folder, std::vector<Output>& outputs,
                                      const std::function<void()>& beforeStep) {
    if (auto faults = writeTemporaries(folder, outputs); !faults.empty()) return faults;
    if (beforeStep) beforeStep();
    if (auto fault = removeOld(folder)) {
        removeTemporaries(outputs);
        return {*fault};
    }
    for (auto& output : outputs) {
        if (beforeStep) beforeStep();
        if (::rename(output.temporary.c_str(), (folder / output.name).c_str()) != 0) {
            int fault = errno;
            removeTemporaries(outputs);
            removeOld(folder);
            return {(folder / output.name).string() + ": cannot be written (" + reason(fault) +
                    ")"};
        }
        output.temporary.clear();
    }
    return {};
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
    if (folder.empty()) return "\"\": an empty path names no folder";
    std::error_code error;
    if (fs::exists(fs::symlink_status(folder, error)) && !fs::is_directory(folder, error)) {
        return folder.string() + ": is not a folder";
    }
    fs::create_directories(folder, error);
    if (error) return folder.string() + ": cannot be created (" + error.message() + ")";
    fs::path probe;
    if (int fault = writeTemporary(folder, "probe", "", probe)) {
        return folder.string() + ": cannot be written (" + reason(fault) + ")";
    }
    ::unlink(probe.c_str());
    return std::nullopt;
}

std::vector<std::string> RunOutput::write(const fs::path& folder, const RunResult& result,
                                          const std::function<void()>& beforeStep) {
    if (auto fault = prepare(folder)) return {*fault};
    std::vector<Output> outputs;
    if (result.exitStatus == ExitStatus::success) {
        for (auto [name, image] :
             {std::pair{"photo.png", result.photo}, std::pair{"crop.png", result.croppedPhoto}}) {
            if (auto fault = pngOutput(folder, name, image, outputs)) return {*fault};
        }
    }
    outputs.push_back({"analytics.json", result.analytics.asJSON().value_or("{}") + "\n", {}});
    std::string lines;
    for (const auto& event : result.events) {
        lines += event.toJSON().dump(-1, ' ', false, Json::error_handler_t::replace) + "\n";
    }
    outputs.push_back({"events.jsonl", std::move(lines), {}});

    // One run at a time swaps its whole set in: another run's files never mix with this one's.
    FolderLock lock(folder);
    if (lock.file() < 0) {
        return {folder.string() + ": cannot be locked (" + reason(errno) + ")"};
    }
    FolderSwap::recover(folder, lock.file(), outputEntry);
    removeStale(folder, runOutput);
    if (auto blocked = blockedOutput(lock.file())) {
        // Half old, half new would mislead: leave none of the outputs.
        removeOld(folder);
        bool written = std::any_of(outputs.begin(), outputs.end(),
                                   [&](const Output& output) { return output.name == *blocked; });
        return {(folder / *blocked).string() +
                (written ? ": cannot be written (" : ": cannot be removed (") + reason(EISDIR) +
                ")"};
    }
    std::vector<FolderSwap::File> files;
    for (const auto& output : outputs) files.emplace_back(output.name, output.bytes);
    std::vector<std::string> faults;
    switch (FolderSwap::swap(folder, lock.file(), files, outputEntry, faults, beforeStep)) {
        case FolderSwap::Outcome::swapped:
            return {};
        case FolderSwap::Outcome::failed:
            return faults;
        case FolderSwap::Outcome::refused:
            break;
    }
    if (auto faults = writeInPlace(folder, outputs, beforeStep); !faults.empty()) return faults;
    // The renames on the disk before success is reported.
    if (::fsync(lock.file()) != 0) {
        return {folder.string() + ": cannot be synced (" + reason(errno) + ")"};
    }
    return {};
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

}  // namespace host
