#include <gtest/gtest.h>
#include <png.h>

#include <optional>
#include <string>

#include "platform/CoreGraphics/JPEGCoding.h"
#include "platform/UIKit/PNGDecoder.h"
#include "platform/UIKit/UIImage.h"
#include "support/HostilePhotos.h"
#include "support/InflateCounter.h"

using namespace platform;
using lumora::testing::HostilePhotos;

// Every colour type, interlaced or not, comes out as the BGRA of its samples, alpha straight.
TEST(PNGDecoder, ReadsEveryColourTypeInterlacedOrNot) {
    const struct {
        int colourType;
        bool grey, alpha;
    } types[] = {
        {PNG_COLOR_TYPE_GRAY, true, false},    {PNG_COLOR_TYPE_GRAY_ALPHA, true, true},
        {PNG_COLOR_TYPE_RGB, false, false},    {PNG_COLOR_TYPE_RGB_ALPHA, false, true},
        {PNG_COLOR_TYPE_PALETTE, true, false},
    };
    for (const auto& type : types) {
        for (bool interlaced : {false, true}) {
            for (auto [width, height] : {std::pair{13, 9}, {1, 1}, {2, 1}}) {
                SCOPED_TRACE(testing::Message() << "type " << type.colourType << " interlaced "
                                                << interlaced << " " << width << "x" << height);
                std::string fault;
                auto image = PNGDecoder::decode(
                    HostilePhotos::png(width, height, type.colourType, interlaced), fault);
                ASSERT_TRUE(image) << fault;
                ASSERT_EQ(image->width(), width);
                ASSERT_EQ(image->height(), height);
                for (int y = 0; y < height; ++y) {
                    for (int x = 0; x < width; ++x) {
                        const int level = (x * 16 + y) & 0xff;
                        const std::uint8_t* pixel = image->row(y) + 4 * x;
                        EXPECT_EQ(pixel[0], level) << x << "," << y;
                        EXPECT_EQ(pixel[1], level) << x << "," << y;
                        EXPECT_EQ(pixel[2], level) << x << "," << y;
                        EXPECT_EQ(pixel[3], type.alpha ? 255 - level : 255) << x << "," << y;
                    }
                }
            }
        }
    }
}

// Pixel data that inflates far beyond the picture: read up to the picture's last row when the
// file's size is within reason for its picture, refused from its header when it is not.
TEST(PNGDecoder, ReadsCompressedDataOnlyAsFarAsThePictureNeeds) {
    std::string fault;
    auto image = PNGDecoder::decode(HostilePhotos::pngWithTail(64), fault);
    ASSERT_TRUE(image) << fault;
    EXPECT_EQ(image->width(), 100);
    EXPECT_EQ(image->row(99)[0], 0);

    const auto bomb = HostilePhotos::pngWithTail(1100);  // 1 MiB of file, 1.1 GiB of zeros
    EXPECT_FALSE(PNGDecoder::decode(bomb, fault));
    EXPECT_NE(fault.find("far more data than its picture of 100 x 100 pixels needs"),
              std::string::npos)
        << fault;
}

// Text chunks are skipped unread, however much text they would inflate to: a file of them is
// read, or refused for its size, at the cost of its picture alone.
TEST(PNGDecoder, InflatesThePictureAlone) {
    for (const char* type : {"zTXt", "iTXt"}) {
        SCOPED_TRACE(type);
        const lumora::testing::InflateCounter inflated;
        std::string fault;
        auto image = PNGDecoder::decode(HostilePhotos::pngWithText(type, 20), fault);
        ASSERT_TRUE(image) << fault;
        EXPECT_EQ(image->width(), 64);
        EXPECT_LE(inflated.bytes(), 64u * 65);  // each row and its filter byte
    }
}

// A JPEG whose data ends before its last row is refused, not read on in grey; one that lacks only
// its end marker is whole.
TEST(JPEGDecoder, RefusesAPictureCutShort) {
    std::vector<std::uint8_t> samples(64 * 64 * 4);
    for (std::size_t i = 0; i < samples.size(); ++i) samples[i] = std::uint8_t(i * 7 % 251);
    const auto baseline = JPEGRepresentation(*CVPixelBuffer::make(64, 64, 64 * 4, samples), 90);
    // Where the scan's data starts: after its header (FF DA and its length).
    std::size_t scanData = 2;
    while (!(baseline[scanData] == 0xff && baseline[scanData + 1] == 0xda)) ++scanData;
    scanData += 2 + std::size_t(baseline[scanData + 2] << 8 | baseline[scanData + 3]);
    const struct {
        const char* name;
        std::size_t kept;
        bool read;
    } cases[] = {
        {"whole", baseline.size(), true},
        {"without its end marker", baseline.size() - 2, true},
        {"cut after its headers", scanData, false},
        {"cut in its data", baseline.size() / 2, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::span bytes(baseline.data(), c.kept);
        std::string fault;
        const auto image = CGImageCreateWithJPEGData(bytes, fault);
        EXPECT_EQ(image != nullptr, c.read) << fault;
        if (!c.read) {
            EXPECT_EQ(fault, "is a damaged JPEG (its picture is cut short)");
        }
    }
}

// The decoders judge the size they read themselves, whatever another walk through the file
// finds, and refuse a picture beyond the limits before it is allocated; a JPEG of more scans
// than an encoder writes is refused as its scans are read.
TEST(PhotoDecoders, RefuseWhatTheirOwnReadingFindsBeyondTheLimits) {
    std::optional<std::pair<int, int>> asked;
    PictureLimits limits;
    limits.refusal = [&](int width, int height) -> std::optional<std::string> {
        asked = {width, height};
        return width >= 5000 ? std::optional<std::string>("is too wide") : std::nullopt;
    };
    const struct {
        const char* name;
        HostilePhotos::Bytes bytes;
        std::optional<std::pair<int, int>> asked;
        const char* fault;  // nullptr: read
    } cases[] = {
        {"hidden frame header",
         HostilePhotos::hiddenFrameJPEG(5000, 100),
         {{5000, 100}},
         "is too wide"},
        {"large JPEG",
         HostilePhotos::jpegClaiming(4097, 4097),
         {{4097, 4097}},
         "is too large (4097 x 4097 pixels)"},
        // A greyscale progressive JPEG of libjpeg's has 6 scans.
        {"one scan too many",
         HostilePhotos::progressiveJPEG(kJPEGMaxScans - 5),
         {{16, 16}},
         "scans, far more than an encoder writes"},
        {"as many scans as may be",
         HostilePhotos::progressiveJPEG(kJPEGMaxScans - 6),
         {{16, 16}},
         nullptr},
        {"CMYK", HostilePhotos::cmykJPEG(), {{16, 16}}, "is a CMYK JPEG"},
        {"not a JPEG", {0xff, 0xd8, 0xff, 0x00}, std::nullopt, "is not a readable JPEG ("},
        {"PNG",
         HostilePhotos::png(5000, 1, PNG_COLOR_TYPE_GRAY, false),
         {{5000, 1}},
         "is too wide"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        asked.reset();
        std::string fault;
        const bool png = c.bytes.size() > 1 && c.bytes[1] == 'P';
        auto image = png ? PNGDecoder::decode(c.bytes, fault, limits)
                         : CGImageCreateWithJPEGData(c.bytes, fault, limits);
        EXPECT_EQ(asked, c.asked);
        EXPECT_EQ(image == nullptr, c.fault != nullptr) << fault;
        if (c.fault) {
            EXPECT_NE(fault.find(c.fault), std::string::npos) << fault;
        }
        // The host's own way in refuses them as well.
        if (c.fault && std::string(c.fault) != "is too wide") {
            EXPECT_FALSE(UIImage::fromData(c.bytes));
        }
    }
}
