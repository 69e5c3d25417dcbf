#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "platform/CoreGraphics/CGImage.h"
#include "platform/CoreGraphics/PictureLimits.h"
#include "platform/CoreMedia/CVPixelBuffer.h"

namespace platform {

// JPEG bytes of a BGRA pixel buffer at `quality` (1 to 100; alpha is dropped).
std::vector<std::uint8_t> JPEGRepresentation(const CVPixelBuffer& pixels, int quality = 90);

// The picture of JPEG `bytes` as a BGRA bitmap (opaque); absent when they are not a readable JPEG.
std::shared_ptr<const CGImage> CGImageCreateWithJPEGData(const std::vector<std::uint8_t>& bytes);

// The same, or nothing with the reason in `fault` ("is …"). Greyscale and colour (YCbCr, RGB)
// JPEGs are read, baseline or progressive; the size libjpeg reads from the frame header is held
// to `limits` and to PictureLimits::kMaxPhotoPixels before anything is allocated, and a file of
// more than kJPEGMaxScans scans (each a pass over the whole picture) is refused as it is read.
std::shared_ptr<const CGImage> CGImageCreateWithJPEGData(std::span<const std::uint8_t> bytes,
                                                         std::string& fault,
                                                         const PictureLimits& limits = {});

// Far more scans than an encoder writes: a progressive one about ten, one that tunes its script
// a few dozen.
constexpr int kJPEGMaxScans = 100;

}  // namespace platform
