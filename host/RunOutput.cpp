/*
 * Writes a run's results into a folder and returns the first failure as a message. write creates
 * the folder, removes pictures left by an earlier run, writes the two PNGs only when the run
 * succeeded, then writes analytics.json and events.jsonl. It stops at the first failure, so the
 * files after it are left unwritten.
 */
#include "host/RunOutput.h"

#include <fstream>
#include <system_error>

namespace host {
namespace {

std::optional<std::string> writeFile(const std::filesystem::path& path, const void* data,
                                     std::size_t size) {
    // The stream state after close reflects failures to open, write and close, so a single check
    // reports any of them.
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file.write(static_cast<const char*>(data), std::streamsize(size));
    file.close();
    if (!file) return path.string() + ": cannot be written";
    return std::nullopt;
}

std::optional<std::string> writeText(const std::filesystem::path& path, const std::string& text) {
    return writeFile(path, text.data(), text.size());
}

std::optional<std::string> writeImage(const std::filesystem::path& path,
                                      const std::shared_ptr<platform::UIImage>& image) {
    // A missing image and one that cannot be drawn upright produce the same message.
    auto png = image ? RunOutput::uprightPNG(*image) : std::nullopt;
    if (!png) return path.string() + ": the host received no picture to write";
    return writeFile(path, png->data(), png->size());
}

}  // namespace

std::optional<std::vector<std::uint8_t>> RunOutput::uprightPNG(const platform::UIImage& image) {
    // An image that is already upright at scale 1 is encoded directly. Any other image is redrawn
    // by normalize first, and a failed redraw gives nothing.
    if (image.imageOrientation == platform::UIImage::Orientation::up && image.scale == 1) {
        return image.pngData();
    }
    auto upright = image.normalize();
    if (!upright) return std::nullopt;
    return upright->pngData();
}

std::optional<std::string> RunOutput::write(const std::filesystem::path& folder,
                                            const RunResult& result) {
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    if (error) return folder.string() + ": cannot be created (" + error.message() + ")";
    // With an error_code, removing a file that does not exist is not an error, so only a real
    // removal failure stops the write. The removal keeps an earlier run's pictures from passing as
    // this run's.
    for (const char* name : {"photo.png", "crop.png"}) {
        std::filesystem::remove(folder / name, error);
        if (error)
            return (folder / name).string() + ": cannot be removed (" + error.message() + ")";
    }
    if (result.exitStatus == ExitStatus::success) {
        if (auto fault = writeImage(folder / "photo.png", result.photo)) return fault;
        if (auto fault = writeImage(folder / "crop.png", result.croppedPhoto)) return fault;
    }
    if (auto fault =
            writeText(folder / "analytics.json", result.analytics.asJSON().value_or("{}") + "\n")) {
        return fault;
    }
    std::string lines;
    for (const auto& event : result.events) {
        // The replace handler substitutes invalid UTF-8 instead of throwing. Each event becomes
        // one JSON object per line, in result.events order.
        lines += event.toJSON().dump(-1, ' ', false, Json::error_handler_t::replace) + "\n";
    }
    return writeText(folder / "events.jsonl", lines);
}

}  // namespace host
