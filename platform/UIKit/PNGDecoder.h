#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>

#include "platform/CoreGraphics/CGImage.h"

namespace platform {

// Reads PNG files into BGRA bitmaps (any PNG colour type; alpha kept, straight).
class PNGDecoder {
  public:
    // Images larger than this are refused rather than allocated.
    static constexpr std::int64_t kMaxPixels = 16 * 1024 * 1024;

    // The bitmap, or nothing with the reason in `fault`.
    static std::shared_ptr<const CGImage> decode(std::span<const std::uint8_t> data,
                                                 std::string& fault);
};

}  // namespace platform
