/*
 * Validates a pixel buffer's geometry before wrapping its bytes, so that row(y) for any y below
 * height points inside them.
 */
#include "platform/CoreMedia/CVPixelBuffer.h"

#include <cstdint>

namespace platform {

std::shared_ptr<const CVPixelBuffer> CVPixelBuffer::make(int width, int height,
                                                         std::size_t bytesPerRow,
                                                         std::vector<std::uint8_t> bytes) {
    if (width <= 0 || height <= 0) return nullptr;
    std::size_t rowBytes = std::size_t(width) * 4;
    if (bytesPerRow < rowBytes) return nullptr;
    std::size_t rowsBefore = std::size_t(height - 1);
    // Refuses when bytesPerRow × (height − 1) + rowBytes would overflow size_t; with height 1 no
    // row comes before the last, so the check is skipped.
    if (rowsBefore > 0 && bytesPerRow > (SIZE_MAX - rowBytes) / rowsBefore) return nullptr;
    // The last row needs only its pixels, not its padding.
    std::size_t needed = bytesPerRow * rowsBefore + rowBytes;
    if (bytes.size() < needed) return nullptr;
    return std::make_shared<const CVPixelBuffer>(width, height, bytesPerRow, std::move(bytes));
}

}  // namespace platform
