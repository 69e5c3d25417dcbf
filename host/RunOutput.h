#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "host/ScenarioRunner.h"

namespace host {

// Writes a run's results into a folder: photo.png (the photo drawn upright) and crop.png (the
// crop as the host received it) on success only, analytics.json and events.jsonl. Pictures of an
// earlier run in that folder are removed first.
class RunOutput {
  public:
    // An error message naming the file that could not be written, or nothing.
    static std::optional<std::string> write(const std::filesystem::path& folder,
                                            const RunResult& result);

    // The image's pixels upright, as PNG; absent without a bitmap.
    static std::optional<std::vector<std::uint8_t>> uprightPNG(const platform::UIImage& image);
};

}  // namespace host
