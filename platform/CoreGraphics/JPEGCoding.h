#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/CoreGraphics/CGImage.h"
#include "platform/CoreMedia/CVPixelBuffer.h"

namespace platform {

// JPEG bytes of a BGRA pixel buffer at `quality` (1 to 100; alpha is dropped).
std::vector<std::uint8_t> JPEGRepresentation(const CVPixelBuffer& pixels, int quality = 90);

// The picture of JPEG `bytes` as a BGRA bitmap (opaque); absent when they are not a readable JPEG.
std::shared_ptr<const CGImage> CGImageCreateWithJPEGData(const std::vector<std::uint8_t>& bytes);

}  // namespace platform
