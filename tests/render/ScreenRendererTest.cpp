/*
 * Tests that a window's views, once captured by ScreenSnapshot::take, come out of ScreenRenderer
 * as the expected BGRA pixels at scale 2. Each test adds views to the fixture's white window,
 * calls draw(), and reads single pixels from the resulting ScreenPicture. The helpers read a pixel
 * either by device coordinates or by point coordinates, and compare colours either exactly or
 * within a tolerance. The cases cover stacking order and group opacity, snapping edges to whole
 * pixels, empty views, masks, smoothed edges, the progress bar, label wrapping, turning camera
 * frames, drawing a snapshot on another thread, and a presentation caught half way through.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <numbers>
#include <string>
#include <thread>

#include "lumora/ViewsAndControllers/CircleFrameView.h"
#include "lumora/ViewsAndControllers/PhotoReviewViewController.h"
#include "platform/QuartzCore/CAShapeLayer.h"
#include "platform/Rendering/ScreenRenderer.h"
#include "platform/Rendering/ScreenSnapshot.h"
#include "platform/Simulation/SimulatedEnvironment.h"
#include "platform/UIKit/UIBezierPath.h"
#include "platform/UIKit/UILabel.h"
#include "platform/UIKit/UIProgressView.h"
#include "platform/UIKit/UIWindow.h"

using namespace platform;

namespace {

// The fields are ordered b, g, r to follow the bytes of a BGRA pixel, so brace initialisation
// takes blue first: red is {0, 0, 255}.
struct Pixel {
    int b, g, r;
    bool operator==(const Pixel&) const = default;
};

// Prints in r, g, b order so failure messages read naturally, even though the fields are stored b,
// g, r.
std::ostream& operator<<(std::ostream& out, const Pixel& p) {
    return out << "(r " << p.r << ", g " << p.g << ", b " << p.b << ")";
}

// The device pixel at (x, y).
Pixel pixel(const ScreenPicture& picture, int x, int y) {
    // The bytes are stored row by row at 4 per pixel, so (x 3, y 2) in a 780-wide picture starts
    // at byte (2 × 780 + 3) × 4 = 6252; the alpha byte at i + 3 is ignored. x must lie in [0,
    // width) and y in [0, height).
    std::size_t i = (std::size_t(y) * picture.width + x) * 4;
    return {picture.bgra[i], picture.bgra[i + 1], picture.bgra[i + 2]};
}

// The pixel under a point, at scale 2.
Pixel at(const ScreenPicture& picture, double x, double y) {
    // The int conversion truncates, so 10.25 points becomes device pixel 20; for the non-negative
    // coordinates used here this is the pixel that holds the point.
    return pixel(picture, int(x * 2), int(y * 2));
}

// Each channel may differ by at most the tolerance; the default of 2 absorbs rounding, for example
// a half blend of 255 and 0 that lands on 127 or 128.
bool near(const Pixel& a, const Pixel& b, int tolerance = 2) {
    return std::abs(a.r - b.r) <= tolerance && std::abs(a.g - b.g) <= tolerance &&
           std::abs(a.b - b.b) <= tolerance;
}

// Written in b, g, r order, so kBlue is {255, 0, 0}.
const Pixel kWhite{255, 255, 255}, kRed{0, 0, 255}, kBlue{255, 0, 0}, kGreen{0, 255, 0};

std::shared_ptr<UIView> box(CGRect frame, UIColor color) {
    auto view = std::make_shared<UIView>(frame);
    view->backgroundColor = color;
    return view;
}

// A white window drawn at scale 2.
class ScreenRendererTest : public ::testing::Test {
  protected:
    // A white background makes every spot that no view draws read as kWhite.
    ScreenRendererTest() { window->backgroundColor = UIColor::whiteColor(); }
    ScreenPicture draw() { return renderer.draw(*ScreenSnapshot::take(*window)); }

    // Members are constructed in declaration order, so the simulated environment exists before the
    // window and the renderer and is destroyed after them.
    SimulatedEnvironment env;
    std::shared_ptr<UIWindow> window = std::make_shared<UIWindow>();
    ScreenRenderer renderer;
};

}  // namespace

TEST_F(ScreenRendererTest, DrawsVisibleViewsBackToFrontWithTheirGroupOpacity) {
    window->addSubview(box({10, 10, 100, 100}, UIColor::redColor()));
    window->addSubview(box({50, 50, 100, 100}, UIColor::blueColor()));
    auto hidden = box({0, 200, 100, 100}, UIColor::redColor());
    hidden->isHidden = true;
    window->addSubview(hidden);
    // Two overlapping opaque children of a half-transparent view show as one half-transparent
    // picture: blue over white where they overlap, no red mixed in.
    auto group = std::make_shared<UIView>(CGRect{200, 200, 100, 100});
    group->alpha = 0.5;
    group->addSubview(box({0, 0, 60, 60}, UIColor::redColor()));
    group->addSubview(box({30, 30, 60, 60}, UIColor::blueColor()));
    window->addSubview(group);
    // A half-transparent view that holds nothing but one subview shows it at half strength, and
    // one that holds such a view at a quarter.
    auto lone = std::make_shared<UIView>(CGRect{200, 400, 100, 100});
    lone->alpha = 0.5;
    lone->addSubview(box({0, 0, 60, 60}, UIColor::redColor()));
    window->addSubview(lone);
    auto outer = std::make_shared<UIView>(CGRect{200, 600, 100, 100});
    outer->alpha = 0.5;
    auto inner = std::make_shared<UIView>(CGRect{0, 0, 100, 100});
    inner->alpha = 0.5;
    inner->addSubview(box({0, 0, 60, 60}, UIColor::blueColor()));
    outer->addSubview(inner);
    window->addSubview(outer);

    ScreenPicture picture = draw();
    // 780 × 1688 pixels are 390 × 844 points at scale 2.
    ASSERT_EQ(picture.width, 780);
    ASSERT_EQ(picture.height, 1688);
    ASSERT_EQ(picture.bgra.size(), 780u * 1688 * 4);
    // Starts at byte 3, the alpha of the first pixel, and steps one pixel at a time; FAIL stops
    // the test at the first pixel that is not opaque.
    for (std::size_t i = 3; i < picture.bgra.size(); i += 4) {
        if (picture.bgra[i] != 255) FAIL() << "alpha not opaque at byte " << i;
    }
    EXPECT_EQ(at(picture, 5, 5), kWhite);
    EXPECT_EQ(at(picture, 20, 20), kRed);
    EXPECT_EQ(at(picture, 60, 60), kBlue) << "the later subview lies on top";
    EXPECT_EQ(at(picture, 50, 250), kWhite) << "a hidden view is not drawn";
    // Point (245, 245) is (45, 45) inside the group, where red and blue overlap. Blue alone at
    // half strength over white gives {255, 128, 128}; blending each child separately would mix red
    // in as well.
    EXPECT_TRUE(near(at(picture, 245, 245), {255, 128, 128})) << at(picture, 245, 245);
    // Point (10, 10) inside the group is red alone: half red over white gives b and g of 128.
    EXPECT_TRUE(near(at(picture, 210, 210), {128, 128, 255})) << at(picture, 210, 210);
    EXPECT_TRUE(near(at(picture, 210, 410), {128, 128, 255})) << at(picture, 210, 410);
    // Two nested halves give a quarter strength: 255 × 0.75 ≈ 191 in g and r.
    EXPECT_TRUE(near(at(picture, 210, 610), {255, 191, 191})) << at(picture, 210, 610);
}

// The left box covers pixels 0 to 20.5 and the right one 20.5 to 40.5, so pixel 20 is half covered
// by each. Snapping must paint it fully red rather than leave a pale seam. Pixel 40 is only half
// covered and is not checked.
TEST_F(ScreenRendererTest, SnapsEdgesToWholePixelsWithoutSeams) {
    // Two views meeting at a half-pixel position (x = 10.25 points = 20.5 pixels).
    window->addSubview(box({0, 0, 10.25, 10}, UIColor::redColor()));
    window->addSubview(box({10.25, 0, 10, 10}, UIColor::redColor()));
    ScreenPicture picture = draw();
    for (int x = 0; x < 40; ++x) EXPECT_EQ(pixel(picture, x, 5), kRed) << "pixel " << x;
    EXPECT_EQ(pixel(picture, 41, 5), kWhite);
}

// A green ring around a hole of radius 100 at (195, 400) with width 6, over a surround of black at
// half strength, which gives grey 128 over white.
TEST_F(ScreenRendererTest, TheOverlayDimsAroundItsHoleAndDrawsItsRing) {
    auto overlay = std::make_shared<lumora::CircleFrameView>(
        UIWindow::screenBounds(), 100, CGPoint{195, 400}, 6, UIColor::greenColor(),
        UIColor::blackColor().withAlphaComponent(0.5));
    overlay->setVisible();
    overlay->alpha = 1;
    window->addSubview(overlay);
    ScreenPicture picture = draw();
    EXPECT_TRUE(near(at(picture, 20, 20), {128, 128, 128})) << "dimmed outside";
    EXPECT_TRUE(near(at(picture, 195, 790), {128, 128, 128})) << "dimmed outside";
    EXPECT_EQ(at(picture, 195, 400), kWhite) << "nothing in the hole";
    EXPECT_EQ(at(picture, 195 + 90, 400), kWhite) << "nothing in the hole, near its edge";
    // 97 points from the centre lies between the ring's inner radius, 94, and its outer radius,
    // 100.
    EXPECT_EQ(at(picture, 195, 400 - 97), kGreen) << "the ring";
    EXPECT_EQ(at(picture, 195 - 97, 400), kGreen) << "the ring";
    EXPECT_TRUE(near(at(picture, 195 + 103, 400), {128, 128, 128})) << "dimmed past the ring";
}

// A view of zero size (or zero width or height) draws nothing of its own: no background, no
// border, no text. The views it holds still show, unless it clips them.
TEST_F(ScreenRendererTest, AViewOfZeroSizeDrawsNothingOfItsOwn) {
    struct Case {
        CGRect frame;
        bool clips;
    } cases[] = {
        {{0, 0, 0, 0}, false},      {{100, 100, 0, 0}, false}, {{100, 100, 0, 40}, false},
        {{100, 100, 40, 0}, false}, {{100, 100, 0, 0}, true},
    };
    const CGRect held{20, 20, 10, 10};  // in the zero-size view
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << c.frame.origin.x << ", " << c.frame.origin.y << ", " << c.frame.width()
                     << " x " << c.frame.height() << (c.clips ? ", clipping" : ""));
        // Iterates over a copy, because removeFromSuperview changes the window's own list of
        // subviews.
        for (auto& subview : std::vector(window->subviews())) subview->removeFromSuperview();
        auto view = box(c.frame, UIColor::blueColor());
        view->layer()->borderWidth = 1;
        view->layer()->borderColor = UIColor::redColor().cgColor();
        view->layer()->cornerRadius = 4;
        view->clipsToBounds = c.clips;
        view->addSubview(box(held, UIColor::greenColor()));
        window->addSubview(view);
        auto label = std::make_shared<UILabel>(c.frame);
        label->text = "Seen";
        label->layer()->borderWidth = 1;
        label->layer()->borderColor = UIColor::redColor().cgColor();
        window->addSubview(label);
        ScreenPicture picture = draw();
        int stray = 0;
        for (int y = 0; y < picture.height; ++y) {
            for (int x = 0; x < picture.width; ++x) {
                // Converts the device pixel to points relative to the zero-size view, where the
                // held view lies at 20 to 30 on both axes.
                double px = x / 2.0 - c.frame.origin.x, py = y / 2.0 - c.frame.origin.y;
                bool inHeld = !c.clips && px >= held.minX() && px < held.maxX() &&
                              py >= held.minY() && py < held.maxY();
                Pixel expected = inHeld ? kGreen : kWhite;
                // stray counts every wrong pixel, but only the first three are reported, which
                // keeps a failure from flooding the log.
                if (pixel(picture, x, y) != expected && stray++ < 3) {
                    ADD_FAILURE() << "pixel " << x << ", " << y << " is " << pixel(picture, x, y);
                }
            }
        }
        EXPECT_EQ(stray, 0);
    }
}

// A view masked by its bounds with circles cut out (even-odd) shows nothing of itself or its
// subviews in the circles, whether a circle lies inside a subview, crosses its edge or sits in a
// corner its rounding leaves out, and where two circles cross the view shows again.
TEST_F(ScreenRendererTest, AMasksHolesAreCutFromEverySubview) {
    struct Probe {
        CGPoint point;
        Pixel expected;
    };
    struct Case {
        const char* name;
        CGRect box;
        double cornerRadius;
        std::vector<std::pair<CGPoint, double>> holes;
        std::vector<Probe> probes;
    } cases[] = {
        {"a hole inside a disc",
         {95, 300, 200, 200},
         100,
         {{{195, 400}, 90}},
         {{{195, 400}, kWhite}, {{195 + 95, 400}, kRed}, {{195 + 105, 400}, kWhite}}},
        {"a hole across the disc's edge",
         {95, 300, 200, 200},
         100,
         {{{295, 400}, 40}},
         {{{295 + 20, 400}, kWhite}, {{295 - 20, 400}, kWhite}, {{150, 400}, kRed}}},
        {"a hole in a corner the rounding leaves out",
         {95, 300, 200, 200},
         100,
         {{{105, 310}, 8}},
         {{{105, 310}, kWhite}, {{195, 400}, kRed}}},
        {"a hole inside a rounded box",
         {50, 300, 300, 100},
         20,
         {{{200, 350}, 40}},
         {{{200, 350}, kWhite}, {{60, 350}, kRed}, {{55, 305}, kWhite}}},
        {"two holes crossing inside a disc",
         {95, 300, 200, 200},
         100,
         {{{165, 400}, 40}, {{225, 400}, 40}},
         {{{195, 400}, kRed}, {{140, 400}, kWhite}, {{250, 400}, kWhite}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        for (auto& subview : std::vector(window->subviews())) subview->removeFromSuperview();
        auto masked = std::make_shared<UIView>(UIWindow::screenBounds());
        // The mask starts as a rectangle of the whole bounds, and each circle adds a crossing.
        // Under even-odd, a point inside one circle is covered twice and is hidden, while a point
        // inside two circles is covered three times and shows again. In the last case, (195, 400)
        // lies 30 points from both centres, so it is red; (140, 400) lies inside only the first
        // circle, so it is white.
        UIBezierPath path(masked->bounds());
        for (const auto& [center, radius] : c.holes) {
            // A full turn, from 0 to 2π, makes a closed circle.
            path.addArc(center, radius, 0, 2 * std::numbers::pi, true);
        }
        auto mask = std::make_shared<CAShapeLayer>();
        mask->path = path.cgPath;
        mask->fillRule = kCAFillRuleEvenOdd;
        masked->layer()->mask = mask;
        auto shape = box(c.box, UIColor::redColor());
        // In the rounded-box case, the corner arc is centred at (70, 320) with radius 20. Probe
        // (55, 305) lies about 21.2 points from it, outside the rounding, so it is white.
        shape->layer()->cornerRadius = c.cornerRadius;
        masked->addSubview(shape);
        window->addSubview(masked);
        ScreenPicture picture = draw();
        for (const auto& probe : c.probes) {
            EXPECT_EQ(at(picture, probe.point.x, probe.point.y), probe.expected)
                << probe.point.x << ", " << probe.point.y;
        }
    }
}

// Shapes are drawn smooth, as text is: along the ring's outer edge (against the dimmed surround)
// and its inner edge (against the hole) the pixels the edge crosses mix the two colours, where
// edges drawn without smoothing show stair steps of whole pixels.
TEST_F(ScreenRendererTest, EdgesOfShapesAreSmoothed) {
    const CGPoint center{195, 400};
    auto overlay = std::make_shared<lumora::CircleFrameView>(
        UIWindow::screenBounds(), 100, center, 6, UIColor::greenColor(),
        UIColor::blackColor().withAlphaComponent(0.5));
    overlay->setVisible();
    overlay->alpha = 1;
    window->addSubview(overlay);
    auto disc = box({20, 20, 60, 60}, UIColor::redColor());
    disc->layer()->cornerRadius = 30;
    window->addSubview(disc);
    ScreenPicture picture = draw();
    struct Edge {
        const char* name;
        CGPoint center;
        double radius;  // points
        Pixel inside, outside;
    } edges[] = {
        {"the ring's outer edge", center, 100, kGreen, {128, 128, 128}},
        {"the ring's inner edge", center, 94, kWhite, kGreen},
        {"a round view's edge", {50, 50}, 30, kRed, kWhite},
    };
    for (const auto& edge : edges) {
        int mixed = 0, crossed = 0;
        for (int step = 0; step < 360; ++step) {
            double angle = step * std::numbers::pi / 180;
            // The device pixel the edge runs through at this angle.
            int x = int(std::floor((edge.center.x + edge.radius * std::cos(angle)) * 2));
            int y = int(std::floor((edge.center.y + edge.radius * std::sin(angle)) * 2));
            Pixel p = pixel(picture, x, y);
            ++crossed;
            // A sample counts as mixed when it lies more than 8 from both of the colours the edge
            // separates.
            mixed += !near(p, edge.inside, 8) && !near(p, edge.outside, 8);
        }
        // More than 120 of the 360 samples must be blends; an edge drawn in whole-pixel steps
        // would show mostly pure colours.
        EXPECT_GT(mixed, crossed / 3) << edge.name;
    }
}

TEST_F(ScreenRendererTest, TheProgressBarFillsToItsValue) {
    auto bar = std::make_shared<UIProgressView>(CGRect{20, 100, 200, 6});
    bar->progressTintColor = UIColor::redColor();
    bar->trackTintColor = UIColor::blueColor();
    window->addSubview(bar);
    for (float value : {0.0f, 0.37f, 0.5f, 1.0f, 1.5f}) {
        bar->progress = value;
        ScreenPicture picture = draw();
        // The bar spans y 100 to 106 points, so its middle, point 103, is device row 206.
        int row = 2 * 103;  // the bar's middle row
        int lastRed = -1;
        for (int x = 0; x < 780; ++x) {
            // Red fill has high r and low b, which sets it apart from both the blue track and the
            // white background.
            if (pixel(picture, x, row).r > 128 && pixel(picture, x, row).b < 128) lastRed = x;
        }
        // Progress is clamped to [0, 1]. For example, 0.37 ends at 2 × (20 + 74) = 188 pixels, and
        // 1.5 ends at the same 440 pixels as 1.
        double end = 2 * (20 + 200 * std::clamp(value, 0.0f, 1.0f));
        if (value == 0) {
            EXPECT_EQ(lastRed, -1) << "no fill at 0";
        } else {
            EXPECT_NEAR(lastRed + 1, end, 1) << "progress " << value;
        }
        // Pixel 438 is point 219, in the bar's last point, so it is red only when the bar is full.
        EXPECT_EQ(pixel(picture, 2 * 219, row), value >= 1 ? kRed : kBlue) << "progress " << value;
    }
}

TEST_F(ScreenRendererTest, LabelsWrapTheirTextInsideTheirBoxToTheirLines) {
    struct Case {
        int numberOfLines;
        // The cases expect numberOfLines 0 to let the text take several rows.
        int minimumRows, maximumRows;  // text rows of ink, in lines
    } cases[] = {{0, 3, 6}, {2, 2, 2}, {1, 1, 1}};
    for (const auto& c : cases) {
        for (auto& subview : std::vector(window->subviews())) subview->removeFromSuperview();
        auto label = std::make_shared<UILabel>(CGRect{40, 100, 150, 200});
        label->text = "The quick brown fox jumps over the lazy dog and keeps on running far away";
        label->font = UIFont::systemFont(16);
        label->numberOfLines = c.numberOfLines;
        window->addSubview(label);
        ScreenPicture picture = draw();
        // The ink's extent, in pixels.
        int top = picture.height, bottom = -1, left = picture.width, right = -1;
        for (int y = 0; y < picture.height; ++y) {
            for (int x = 0; x < picture.width; ++x) {
                // Anything with g above 160 counts as background; the text's dark ink falls below
                // it.
                if (pixel(picture, x, y).g > 160) continue;
                top = std::min(top, y), bottom = std::max(bottom, y);
                left = std::min(left, x), right = std::max(right, x);
            }
        }
        SCOPED_TRACE("numberOfLines " + std::to_string(c.numberOfLines));
        ASSERT_GE(bottom, 0) << "the text is drawn";
        // The ink must stay inside the label's box, which spans pixels 80 to 380 across and 200 to
        // 600 down.
        EXPECT_GE(left, 80);
        EXPECT_LE(right, 2 * 190);
        EXPECT_GE(top, 200);
        EXPECT_LE(bottom, 600);
        // One line is 1.164 times the font size, which is 37.248 pixels for 16 points at scale 2.
        double lineHeight = 2 * 16 * 1.164;
        // The ink of n lines spans somewhat less than n line heights, so the span must fall
        // between minimumRows − 1 and maximumRows.
        double lines = (bottom - top) / lineHeight;
        EXPECT_GT(lines, c.minimumRows - 1) << "ink spans " << bottom - top << " pixels";
        EXPECT_LT(lines, c.maximumRows);
        // Centred down the box.
        EXPECT_NEAR((top + bottom) / 2.0, 2 * 200, lineHeight / 2);
    }
}

TEST_F(ScreenRendererTest, TurnsAndMirrorsTheCameraPicture) {
    // A landscape sensor frame in four quarters: red and green above, blue and white below (BGRA).
    const Pixel quarters[2][2] = {{kRed, kGreen}, {kBlue, kWhite}};
    std::vector<std::uint8_t> bytes(8 * 4 * 4);
    for (int y = 0; y < 4; ++y) {
        for (int x = 0; x < 8; ++x) {
            // Row y / 2 and column x / 4 choose a quarter: red top left, green top right, blue
            // bottom left and white bottom right.
            const Pixel& colour = quarters[y / 2][x / 4];
            std::uint8_t* p = &bytes[(y * 8 + x) * 4];
            p[0] = std::uint8_t(colour.b), p[1] = std::uint8_t(colour.g);
            p[2] = std::uint8_t(colour.r), p[3] = 255;
        }
    }
    auto frame = CVPixelBuffer::make(8, 4, 32, bytes);
    struct Case {
        AVCaptureVideoOrientation orientation;
        bool mirrored;
        Pixel topLeft, topRight, bottomLeft, bottomRight;  // as shown
    } cases[] = {
        // Turned a quarter clockwise: the sensor's top comes to the right.
        {AVCaptureVideoOrientation::portrait, false, kBlue, kRed, kWhite, kGreen},
        {AVCaptureVideoOrientation::portrait, true, kRed, kBlue, kGreen, kWhite},
        {AVCaptureVideoOrientation::portraitUpsideDown, false, kGreen, kWhite, kRed, kBlue},
        {AVCaptureVideoOrientation::portraitUpsideDown, true, kWhite, kGreen, kBlue, kRed},
        {AVCaptureVideoOrientation::landscapeRight, false, kRed, kGreen, kBlue, kWhite},
        {AVCaptureVideoOrientation::landscapeRight, true, kGreen, kRed, kWhite, kBlue},
        {AVCaptureVideoOrientation::landscapeLeft, false, kWhite, kBlue, kGreen, kRed},
        {AVCaptureVideoOrientation::landscapeLeft, true, kBlue, kWhite, kRed, kGreen},
    };
    for (const auto& c : cases) {
        ViewSnapshot root;
        root.frame = {0, 0, 100, 100};
        ViewSnapshot preview;
        preview.frame = {0, 0, 100, 100};
        preview.camera =
            ViewSnapshot::Camera{frame, AVLayerVideoGravity::resize, c.orientation, c.mirrored};
        root.subviews.push_back(preview);
        // A renderer at scale 1 for a 100 × 100 root makes each pixel one point.
        ScreenPicture picture = ScreenRenderer(1).draw(ScreenSnapshot(root, 0));
        SCOPED_TRACE(testing::Message()
                     << "orientation " << int(c.orientation) << " mirrored " << c.mirrored);
        // Scaling blends a little where the quarters meet: look at their middles.
        EXPECT_TRUE(near(pixel(picture, 20, 20), c.topLeft, 4)) << pixel(picture, 20, 20);
        EXPECT_TRUE(near(pixel(picture, 80, 20), c.topRight, 4)) << pixel(picture, 80, 20);
        EXPECT_TRUE(near(pixel(picture, 20, 80), c.bottomLeft, 4)) << pixel(picture, 20, 80);
        EXPECT_TRUE(near(pixel(picture, 80, 80), c.bottomRight, 4)) << pixel(picture, 80, 80);
    }
}

TEST_F(ScreenRendererTest, ASnapshotIsDrawnOnAnyThreadWhateverTheViewsDoAfterwards) {
    auto label = std::make_shared<UILabel>(CGRect{20, 20, 200, 40});
    label->text = "Hold still";
    window->addSubview(label);
    window->addSubview(box({20, 100, 50, 50}, UIColor::redColor()));
    // The snapshot is taken before the label and the box change.
    auto snapshot = ScreenSnapshot::take(*window);
    ScreenPicture before = renderer.draw(*snapshot);
    label->text = "Changed";
    window->subviews().back()->removeFromSuperview();
    ScreenPicture elsewhere;
    // A new renderer draws the same snapshot on another thread; the join finishes that drawing
    // before the bytes are compared.
    std::thread([&] { elsewhere = ScreenRenderer().draw(*snapshot); }).join();
    EXPECT_EQ(elsewhere.bgra, before.bgra);
    // The live window, now changed, must draw differently, which shows that the first comparison
    // depended on the snapshot and not on the views.
    EXPECT_NE(draw().bgra, before.bgra);
}

TEST_F(ScreenRendererTest, ThePhotoReviewSlidesInAndShowsThePhotoWhole) {
    auto root = std::make_shared<UIViewController>();
    root->view()->backgroundColor = UIColor::whiteColor();
    window->setRootViewController(root);
    window->makeKeyAndVisible();
    // Runs the simulation until idle so the window and its root view are settled before the review
    // is presented.
    env.sim().runUntilIdle();
    // A red photo of 9 × 16: fitted whole into the image view (0, 47, 390 × 660), 371 points wide.
    std::vector<std::uint8_t> red(9 * 16 * 4);
    // Sets byte 2 (red) and byte 3 (alpha) of each pixel to 255 and leaves blue and green at 0,
    // which makes opaque red.
    for (std::size_t i = 0; i < red.size(); i += 4) red[i + 2] = red[i + 3] = 255;
    auto review = std::make_shared<lumora::PhotoReviewViewController>(
        UIImage::make(CGImage::make(9, 16, red)), nullptr);
    double begin = env.runtime().monotonicNow();
    root->present(review, true);
    // Taking the snapshot at half the transition's duration catches the screen mid-slide without
    // advancing the simulation.
    ScreenPicture sliding = renderer.draw(
        *ScreenSnapshot::take(*window, begin + UIViewController::kTransitionDuration / 2));
    EXPECT_EQ(at(sliding, 195, 300), kWhite) << "the presenter shows above the sliding screen";
    EXPECT_EQ(at(sliding, 195, 600), kRed) << "the photo, half way up";
    env.sim().runUntilIdle();
    ScreenPicture shown = draw();
    // Point 377 is the middle of the image view, 47 + 660 / 2.
    EXPECT_EQ(at(shown, 195, 377), kRed);
    // The 371.25-point photo is centred in 390 points, leaving about 9.4 points on each side, so x
    // = 4 lies beside it.
    EXPECT_EQ(at(shown, 4, 377), (Pixel{0, 0, 0})) << "the screen's black beside the photo";
    // In b, g, r order, this is r 0, g 122, b 255.
    EXPECT_EQ(at(shown, 215, 745), (Pixel{255, 122, 0})) << "the accept button";
}
