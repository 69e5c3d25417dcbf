#pragma once

#include <optional>
#include <string_view>

namespace host {

// What the start of a PNG or JPEG file says about its picture, read without decoding it, so that
// a picture too large to decode is refused for the cost of its header.
class PhotoHeader {
  public:
    struct Size {
        long width = 0;
        long height = 0;
    };

    // Whether the bytes start as a PNG or a JPEG file does.
    static bool isPhoto(std::string_view bytes);
    // The picture's size from its header (PNG's IHDR, JPEG's frame header); nothing when the
    // bytes hold none, or one of size 0.
    static std::optional<Size> size(std::string_view bytes);

    static constexpr std::string_view kPngSignature{"\x89PNG\r\n\x1a\n", 8};
};

}  // namespace host
