#include "host/commands/PhotoHeader.h"

namespace host {

namespace {

unsigned byteAt(std::string_view bytes, std::size_t at) {
    return static_cast<unsigned char>(bytes[at]);
}

// The big-endian number of `count` bytes at `at`; the caller checks that they are there.
long bigEndian(std::string_view bytes, std::size_t at, int count) {
    long value = 0;
    for (int i = 0; i < count; ++i) value = value * 256 + long(byteAt(bytes, at + std::size_t(i)));
    return value;
}

bool isJpeg(std::string_view bytes) {
    return bytes.size() >= 3 && byteAt(bytes, 0) == 0xff && byteAt(bytes, 1) == 0xd8 &&
           byteAt(bytes, 2) == 0xff;
}

std::optional<PhotoHeader::Size> sized(long width, long height) {
    if (width <= 0 || height <= 0) return std::nullopt;
    return PhotoHeader::Size{width, height};
}

// The IHDR chunk comes first: its length, its name, then width and height.
std::optional<PhotoHeader::Size> pngSize(std::string_view bytes) {
    if (bytes.size() < 24 || bytes.substr(12, 4) != "IHDR") return std::nullopt;
    return sized(bigEndian(bytes, 16, 4), bigEndian(bytes, 20, 4));
}

// A start-of-frame marker: C0 to CF but for C4 (Huffman tables), C8 (reserved), CC (arithmetic
// conditioning).
bool isFrameHeader(unsigned marker) {
    return marker >= 0xc0 && marker <= 0xcf && marker != 0xc4 && marker != 0xc8 && marker != 0xcc;
}

// The segments up to the first frame header, whose length is followed by the precision, the
// height and the width; the scan's start or the image's end before it has no size.
std::optional<PhotoHeader::Size> jpegSize(std::string_view bytes) {
    std::size_t at = 2;
    while (at + 1 < bytes.size()) {
        if (byteAt(bytes, at) != 0xff) return std::nullopt;
        const unsigned marker = byteAt(bytes, at + 1);
        if (marker == 0xff) {  // fill byte
            ++at;
            continue;
        }
        at += 2;
        if (marker == 0x01 || (marker >= 0xd0 && marker <= 0xd8)) continue;  // no length
        if (marker == 0xd9 || marker == 0xda || at + 2 > bytes.size()) return std::nullopt;
        const auto length = std::size_t(bigEndian(bytes, at, 2));
        if (length < 2) return std::nullopt;
        if (isFrameHeader(marker)) {
            if (length < 7 || at + 7 > bytes.size()) return std::nullopt;
            return sized(bigEndian(bytes, at + 5, 2), bigEndian(bytes, at + 3, 2));
        }
        at += length;
    }
    return std::nullopt;
}

}  // namespace

bool PhotoHeader::isPhoto(std::string_view bytes) {
    return bytes.starts_with(kPngSignature) || isJpeg(bytes);
}

std::optional<PhotoHeader::Size> PhotoHeader::size(std::string_view bytes) {
    if (bytes.starts_with(kPngSignature)) return pngSize(bytes);
    if (isJpeg(bytes)) return jpegSize(bytes);
    return std::nullopt;
}

}  // namespace host
