#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>

#include "platform/CoreGraphics/CGImage.h"
#include "platform/CoreGraphics/PictureLimits.h"

namespace platform {

// Reads PNG files into BGRA bitmaps (any PNG colour type and bit depth, interlaced or not; alpha
// kept, straight). The size libpng reads from the header is held to the limits before anything
// is allocated or inflated; a file of far more bytes than its picture needs is refused, the
// compressed data is read only until the picture's rows are complete, and the ancillary chunks
// (text, colour profiles …) other than transparency are skipped unread.
class PNGDecoder {
  public:
    // Images larger than this are refused rather than allocated.
    static constexpr std::int64_t kMaxPixels = PictureLimits::kMaxPhotoPixels;
    // A file may hold at most this many times its picture's raw bytes (deflate never makes data
    // more than a little larger), and kMetadataBytes more for its other chunks.
    static constexpr std::int64_t kMaxCompressedRatio = 2;
    static constexpr std::int64_t kMetadataBytes = std::int64_t(1) << 20;

    // The bitmap, or nothing with the reason in `fault` ("is …").
    static std::shared_ptr<const CGImage> decode(std::span<const std::uint8_t> data,
                                                 std::string& fault,
                                                 const PictureLimits& limits = {});
};

}  // namespace platform
