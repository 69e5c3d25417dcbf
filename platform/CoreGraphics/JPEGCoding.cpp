#include "platform/CoreGraphics/JPEGCoding.h"

// clang-format off
#include <csetjmp>
#include <cstdio>
#include <jpeglib.h>
#include <jerror.h>
// clang-format on

#include <algorithm>
#include <cstdlib>
#include <optional>
#include <string>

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
    std::string fault;
    return CGImageCreateWithJPEGData(std::span(bytes), fault);
}

namespace {

// libjpeg's progress monitor is called at each scan it starts, among other moments: it stops a
// file of more scans than kJPEGMaxScans.
struct ScanCounter {
    jpeg_progress_mgr base;
    bool tooMany = false;
};

void onProgress(j_common_ptr info) {
    auto* counter = reinterpret_cast<ScanCounter*>(info->progress);
    if (reinterpret_cast<j_decompress_ptr>(info)->input_scan_number > kJPEGMaxScans) {
        counter->tooMany = true;
        onError(info);
    }
}

// What a decompression learns beside its pixels, kept on the heap (libjpeg leaves by longjmp).
struct Decoding {
    std::vector<std::uint8_t> pixels;
    ScanCounter scans{};
    std::optional<std::string> refused;
    bool ended = false;     // the data ended before the end marker
    bool cutShort = false;  // … and a scan's data was missing
};

// Where the data ends too soon libjpeg only warns and reads on in grey. Its warning that it
// ran out of a scan's data after the file ended means the picture is cut short: the reading
// stops. A file that lacks only its end marker is whole: the data ends, but no scan misses any.
void onWarning(j_common_ptr info, int level) {
    auto& decoding = *static_cast<Decoding*>(info->client_data);
    if (level >= 0) return;
    if (info->err->msg_code == JWRN_JPEG_EOF) decoding.ended = true;
    if (info->err->msg_code == JWRN_HIT_MARKER && decoding.ended) {
        decoding.cutShort = true;
        onError(info);
    }
}

// Why a picture of the frame header's size is not decoded, or nothing.
std::optional<std::string> refusalOf(const jpeg_decompress_struct& info,
                                     const PictureLimits& limits) {
    if (auto refusal = limits.photoRefusal(info.image_width, info.image_height)) return refusal;
    if (info.jpeg_color_space == JCS_CMYK || info.jpeg_color_space == JCS_YCCK) {
        return std::string(
            "is a CMYK JPEG, which is not read (only greyscale and colour JPEGs "
            "are)");
    }
    return std::nullopt;
}

}  // namespace

std::shared_ptr<const CGImage> CGImageCreateWithJPEGData(std::span<const std::uint8_t> bytes,
                                                         std::string& fault,
                                                         const PictureLimits& limits) {
    if (bytes.empty()) {
        fault = "is not a readable JPEG (empty)";
        return nullptr;
    }
    jpeg_decompress_struct info{};
    ErrorManager errors{};
    info.err = jpeg_std_error(&errors.base);
    errors.base.error_exit = onError;
    errors.base.output_message = onMessage;
    errors.base.emit_message = onWarning;
    // Locals that change after setjmp would be indeterminate after the jump: keep them on the heap.
    const auto state = std::make_unique<Decoding>();
    state->scans.base.progress_monitor = onProgress;
    if (setjmp(errors.jump)) {
        if (state->refused) {
            fault = *state->refused;
        } else if (state->cutShort) {
            fault = "is a damaged JPEG (its picture is cut short)";
        } else if (state->scans.tooMany) {
            fault = "has more than " + std::to_string(kJPEGMaxScans) +
                    " scans, far more than an encoder writes";
        } else {
            char message[JMSG_LENGTH_MAX] = {};
            errors.base.format_message(reinterpret_cast<j_common_ptr>(&info), message);
            fault = std::string("is not a readable JPEG (") + message + ")";
        }
        jpeg_destroy_decompress(&info);
        return nullptr;
    }
    jpeg_create_decompress(&info);
    info.progress = &state->scans.base;
    info.client_data = state.get();
    jpeg_mem_src(&info, bytes.data(), static_cast<unsigned long>(bytes.size()));
    jpeg_read_header(&info, TRUE);
    if ((state->refused = refusalOf(info, limits))) onError(reinterpret_cast<j_common_ptr>(&info));
    info.out_color_space = JCS_EXT_BGRA;
    jpeg_start_decompress(&info);
    const std::size_t rowBytes = std::size_t(info.output_width) * 4;
    state->pixels.resize(rowBytes * info.output_height);
    while (info.output_scanline < info.output_height) {
        JSAMPROW row = state->pixels.data() + rowBytes * info.output_scanline;
        jpeg_read_scanlines(&info, &row, 1);
    }
    jpeg_finish_decompress(&info);
    const int width = int(info.output_width), height = int(info.output_height);
    jpeg_destroy_decompress(&info);
    return CGImage::make(width, height, std::move(state->pixels));
}

}  // namespace platform
