/*
 * Builds hostile photo files in memory. JPEGs come from libjpeg writing to a memory buffer and are
 * then patched or extended by finding their markers with find. PNGs are either written row by row
 * through libpng into a vector, or put together chunk by chunk, with appendChunk adding each
 * chunk's length, type and CRC and zlib supplying the compressed data. Each defect is made by
 * editing or repeating bytes of library output, or by building the zlib stream by hand.
 */
#include "HostilePhotos.h"

// clang-format off
#include <cstdio>
#include <jpeglib.h>
// clang-format on
#include <png.h>
#include <zlib.h>

#include <algorithm>
#include <cstdlib>
#include <stdexcept>

namespace lumora::testing {

namespace {

using Bytes = HostilePhotos::Bytes;

// A 16 × 16 JPEG of `components` samples a pixel in `space`, each sample 128.
Bytes jpeg(J_COLOR_SPACE space, int components, bool progressive) {
    jpeg_compress_struct info{};
    jpeg_error_mgr errors{};
    info.err = jpeg_std_error(&errors);
    jpeg_create_compress(&info);
    unsigned char* data = nullptr;
    unsigned long size = 0;
    // jpeg_mem_dest allocates and grows the output buffer itself and sets data and size. The bytes
    // are copied out after destroy, and the buffer is released with free.
    jpeg_mem_dest(&info, &data, &size);
    info.image_width = 16;
    info.image_height = 16;
    info.input_components = components;
    info.in_color_space = space;
    jpeg_set_defaults(&info);
    if (progressive) jpeg_simple_progression(&info);
    jpeg_start_compress(&info, TRUE);
    // One row of 16 pixels, every sample 128, is written for each of the 16 scanlines.
    std::vector<JSAMPLE> row(std::size_t(16 * components), 128);
    while (info.next_scanline < info.image_height) {
        JSAMPROW rows[] = {row.data()};
        jpeg_write_scanlines(&info, rows, 1);
    }
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    Bytes bytes(data, data + size);
    std::free(data);
    return bytes;
}

// Where the segment with `marker` starts (its FF), searching back from the end when `last`.
std::size_t find(const Bytes& bytes, std::uint8_t marker, bool last = false) {
    for (std::size_t i = 0; i + 1 < bytes.size(); ++i) {
        // With last, i counts back from the last possible pair (at = size - 2 down to 0), so the
        // first match is the file's last such marker.
        std::size_t at = last ? bytes.size() - 2 - i : i;
        if (bytes[at] == 0xff && bytes[at + 1] == marker) return at;
    }
    throw std::logic_error("no such marker");
}

void setFrameSize(Bytes& bytes, int width, int height) {
    // A frame header is FF C0, a two-byte length, a precision byte, then height and width, each
    // big-endian. So a width of 640 becomes 0x02 0x80 at offsets 7 and 8.
    const std::size_t at = find(bytes, 0xc0);
    bytes[at + 5] = std::uint8_t(height >> 8), bytes[at + 6] = std::uint8_t(height);
    bytes[at + 7] = std::uint8_t(width >> 8), bytes[at + 8] = std::uint8_t(width);
}

void appendTo(png_structp png, png_bytep data, png_size_t size) {
    // This is libpng's write callback: the io pointer is the vector given to png_set_write_fn, and
    // each write is appended to it.
    auto* bytes = static_cast<Bytes*>(png_get_io_ptr(png));
    bytes->insert(bytes->end(), data, data + size);
}

void appendBigEndian(Bytes& bytes, std::uint32_t value) {
    for (int shift = 24; shift >= 0; shift -= 8) bytes.push_back(std::uint8_t(value >> shift));
}

void appendChunk(Bytes& png, const char* name, const Bytes& data) {
    // A chunk is a big-endian data length, the four-letter type, the data, then a CRC-32 over type
    // and data together, which is why they are joined first.
    appendBigEndian(png, std::uint32_t(data.size()));
    Bytes named(name, name + 4);
    named.insert(named.end(), data.begin(), data.end());
    png.insert(png.end(), named.begin(), named.end());
    appendBigEndian(png, std::uint32_t(crc32(0, named.data(), uInt(named.size()))));
}

// `input` deflated into `out` up to a full flush (a point a stream may be cut and joined at).
// A PNG's signature and the header of an 8-bit grey `side` × `side` picture.
Bytes greyPNGStart(int side) {
    Bytes png{0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    Bytes header;
    appendBigEndian(header, std::uint32_t(side));
    appendBigEndian(header, std::uint32_t(side));
    // Bit depth 8, colour type 0 (grey), then compression, filter and interlace methods, all 0.
    header.insert(header.end(), {8, 0, 0, 0, 0});
    appendChunk(png, "IHDR", header);
    return png;
}

void deflateInto(z_stream& stream, const Bytes& input, Bytes& out, int flush) {
    stream.next_in = const_cast<Bytef*>(input.data());
    stream.avail_in = uInt(input.size());
    Bytes block(input.size() + (64 << 10));
    // The output block is the input's size plus 64 KiB. deflate is called again whenever it fills
    // the block completely, since a full block may leave output pending.
    do {
        stream.next_out = block.data();
        stream.avail_out = uInt(block.size());
        deflate(&stream, flush);
        out.insert(out.end(), block.data(), stream.next_out);
    } while (stream.avail_out == 0);
}

}  // namespace

Bytes HostilePhotos::progressiveJPEG(int repeats) {
    Bytes bytes = jpeg(JCS_GRAYSCALE, 1, true);
    // scan is the start of the last SOS marker and end the start of the closing EOI. So last is
    // the final scan header with its data, and each copy goes in just before EOI.
    const std::size_t scan = find(bytes, 0xda, true), end = bytes.size() - 2;
    const Bytes last(bytes.begin() + long(scan), bytes.begin() + long(end));
    for (int i = 0; i < repeats; ++i) bytes.insert(bytes.end() - 2, last.begin(), last.end());
    return bytes;
}

Bytes HostilePhotos::cmykJPEG() {
    return jpeg(JCS_CMYK, 4, false);
}

Bytes HostilePhotos::jpegClaiming(int width, int height) {
    Bytes bytes = jpeg(JCS_GRAYSCALE, 1, false);
    setFrameSize(bytes, width, height);
    return bytes;
}

Bytes HostilePhotos::hiddenFrameJPEG(int width, int height) {
    const Bytes real = jpegClaiming(width, height);
    // The walk reads FF 00 as a marker of length 6 and lands on the APP1's contents.
    Bytes bytes{0xff, 0xd8, 0xff, 0x00, 0x00, 0x06, 0xff, 0xe1, 0x00, 2 + 19};
    // The 19 bytes form a frame header: length 17, precision 8, height 480, width 640, three
    // components. The APP1 length 2 + 19 counts its own length field. Stepping 6 from offset 4
    // reaches offset 10, the FF C0.
    const Bytes shown{0xff, 0xc0, 0x00, 17, 8,    0x01, 0xe0, 0x02, 0x80, 3,
                      1,    0x11, 0,    2,  0x11, 0,    3,    0x11, 0};
    bytes.insert(bytes.end(), shown.begin(), shown.end());
    // The real file's own SOI is skipped, so there is one SOI. Once libjpeg is past the APP1, it
    // meets the real segments in order.
    bytes.insert(bytes.end(), real.begin() + 2, real.end());
    return bytes;
}

Bytes HostilePhotos::png(int width, int height, int colourType, bool interlaced) {
    Bytes bytes;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    png_set_write_fn(png, &bytes, appendTo, nullptr);
    png_set_IHDR(png, info, png_uint_32(width), png_uint_32(height), 8, colourType,
                 interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    // A palette image needs a PLTE. Entry i is grey i, so an index shows the same level as the
    // grey cases.
    if (colourType == PNG_COLOR_TYPE_PALETTE) {
        std::vector<png_color> palette(256);
        for (int i = 0; i < 256; ++i)
            palette[std::size_t(i)] = {png_byte(i), png_byte(i), png_byte(i)};
        png_set_PLTE(png, info, palette.data(), 256);
    }
    png_write_info(png, info);
    // With Adam7, libpng reports 7 passes and wants every full row in each pass, picking out the
    // pixels that pass needs. Without interlacing, it reports 1.
    const int passes = png_set_interlace_handling(png);
    const int samples = png_get_channels(png, info);
    const bool alpha = (colourType & PNG_COLOR_MASK_ALPHA) != 0;
    std::vector<png_byte> row(std::size_t(width * samples));
    for (int pass = 0; pass < passes; ++pass) {
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width; ++x) {
                for (int s = 0; s < samples; ++s) {
                    // Every sample of a pixel gets the same level: x = 3, y = 5 gives 53, and x =
                    // 16, y = 0 wraps to 0. The alpha sample, the last one, gets 255 minus that.
                    const int level = (x * 16 + y) & 0xff;
                    row[std::size_t(x * samples + s)] =
                        png_byte(alpha && s == samples - 1 ? 255 - level : level);
                }
            }
            png_write_row(png, row.data());
        }
    }
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return bytes;
}

Bytes HostilePhotos::pngWithTail(int tailMiB) {
    constexpr int kSide = 100;
    Bytes png = greyPNGStart(kSide);

    // One level-9 stream produces the rows, the repeated MiB and the end, each cut at a flush so
    // the pieces can be copied and joined.
    z_stream stream{};
    deflateInit(&stream, 9);
    // 100 rows, each a filter byte and 100 samples: 10100 bytes.
    const Bytes rows(std::size_t(kSide) * (kSide + 1), 0);  // filter 0, black
    Bytes data;
    deflateInto(stream, rows, data, Z_FULL_FLUSH);
    // zlib's own trailer covers only what it deflated once, so the check value of the full
    // decompressed data is kept by hand. The rows come first, then each MiB is folded in with
    // adler32_combine.
    uLong adler = adler32(adler32(0, nullptr, 0), rows.data(), uInt(rows.size()));
    // A full flush starts afresh: a MiB of zeros compressed once serves for every MiB.
    const Bytes zeros(std::size_t(1) << 20, 0);
    Bytes mebibyte;
    deflateInto(stream, zeros, mebibyte, Z_FULL_FLUSH);
    const uLong zerosAdler = adler32(adler32(0, nullptr, 0), zeros.data(), uInt(zeros.size()));
    for (int i = 0; i < tailMiB; ++i) {
        data.insert(data.end(), mebibyte.begin(), mebibyte.end());
        adler = adler32_combine(adler, zerosAdler, z_off_t(zeros.size()));
    }
    // The end: the last, empty block (no adler32 of its own: the stream's goes after it).
    Bytes end;
    deflateInto(stream, {}, end, Z_FINISH);
    deflateEnd(&stream);
    // This drops zlib's four-byte trailer, which covers the data deflated once whatever tailMiB
    // is. The combined value goes in its place.
    end.resize(end.size() - 4);
    data.insert(data.end(), end.begin(), end.end());
    appendBigEndian(data, std::uint32_t(adler));
    appendChunk(png, "IDAT", data);
    appendChunk(png, "IEND", {});
    return png;
}

Bytes HostilePhotos::pngWithText(const char* type, int chunks) {
    constexpr int kSide = 64;
    Bytes png = greyPNGStart(kSide);
    // The keyword and, for iTXt, the compression flag and method, an empty language and
    // translated keyword; then the compressed text.
    Bytes text{'C', 'o', 'm', 'm', 'e', 'n', 't', 0};
    const Bytes method = std::string(type) == "iTXt" ? Bytes{1, 0, 0, 0} : Bytes{0};
    text.insert(text.end(), method.begin(), method.end());
    const Bytes zeros(std::size_t(8) << 20, 0);
    // compressBound gives enough room. compress2 sets size to the bytes it wrote, and only those
    // are copied.
    uLongf size = compressBound(uLong(zeros.size()));
    Bytes compressed(size);
    compress2(compressed.data(), &size, zeros.data(), uLong(zeros.size()), 9);
    text.insert(text.end(), compressed.begin(), compressed.begin() + long(size));
    // The same chunk is appended chunks times, so the text inflates to chunks × 8 MiB while the
    // file holds only the small compressed copies.
    for (int i = 0; i < chunks; ++i) appendChunk(png, type, text);
    const Bytes rows(std::size_t(kSide) * (kSide + 1), 0);  // filter 0, black
    size = compressBound(uLong(rows.size()));
    Bytes data(size);
    compress2(data.data(), &size, rows.data(), uLong(rows.size()), 9);
    data.resize(size);
    appendChunk(png, "IDAT", data);
    appendChunk(png, "IEND", {});
    return png;
}

}  // namespace lumora::testing
