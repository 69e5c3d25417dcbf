#include "platform/UIKit/PNGEncoder.h"

#include <png.h>

#include <cstring>

namespace platform {

std::optional<std::vector<std::uint8_t>> PNGEncoder::encode(const CGImage& image) {
    png_image header;
    std::memset(&header, 0, sizeof header);
    header.version = PNG_IMAGE_VERSION;
    header.width = png_uint_32(image.width());
    header.height = png_uint_32(image.height());
    header.format = PNG_FORMAT_BGRA;
    const auto stride = png_int_32(image.bytesPerRow());
    // Room for the worst case, so that one pass does the compression.
    std::vector<std::uint8_t> bytes(PNG_IMAGE_PNG_SIZE_MAX(header));
    png_alloc_size_t size = bytes.size();
    if (!png_image_write_to_memory(&header, bytes.data(), &size, 0, image.pixels().data(), stride,
                                   nullptr)) {
        return std::nullopt;
    }
    bytes.resize(size);
    return bytes;
}

}  // namespace platform
