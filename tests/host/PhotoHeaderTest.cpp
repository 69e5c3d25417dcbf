#include <gtest/gtest.h>

#include <string>

#include "host/commands/PhotoHeader.h"

using host::PhotoHeader;

namespace {

std::string jpeg(const std::string& segments) {
    return std::string("\xff\xd8", 2) + segments;
}

// A frame header (marker `kind`) for `width` × `height`: length 17, precision 8, three parts.
std::string frameHeader(char kind, int width, int height) {
    return std::string{'\xff',
                       kind,
                       0,
                       17,
                       8,
                       char(height >> 8),
                       char(height & 0xff),
                       char(width >> 8),
                       char(width & 0xff),
                       3} +
           std::string(9, '\x11');
}

}  // namespace

// The size comes from the first frame header, past other segments, fill bytes and markers
// without a length; a header cut short, a scan before any frame header or a size of 0 gives none.
TEST(PhotoHeader, ReadsTheSizeFromTheHeaderAlone) {
    const std::string png = std::string(PhotoHeader::kPngSignature) +
                            std::string("\0\0\0\x0dIHDR\0\0\x4e\x20\0\0\x01\x00", 16) +
                            std::string("\x08\x06\0\0\0", 5);
    const std::string comment = std::string("\xff\xfe\0\x05hey", 7);
    const struct {
        std::string bytes;
        long width, height;  // 0: no size
    } cases[] = {
        {png, 20000, 256},
        {png.substr(0, 23), 0, 0},
        {jpeg(comment + frameHeader('\xc0', 640, 480)), 640, 480},
        {jpeg(comment + "\xff\xff" + frameHeader('\xc2', 60000, 60000)), 60000, 60000},
        {jpeg(std::string("\xff\xc4\0\x02", 4) + frameHeader('\xc1', 16, 16)), 16, 16},
        {jpeg(comment + frameHeader('\xc0', 640, 0)), 0, 0},
        {jpeg(std::string("\xff\xda\0\x02", 4) + frameHeader('\xc0', 640, 480)), 0, 0},
        {jpeg(comment + frameHeader('\xc0', 640, 480).substr(0, 8)), 0, 0},
        {jpeg(std::string("\xff\xe1\xff\xff", 4)), 0, 0},
        {"GIF89a", 0, 0},
    };
    for (const auto& c : cases) {
        const auto size = PhotoHeader::size(c.bytes);
        EXPECT_EQ(size ? size->width : 0, c.width) << testing::PrintToString(c.bytes);
        EXPECT_EQ(size ? size->height : 0, c.height) << testing::PrintToString(c.bytes);
    }
}
