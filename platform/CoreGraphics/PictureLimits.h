#pragma once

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
};

}  // namespace platform
