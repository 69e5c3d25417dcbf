#include "platform/UIKit/PNGDecoder.h"

#include <png.h>

#include <cstring>
#include <vector>

namespace platform {

std::shared_ptr<const CGImage> PNGDecoder::decode(std::span<const std::uint8_t> data,
                                                  std::string& fault) {
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&image, data.data(), data.size())) {
        fault = std::string("is not a readable PNG (") + image.message + ")";
        return nullptr;
    }
    std::int64_t pixels = std::int64_t(image.width) * image.height;
    if (image.width == 0 || image.height == 0 || pixels > kMaxPixels) {
        png_image_free(&image);
        fault = "is too large (" + std::to_string(image.width) + " x " +
                std::to_string(image.height) + " pixels)";
        return nullptr;
    }
    image.format = PNG_FORMAT_BGRA;
    std::vector<std::uint8_t> bgra(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, bgra.data(), 0, nullptr)) {
        fault = std::string("is a damaged PNG (") + image.message + ")";
        png_image_free(&image);
        return nullptr;
    }
    return CGImage::make(int(image.width), int(image.height), std::move(bgra));
}

}  // namespace platform
