#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace lumora::testing {

// Small photo files made at test time, written with libjpeg, libpng and zlib the way a hostile or
// careless encoder would write them.
struct HostilePhotos {
    using Bytes = std::vector<std::uint8_t>;

    // A grey 16 × 16 progressive JPEG whose last scan comes `repeats` more times.
    static Bytes progressiveJPEG(int repeats);
    // A 16 × 16 JPEG in CMYK.
    static Bytes cmykJPEG();
    // A JPEG whose frame header (for `width` × `height`) hides behind a stuffed byte where a
    // marker should be, which libjpeg skips; a walk that takes it for a marker finds a frame
    // header of 640 × 480 inside an APP1 segment instead.
    static Bytes hiddenFrameJPEG(int width, int height);
    // A 16 × 16 grey JPEG whose frame header says `width` × `height`.
    static Bytes jpegClaiming(int width, int height);

    // A `width` × `height` PNG of 8-bit `colourType` (libpng's PNG_COLOR_TYPE_…), interlaced or
    // not, whose pixel (x, y) has every sample (x * 16 + y) & 0xff (the palette's entry i the
    // grey i, and an alpha sample 255 - that).
    static Bytes png(int width, int height, int colourType, bool interlaced);
    // A grey 100 × 100 PNG whose compressed pixel data goes on after its rows with `tailMiB` MiB
    // of zeros more, compressed 1000 to 1.
    static Bytes pngWithTail(int tailMiB);
    // A grey 64 × 64 PNG with `chunks` compressed text chunks of `type` ("zTXt" or "iTXt")
    // before its pixels, each of which inflates to 8 MiB of zeros.
    static Bytes pngWithText(const char* type, int chunks);
};

}  // namespace lumora::testing
