// libFuzzer target for the photo decoders (PNG, JPEG), which read photos a user names: any bytes
// give a bitmap within the limits, or a reason; the limits are asked about the size the decoder
// read, before it allocates.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include "platform/CoreGraphics/JPEGCoding.h"
#include "platform/UIKit/PNGDecoder.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    platform::PictureLimits limits;
    limits.maxPixels = std::int64_t(1) << 20;
    limits.refusal = [](int width, int height) -> std::optional<std::string> {
        if (width > 0 && height > 0) return std::nullopt;
        __builtin_trap();  // a size of 0 reached the limits
    };
    const std::span<const std::uint8_t> bytes(data, size);
    for (bool png : {true, false}) {
        std::string fault;
        const auto image = png ? platform::PNGDecoder::decode(bytes, fault, limits)
                               : platform::CGImageCreateWithJPEGData(bytes, fault, limits);
        if (!image && fault.empty()) __builtin_trap();
        if (image && std::int64_t(image->width()) * image->height() > limits.maxPixels) {
            __builtin_trap();
        }
    }
    return 0;
}
