#pragma once

#include <algorithm>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace platform {

// What a decoder takes of a file's pictures, whatever the file claims: both are judged on the
// size the decoder itself has read, before it allocates or decodes the picture.
struct PictureLimits {
    // No picture of more pixels is decoded (0: the decoder's own bound alone).
    std::int64_t maxPixels = 0;
    // Why pictures of `width` × `height` are refused, or nothing.
    std::function<std::optional<std::string>(int width, int height)> refusal;

    // A photo decoder's own bound: 16 Mpx, 64 MiB as BGRA.
    static constexpr std::int64_t kMaxPhotoPixels = std::int64_t(16) << 20;

    // Why a photo decoder refuses the picture of `width` × `height` its header gives: the
    // refusal's reason, else "is too large (…)" beyond maxPixels or kMaxPhotoPixels; nothing
    // when it is decoded.
    std::optional<std::string> photoRefusal(std::uint32_t width, std::uint32_t height) const {
        if (refusal) {
            const auto side = [](std::uint32_t length) {
                return int(std::min<std::uint32_t>(length, INT32_MAX));
            };
            if (auto reason = refusal(side(width), side(height))) return reason;
        }
        const std::int64_t pixels = std::int64_t(width) * height;
        if (pixels > kMaxPhotoPixels || (maxPixels > 0 && pixels > maxPixels)) {
            return "is too large (" + std::to_string(width) + " x " + std::to_string(height) +
                   " pixels)";
        }
        return std::nullopt;
    }
};

}  // namespace platform
