#include "platform/CoreGraphics/JPEGCoding.h"

// clang-format off
#include <csetjmp>
#include <cstdio>
#include <jpeglib.h>
// clang-format on

#include <algorithm>
#include <cstdlib>

namespace platform {

namespace {

// libjpeg reports fatal errors through error_exit, which must not return: jump back to the caller.
struct ErrorManager {
    jpeg_error_mgr base;
    std::jmp_buf jump;
};

void onError(j_common_ptr info) {
    std::longjmp(reinterpret_cast<ErrorManager*>(info->err)->jump, 1);
}
void onMessage(j_common_ptr) {}  // warnings are not printed

}  // namespace

std::vector<std::uint8_t> JPEGRepresentation(const CVPixelBuffer& pixels, int quality) {
    jpeg_compress_struct info{};
    ErrorManager errors{};
    info.err = jpeg_std_error(&errors.base);
    errors.base.error_exit = onError;
    errors.base.output_message = onMessage;
    // Locals that change after setjmp would be indeterminate after the jump: keep them on the heap.
    struct Destination {
        unsigned char* data = nullptr;
        unsigned long size = 0;
        ~Destination() { std::free(data); }
    };
    const auto destination = std::make_unique<Destination>();
    if (setjmp(errors.jump)) {
        jpeg_destroy_compress(&info);
        return {};
    }
    jpeg_create_compress(&info);
    jpeg_mem_dest(&info, &destination->data, &destination->size);
    info.image_width = JDIMENSION(pixels.width());
    info.image_height = JDIMENSION(pixels.height());
    info.input_components = 4;
    info.in_color_space = JCS_EXT_BGRA;
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, std::clamp(quality, 1, 100), TRUE);
    jpeg_start_compress(&info, TRUE);
    while (info.next_scanline < info.image_height) {
        // libjpeg does not write through the row pointer.
        JSAMPROW row = const_cast<JSAMPROW>(pixels.row(int(info.next_scanline)));
        jpeg_write_scanlines(&info, &row, 1);
    }
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    return {destination->data, destination->data + destination->size};
}

std::shared_ptr<const CGImage> CGImageCreateWithJPEGData(const std::vector<std::uint8_t>& bytes) {
    if (bytes.empty()) return nullptr;
    jpeg_decompress_struct info{};
    ErrorManager errors{};
    info.err = jpeg_std_error(&errors.base);
    errors.base.error_exit = onError;
    errors.base.output_message = onMessage;
    // Locals that change after setjmp would be indeterminate after the jump: keep them on the heap.
    const auto pixels = std::make_unique<std::vector<std::uint8_t>>();
    if (setjmp(errors.jump)) {
        jpeg_destroy_decompress(&info);
        return nullptr;
    }
    jpeg_create_decompress(&info);
    jpeg_mem_src(&info, bytes.data(), static_cast<unsigned long>(bytes.size()));
    jpeg_read_header(&info, TRUE);
    info.out_color_space = JCS_EXT_BGRA;
    jpeg_start_decompress(&info);
    const std::size_t rowBytes = std::size_t(info.output_width) * 4;
    pixels->resize(rowBytes * info.output_height);
    while (info.output_scanline < info.output_height) {
        JSAMPROW row = pixels->data() + rowBytes * info.output_scanline;
        jpeg_read_scanlines(&info, &row, 1);
    }
    jpeg_finish_decompress(&info);
    const int width = int(info.output_width), height = int(info.output_height);
    jpeg_destroy_decompress(&info);
    return CGImage::make(width, height, std::move(*pixels));
}

}  // namespace platform
