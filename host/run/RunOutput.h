#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "host/run/ScenarioRunner.h"

namespace host {

// Writes a run's results into a folder: photo.png (the photo drawn upright) and crop.png (the
// crop as the host received it) on success only, analytics.json and events.jsonl. The folder
// holds one run's set (and the run's screen video and screenshots where the user puts them
// there), and a folder holding anything else is refused before the capture, so that no file of
// the user's is ever moved, hidden or deleted. Each file is written under a fresh temporary name
// and synced; then, under the folder's lock, the earlier set is removed, analytics.json first,
// and the new one renamed in, analytics.json last: a folder holding analytics.json holds one
// whole set, and a kill at any step leaves part of one run's set, never parts of two.
class RunOutput {
  public:
    // Whether an entry of the results folder is something the run writes there besides its
    // results (its screen video, the video's temporary files, its screenshots folder).
    using AlsoWritten = std::function<bool(const std::string&)>;

    // Creates the folder when missing and checks that it can be listed and takes files, so that a
    // run is not lost to a folder that cannot take its outputs. An error message naming the folder
    // and the system's reason, or nothing.
    static std::optional<std::string> prepare(const std::filesystem::path& folder);
    // prepare(), then refuses a folder holding an entry that is neither one of the results (or a
    // temporary file of one) nor accepted by `alsoWritten`, naming those entries, and one where a
    // folder stands under a result's name.
    static std::optional<std::string> prepareResults(const std::filesystem::path& folder,
                                                     const AlsoWritten& alsoWritten);

    // A message for each file that could not be written, naming it and why; none on success, when
    // the files and the folder are on the disk. A file that cannot be written leaves the earlier
    // set as it was. The folder is locked meanwhile, so that runs writing into one folder take
    // turns; the temporary files that a killed run left are removed then (a living run's exist
    // only while it holds the lock). `beforeStep` runs before each step that changes the folder
    // (tests act there).
    static std::vector<std::string> write(const std::filesystem::path& folder,
                                          const RunResult& result,
                                          const std::function<void()>& beforeStep = {});

    // Writes one file into the folder as the outputs are written: under a fresh temporary name,
    // then renamed into place while the folder is locked. An error message naming the file and
    // the system's reason, or nothing.
    static std::optional<std::string> writeFile(const std::filesystem::path& folder,
                                                const std::string& name, std::string_view bytes);
    // Removes the temporary files that runs killed while writing left in the folder, of the
    // files whose names `ours` accepts; the folder is locked meanwhile.
    static void removeStaleTemporaries(const std::filesystem::path& folder,
                                       const std::function<bool(const std::string&)>& ours);

    // Why a file (or, with `folder`, a folder and any file the run writes into it) cannot be
    // made under `path`: a name longer than NAME_MAX, or a path longer than PATH_MAX allows, with
    // room for a name of NAME_MAX bytes inside a folder. An error naming the path, or nothing.
    static std::optional<std::string> nameFault(const std::filesystem::path& path, bool folder);

    // The image's pixels upright, as PNG; absent without a bitmap.
    static std::optional<std::vector<std::uint8_t>> uprightPNG(const platform::UIImage& image);

    // Every name this class writes.
    static constexpr const char* kOutputs[] = {"photo.png", "crop.png", "analytics.json",
                                               "events.jsonl"};
};

}  // namespace host
