#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace platform {

// An immutable 32-bit BGRA pixel buffer, shared between every frame and image that shows it, so
// passing it on never copies pixels. Its dimensions are checked when it is made.
class CVPixelBuffer {
  public:
    // A buffer of `width` × `height` BGRA pixels, rows `bytesPerRow` apart; absent when the size is
    // not positive, a row is shorter than 4 × width bytes or `bytes` is too short.
    static std::shared_ptr<const CVPixelBuffer> make(int width, int height, std::size_t bytesPerRow,
                                                     std::vector<std::uint8_t> bytes);

    int width() const { return width_; }
    int height() const { return height_; }
    std::size_t bytesPerRow() const { return bytesPerRow_; }
    const std::uint8_t* data() const { return bytes_.data(); }
    const std::uint8_t* row(int y) const { return bytes_.data() + bytesPerRow_ * y; }

    CVPixelBuffer(int width, int height, std::size_t bytesPerRow, std::vector<std::uint8_t> bytes)
        : width_(width), height_(height), bytesPerRow_(bytesPerRow), bytes_(std::move(bytes)) {}

  private:
    int width_;
    int height_;
    std::size_t bytesPerRow_;
    std::vector<std::uint8_t> bytes_;
};

}  // namespace platform

namespace platform {

// Pixel-buffer attribute naming the pixel format, and the one format the platform produces.
inline constexpr const char* kCVPixelBufferPixelFormatTypeKey = "PixelFormatType";
inline constexpr std::uint32_t kCVPixelFormatType_32BGRA = 0x42475241;  // 'BGRA'

}  // namespace platform
