#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "host/run/ScenarioRunner.h"

namespace host {

// Writes a run's results into a folder: photo.png (the photo drawn upright) and crop.png (the
// crop as the host received it) on success only, analytics.json and events.jsonl. The new set is
// written whole into a fresh folder beside the old and swapped in by one exchange (see
// FolderSwap), so that a link planted under an output's name is replaced, never followed, and
// the folder never mixes the results of two runs, even when the run is killed: outputs of an
// earlier run that this one does not write are gone with the old set, and when a file cannot be
// written the old set stays. Where the folder cannot be swapped, each file is written under a
// temporary name in the folder and renamed into place once every one is complete, the old set
// removed just before: a kill then may leave part of one run's set, never parts of two.
class RunOutput {
  public:
    // Creates the folder when missing and checks that files can be written into it, so that a
    // run is not lost to an output folder that cannot take its results. An error message naming
    // the folder and the system's reason, or nothing.
    static std::optional<std::string> prepare(const std::filesystem::path& folder);

    // A message for each file that could not be written, naming it and why; none on success. The
    // folder is locked while the set is swapped in, so that runs writing into one folder at once
    // never mix their outputs; temporary files that a killed run left are removed then, and entries
    // a killed run carried aside put back; the files and the folder are synced to the disk before
    // success. `beforeStep` runs before each step that changes the folder (tests act there).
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

    // The image's pixels upright, as PNG; absent without a bitmap.
    static std::optional<std::vector<std::uint8_t>> uprightPNG(const platform::UIImage& image);

    // Every name this class writes.
    static constexpr const char* kOutputs[] = {"photo.png", "crop.png", "analytics.json",
                                               "events.jsonl"};
};

}  // namespace host
