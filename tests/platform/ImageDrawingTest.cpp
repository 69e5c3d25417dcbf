/*
 * Tests how images are turned upright, cropped, drawn into image contexts and written as PNG. The
 * helpers build bitmaps whose first byte in each pixel is a letter, so reading those bytes back as
 * text shows where every source pixel landed after a turn, mirror, crop or scale. Drawing always
 * follows the order begin a context, draw, take its image, end it. Several tests check afterwards
 * that no current context is left open.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "platform/CoreGraphics/CGImage.h"
#include "platform/UIKit/PNGDecoder.h"
#include "platform/UIKit/UIGraphics.h"
#include "platform/UIKit/UIImage.h"

using namespace platform;
using Grid = std::vector<std::string>;
using O = UIImage::Orientation;

namespace {

// A bitmap whose pixels are named by letters: one string a row, each letter a distinct opaque
// colour, so that any turn or mirror shows in the letters read back.
std::shared_ptr<const CGImage> bitmap(const Grid& rows) {
    // Each letter gives the bytes {letter, 255 − letter, 40, 255}, so 'a' (97) becomes {97, 158,
    // 40, 255}. The first byte alone tells letters apart, and the alpha byte is always opaque.
    std::vector<std::uint8_t> pixels;
    for (const auto& row : rows) {
        for (char letter : row) {
            auto value = std::uint8_t(letter);
            pixels.insert(pixels.end(), {value, std::uint8_t(255 - value), 40, 255});
        }
    }
    // The width is taken from the first row, so every row must be as long as the first and at
    // least one row must be given.
    return CGImage::make(int(rows[0].size()), int(rows.size()), std::move(pixels));
}

// Reverses `bitmap`: the first byte of each 4-byte pixel is read back as a character. For `solid`
// images this yields only their blue byte.
Grid letters(const CGImage& image) {
    Grid rows;
    for (int y = 0; y < image.height(); ++y) {
        std::string row;
        for (int x = 0; x < image.width(); ++x) row += char(image.row(y)[x * 4]);
        rows.push_back(row);
    }
    return rows;
}

// One pixel's bytes: blue, green, red, alpha.
std::vector<int> pixel(const CGImage& image, int x, int y) {
    // Assumes 4 bytes per pixel and does no bounds check, so x and y must lie inside the image.
    const std::uint8_t* p = image.row(y) + x * 4;
    return {p[0], p[1], p[2], p[3]};
}

// `bgra` must hold exactly 4 bytes, or the buffer will not match width × height × 4.
std::shared_ptr<const CGImage> solid(int width, int height, std::vector<std::uint8_t> bgra) {
    std::vector<std::uint8_t> pixels;
    for (int i = 0; i < width * height; ++i) pixels.insert(pixels.end(), bgra.begin(), bgra.end());
    return CGImage::make(width, height, std::move(pixels));
}

// Draws `image` into `rect` of a fresh context of `size` and returns the context's image.
std::shared_ptr<UIImage> drawn(const UIImage& image, CGSize size, CGRect rect, bool opaque = false,
                               double scale = 1) {
    UIGraphicsBeginImageContextWithOptions(size, opaque, scale);
    image.draw(rect);
    // The image must be taken before the context ends, because with no current context this call
    // gives nothing.
    auto result = UIGraphicsGetImageFromCurrentImageContext();
    UIGraphicsEndImageContext();
    return result;
}

}  // namespace

// The stored bitmap "abc/def" and how each orientation shows it.
TEST(UIImageNormalize, DrawsEveryOrientationUpright) {
    // The bitmap is 3 pixels wide and 2 tall. Each expected grid is what the eye should see once
    // the orientation is applied.
    const Grid stored{"abc", "def"};
    struct Case {
        O orientation;
        Grid upright;
    } cases[] = {
        {O::up, {"abc", "def"}},
        {O::down, {"fed", "cba"}},
        {O::left, {"cf", "be", "ad"}},
        {O::right, {"da", "eb", "fc"}},
        {O::upMirrored, {"cba", "fed"}},
        {O::downMirrored, {"def", "abc"}},
        {O::leftMirrored, {"ad", "be", "cf"}},
        {O::rightMirrored, {"fc", "eb", "da"}},
    };
    // Example for O::right: the stored left column, read from bottom to top ("da"), becomes the
    // top row. The result is 2 wide and 3 tall.
    for (const auto& c : cases) {
        // Tags any failure with the orientation's raw value, so a failing case can be identified.
        SCOPED_TRACE(UIImage::rawValue(c.orientation));
        // Scale 2: the image shows at half its pixel size, and comes back at its pixel size.
        UIImage image(bitmap(stored), 2, c.orientation);
        auto upright = image.normalize();
        ASSERT_TRUE(upright);
        EXPECT_EQ(upright->scale, 1);
        EXPECT_EQ(upright->imageOrientation, O::up);
        EXPECT_EQ(letters(*upright->cgImage), c.upright);
        // `uprightBitmap` must give the same pixels as the bitmap inside `normalize`'s result.
        EXPECT_EQ(letters(*image.uprightBitmap()), c.upright);
    }
    EXPECT_FALSE(UIGraphicsGetCurrentContext()) << "normalize ends its context";
}

TEST(UIImageNormalize, GivesAnOpaqueImageAndNothingWithoutABitmap) {
    // Every pixel has colour bytes but alpha 0. The expected black shows that `normalize` draws
    // into an opaque context, where a fully transparent source adds nothing.
    UIImage translucent(solid(2, 2, {200, 100, 50, 0}), 1, O::right);
    auto upright = translucent.normalize();
    ASSERT_TRUE(upright);
    EXPECT_EQ(pixel(*upright->cgImage, 1, 1), (std::vector<int>{0, 0, 0, 255}))
        << "a transparent picture on an opaque context leaves its black";
    // An image with no bitmap normalizes to nothing.
    EXPECT_FALSE(UIImage(nullptr, 1, O::up).normalize());
    // Even on that early exit, no context is left open.
    EXPECT_FALSE(UIGraphicsGetCurrentContext());
}

TEST(CGImageCropping, KeepsThePartOfTheRectangleInsideTheBitmap) {
    // The bitmap is 4 × 3 pixels; each case below is traced against it.
    auto image = bitmap({"abcd", "efgh", "ijkl"});
    struct Case {
        CGRect rect;
        Grid expected;  // empty: no image
    } cases[] = {
        {{1, 1, 2, 1}, {"fg"}},
        {{0, 0, 4, 3}, {"abcd", "efgh", "ijkl"}},
        {{-2, -1, 4, 3}, {"ab", "ef"}},    // overlapping the top left corner
        {{2.5, 0.5, 1, 1}, {"cd", "gh"}},  // widened to whole pixels
        {{3, 3, -2, -2}, {"fg", "jk"}},    // negative size, standardized
        {{-1e300, -1e300, 2e300, 2e300}, {"abcd", "efgh", "ijkl"}},
        {{4, 0, 1, 1}, {}},  // touches the right edge only
        {{0, 3, 4, 2}, {}},  // below
        {{-5, -5, 2, 2}, {}},
        {{1, 1, 0, 2}, {}},  // empty
        {{NAN, 0, 2, 2}, {}},
        {{0, 0, INFINITY, 2}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.rect.origin.x << "," << c.rect.origin.y << " "
                                        << c.rect.size.width << "x" << c.rect.size.height);
        // Example for {2.5, 0.5, 1, 1}: x spans 2.5 to 3.5, widened to columns 2 and 3 ("cd"); y
        // spans 0.5 to 1.5, widened to rows 0 and 1. For {-2, -1, 4, 3}, only x 0–2 and y 0–2 fall
        // inside the bitmap.
        auto crop = CGImageCreateWithImageInRect(image, c.rect);
        if (c.expected.empty()) {
            EXPECT_FALSE(crop);
        } else {
            ASSERT_TRUE(crop);
            EXPECT_EQ(letters(*crop), c.expected);
        }
    }
    // A null source gives no crop.
    EXPECT_FALSE(CGImageCreateWithImageInRect(nullptr, {0, 0, 1, 1}));
}

TEST(UIGraphicsImageContext, SizesItsBitmapByScaleAndRoundsUp) {
    // The bitmap is expected to be size × scale in pixels, rounded up. For {2, 1} at scale 3 that
    // is 6 × 3 pixels, and the image keeps scale 3.
    struct Case {
        CGSize size;
        double scale;
        int width, height;  // 0: no image
        double imageScale;
    } cases[] = {
        {{2, 1}, 3, 6, 3, 3},
        {{426.6666666, 640}, 1, 427, 640, 1},
        {{480.00000000001, 640}, 1, 480, 640, 1},  // what 600 × 0.8 gives
        {{2, 2}, 0, 2, 2, kMainScreenScale},
        {{0, 5}, 1, 0, 0, 0},
        {{-1, 5}, 1, 0, 0, 0},
        {{NAN, 5}, 1, 0, 0, 0},
        {{1e6, 1e6}, 1, 0, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.size.width << "x" << c.size.height << "@" << c.scale);
        UIGraphicsBeginImageContextWithOptions(c.size, false, c.scale);
        auto image = UIGraphicsGetImageFromCurrentImageContext();
        UIGraphicsEndImageContext();
        if (c.width == 0) {
            EXPECT_FALSE(image);
            continue;
        }
        ASSERT_TRUE(image);
        EXPECT_EQ(image->cgImage->width(), c.width);
        EXPECT_EQ(image->cgImage->height(), c.height);
        EXPECT_EQ(image->scale, c.imageScale);
        // A fresh, non-opaque context starts with every byte at zero.
        EXPECT_EQ(pixel(*image->cgImage, 0, 0), (std::vector<int>{0, 0, 0, 0}));
    }
    EXPECT_FALSE(UIGraphicsGetCurrentContext());
    EXPECT_FALSE(UIGraphicsGetImageFromCurrentImageContext());
    // Ending with no context open is allowed.
    UIGraphicsEndImageContext();  // without a context: nothing happens
}

TEST(UIGraphicsImageContext, ContextsNestAndDrawingGoesToTheTopOne) {
    // In BGRA, {0, 0, 255, 255} is opaque red.
    UIImage red(solid(1, 1, {0, 0, 255, 255}), 1, O::up);
    UIGraphicsBeginImageContextWithOptions({2, 2}, false, 1);
    // The inner context becomes the current one, so the draw below lands in it alone.
    UIGraphicsBeginImageContextWithOptions({1, 1}, true, 1);
    red.draw({0, 0, 1, 1});
    auto inner = UIGraphicsGetImageFromCurrentImageContext();
    UIGraphicsEndImageContext();
    // Ending the inner context makes the outer one current again, still untouched.
    auto outer = UIGraphicsGetImageFromCurrentImageContext();
    UIGraphicsEndImageContext();
    ASSERT_TRUE(inner && outer);
    EXPECT_EQ(pixel(*inner->cgImage, 0, 0), (std::vector<int>{0, 0, 255, 255}));
    EXPECT_EQ(pixel(*outer->cgImage, 0, 0), (std::vector<int>{0, 0, 0, 0}));
    red.draw({0, 0, 1, 1});  // without a context: nothing happens
}

TEST(UIImageDraw, ScalesTheImageToTheRectangleInPoints) {
    // 2 × 2 blocks of one letter each shrink to one pixel each.
    UIImage blocks(bitmap({"aabb", "aabb", "ccdd", "ccdd"}), 1, O::up);
    // The 4 × 4 bitmap is drawn into a 2 × 2 context at scale 1. Each block has one colour, so the
    // expected letters hold however the pixels are filtered.
    auto half = drawn(blocks, {2, 2}, {0, 0, 2, 2});
    ASSERT_TRUE(half);
    EXPECT_EQ(letters(*half->cgImage), (Grid{"ab", "cd"}));

    // Points are pixels times the context's scale; the image's own scale plays no part.
    UIImage one(bitmap({"x"}), 4, O::up);
    // 2 × 1 points at scale 2 give 4 × 2 pixels, and the one-pixel image fills all of them.
    auto grown = drawn(one, {2, 1}, {0, 0, 2, 1}, false, 2);
    ASSERT_TRUE(grown);
    EXPECT_EQ(letters(*grown->cgImage), (Grid{"xxxx", "xxxx"}));
}

TEST(UIImageDraw, ClipsToTheContextAndLaysAlphaOver) {
    UIImage image(bitmap({"ab", "cd"}), 1, O::up);
    // The rectangle covers x 2–4 and y −1–1 of a 3 × 3 context. Only image column 0, row 1 ('c')
    // lands inside, at pixel (2, 0); the rest is clipped.
    auto shifted = drawn(image, {3, 3}, {2, -1, 2, 2});
    ASSERT_TRUE(shifted);
    EXPECT_EQ(pixel(*shifted->cgImage, 2, 0), pixel(*bitmap({"c"}), 0, 0));
    EXPECT_EQ(pixel(*shifted->cgImage, 0, 2), (std::vector<int>{0, 0, 0, 0}))
        << "outside the rectangle a transparent context stays transparent";

    // Half-transparent white over the opaque context's black gives mid grey, still opaque.
    UIImage veil(solid(1, 1, {255, 255, 255, 128}), 1, O::up);
    auto grey = drawn(veil, {1, 1}, {0, 0, 1, 1}, true);
    ASSERT_TRUE(grey);
    // 255 × 128 / 255 over black gives 128 in each colour byte, and the opaque context keeps alpha
    // 255.
    EXPECT_EQ(pixel(*grey->cgImage, 0, 0), (std::vector<int>{128, 128, 128, 255}));
    auto kept = drawn(veil, {1, 1}, {0, 0, 1, 1}, false);
    ASSERT_TRUE(kept);
    // Over a context that is all zeros, the source comes back unchanged. Colour bytes stay at 255
    // with alpha 128, not premultiplied.
    EXPECT_EQ(pixel(*kept->cgImage, 0, 0), (std::vector<int>{255, 255, 255, 128}));
}

TEST(UIImagePNGRepresentation, RoundTripsThroughTheDecoderAsStored) {
    // Alphas of 255, 0, 128 and 4 check that colour bytes survive at every alpha.
    std::vector<std::uint8_t> pixels = {10, 20, 30, 255, 40, 50, 60, 0,
                                        70, 80, 90, 128, 1,  2,  3,  4};
    auto stored = CGImage::make(2, 2, pixels);
    // The orientation is not written: the bytes hold the bitmap as stored.
    UIImage image(stored, 2, O::leftMirrored);
    auto bytes = UIImagePNGRepresentation(image);
    ASSERT_TRUE(bytes);
    std::string fault;
    // On failure, `decode` gives nothing and describes the problem in `fault`.
    auto decoded = PNGDecoder::decode(*bytes, fault);
    ASSERT_TRUE(decoded) << fault;
    EXPECT_EQ(decoded->width(), 2);
    EXPECT_EQ(decoded->pixels(), pixels);

    // Reading the bytes back gives the requested scale and the `up` orientation, because no
    // orientation was stored.
    auto read = UIImage::fromData(*bytes, 3);
    ASSERT_TRUE(read);
    EXPECT_EQ(read->scale, 3);
    EXPECT_EQ(read->imageOrientation, O::up);
    // Three bytes are not a PNG, so no image is made.
    EXPECT_FALSE(UIImage::fromData(std::vector<std::uint8_t>{1, 2, 3}));
    // An image with no bitmap has no PNG data.
    EXPECT_FALSE(UIImage(nullptr, 1, O::up).pngData());
}
