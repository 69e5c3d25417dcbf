#include "platform/UIKit/PNGDecoder.h"

#include <png.h>

#include <algorithm>
#include <optional>
#include <vector>

namespace platform {

namespace {

// What libpng's callbacks build, on the heap: libpng leaves by longjmp.
struct Reading {
    Reading(const PictureLimits& limits, std::size_t fileBytes)
        : limits(limits), fileBytes(fileBytes) {}
    const PictureLimits& limits;
    const std::size_t fileBytes;
    std::string fault;
    png_uint_32 width = 0, height = 0;
    int lastPass = 0;
    std::vector<std::uint8_t> bgra;
    bool complete = false;
};

Reading& readingOf(png_structp png) {
    return *static_cast<Reading*>(png_get_progressive_ptr(png));
}

[[noreturn]] void onError(png_structp png, png_const_charp message) {
    auto& reading = *static_cast<Reading*>(png_get_error_ptr(png));
    if (reading.fault.empty()) reading.fault = std::string("is a damaged PNG (") + message + ")";
    png_longjmp(png, 1);
}
void onWarning(png_structp, png_const_charp) {}  // not printed

std::string sizeText(png_uint_32 width, png_uint_32 height) {
    return std::to_string(width) + " x " + std::to_string(height) + " pixels";
}

// Why the picture of the header just read is not decoded; empty when it is.
std::string refusalOf(png_structp png, png_infop info, const Reading& reading) {
    const png_uint_32 width = reading.width, height = reading.height;
    if (auto refusal = reading.limits.photoRefusal(width, height)) return *refusal;
    // Each row's bytes as stored, a filter byte and Adam7's passes' own filter bytes.
    const std::int64_t raw = (std::int64_t(png_get_rowbytes(png, info)) + 8) * height;
    if (std::int64_t(reading.fileBytes) >
        PNGDecoder::kMaxCompressedRatio * raw + PNGDecoder::kMetadataBytes) {
        return "holds far more data than its picture of " + sizeText(width, height) + " needs";
    }
    return {};
}

// The header is read: the picture is judged by its size, then laid out as BGRA. libpng leaves
// by longjmp, which skips destructors: nothing here may need one.
void onHeader(png_structp png, png_infop info) {
    auto& reading = readingOf(png);
    int depth = 0, colours = 0, interlace = 0;
    png_get_IHDR(png, info, &reading.width, &reading.height, &depth, &colours, &interlace, nullptr,
                 nullptr);
    reading.fault = refusalOf(png, info, reading);
    if (!reading.fault.empty()) png_longjmp(png, 1);
    png_set_expand(png);  // palette and low bit depths to 8 bits, transparency to alpha
    png_set_scale_16(png);
    png_set_gray_to_rgb(png);
    png_set_bgr(png);
    png_set_filler(png, 0xff, PNG_FILLER_AFTER);  // opaque where the file has no alpha
    reading.lastPass = png_set_interlace_handling(png) - 1;
    png_read_update_info(png, info);
    if (png_get_rowbytes(png, info) != std::size_t(reading.width) * 4) {
        onError(png, "unexpected layout");
    }
    reading.bgra.resize(std::size_t(reading.width) * reading.height * 4);
}

// Each pass calls it for every row, the last one's included, whether the pass has the row
// (`row` is given) or not.
void onRow(png_structp png, png_bytep row, png_uint_32 number, int pass) {
    auto& reading = readingOf(png);
    if (number >= reading.height) return;
    if (row)
        png_progressive_combine_row(png, &reading.bgra[std::size_t(number) * reading.width * 4],
                                    row);
    if (pass == reading.lastPass && number + 1 == reading.height) reading.complete = true;
}

void onEnd(png_structp, png_infop) {}

}  // namespace

std::shared_ptr<const CGImage> PNGDecoder::decode(std::span<const std::uint8_t> data,
                                                  std::string& fault, const PictureLimits& limits) {
    if (data.size() < 8 || png_sig_cmp(data.data(), 0, 8) != 0) {
        fault = "is not a readable PNG (no PNG signature)";
        return nullptr;
    }
    const auto reading = std::make_unique<Reading>(limits, data.size());
    png_structp png =
        png_create_read_struct(PNG_LIBPNG_VER_STRING, reading.get(), onError, onWarning);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    if (!info) {
        png_destroy_read_struct(&png, nullptr, nullptr);
        fault = "cannot be read (out of memory)";
        return nullptr;
    }
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, &info, nullptr);
        fault = reading->fault;
        return nullptr;
    }
    // Every ancillary chunk but transparency is skipped unread: text and colour profiles are not
    // used, and inflating them would cost what the file's compression ratio makes it.
    png_set_keep_unknown_chunks(png, PNG_HANDLE_CHUNK_NEVER, nullptr, -1);
    png_set_chunk_malloc_max(png, 8 << 20);
    png_set_progressive_read_fn(png, reading.get(), onHeader, onRow, onEnd);
    // Fed a block at a time, until the rows are complete: compressed data beyond them is never
    // inflated.
    constexpr std::size_t kBlock = 64 << 10;
    for (std::size_t at = 0; at < data.size() && !reading->complete; at += kBlock) {
        const std::size_t count = std::min(kBlock, data.size() - at);
        png_process_data(png, info, const_cast<png_bytep>(data.data() + at), count);
    }
    png_destroy_read_struct(&png, &info, nullptr);
    if (!reading->complete) {
        fault = "is a damaged PNG (its picture is cut short)";
        return nullptr;
    }
    return CGImage::make(int(reading->width), int(reading->height), std::move(reading->bgra));
}

}  // namespace platform
