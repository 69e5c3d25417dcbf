#include "platform/UIKit/PNGEncoder.h"

#include <png.h>

#include <csetjmp>
#include <cstring>
#include <memory>

namespace platform {

namespace {

// Where the encoder writes: a buffer made large enough beforehand, so that writing never
// allocates while libpng may jump out of it.
struct Output {
    std::uint8_t* data;
    std::size_t capacity;
    std::size_t size;
};

void writeBytes(png_structp png, png_bytep bytes, png_size_t length) {
    auto* out = static_cast<Output*>(png_get_io_ptr(png));
    if (length > out->capacity - out->size) png_error(png, "output buffer too small");
    std::memcpy(out->data + out->size, bytes, length);
    out->size += length;
}

void flushBytes(png_structp) {}

// Only plain data lives in this frame, so that libpng's error jump back to it skips nothing
// that needs destroying.
bool encodeInto(const CGImage& image, Output& out) {
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    if (!png) return false;
    png_infop info = png_create_info_struct(png);
    if (!info || setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return false;
    }
    png_set_write_fn(png, &out, writeBytes, flushBytes);
    png_set_IHDR(png, info, png_uint_32(image.width()), png_uint_32(image.height()), 8,
                 PNG_COLOR_TYPE_RGB_ALPHA, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    // Camera pictures: one filter and the fastest compression level keep encoding fast at a
    // fair size (measured against the other filters, levels and strategies).
    png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_UP);
    png_set_compression_level(png, 1);
    png_write_info(png, info);
    png_set_bgr(png);
    for (int y = 0; y < image.height(); ++y) {
        png_write_row(png, const_cast<png_bytep>(image.row(y)));
    }
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return true;
}

}  // namespace

std::optional<std::vector<std::uint8_t>> PNGEncoder::encode(const CGImage& image) {
    // Stored blocks of the raw rows plus headers bound what any setting can produce.
    png_image header;
    std::memset(&header, 0, sizeof header);
    header.width = png_uint_32(image.width());
    header.height = png_uint_32(image.height());
    header.format = PNG_FORMAT_RGBA;
    // Left uninitialised: only the pages the encoder writes are ever touched.
    const std::size_t capacity = PNG_IMAGE_PNG_SIZE_MAX(header);
    std::unique_ptr<std::uint8_t[]> buffer(new std::uint8_t[capacity]);
    Output out{buffer.get(), capacity, 0};
    if (!encodeInto(image, out)) return std::nullopt;
    return std::vector<std::uint8_t>(buffer.get(), buffer.get() + out.size);
}

}  // namespace platform
