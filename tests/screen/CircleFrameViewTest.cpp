/*
 * Checks the circular overlay view built around a circle of radius 100 centred in a 300 × 400
 * frame. A shape-layer mask cuts the hole and a single ring subview draws the border. The tests
 * cover the overlay's starting state and geometry, which of hole, ring or shade each distance from
 * the centre shows, when the alpha fades run and how long they take, the colour setters, the
 * layout-built variant that has neither mask nor ring, and the frame-only initialiser that stops
 * the process.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "lumora/ViewsAndControllers/CircleFrameView.h"
#include "platform/QuartzCore/CAShapeLayer.h"
#include "platform/Simulation/SimulatedEnvironment.h"
#include "platform/UIKit/UINib.h"

using lumora::CircleFrameView;
using namespace platform;

namespace {

const UIColor kRing{0, 0.5, 1, 1};
// The shade is the overlay's own background colour; tests compare against it, so it must match
// what overlay() passes.
const UIColor kShade = UIColor::blackColor().withAlphaComponent(0.9);

// The centre {150, 200} is the middle of the 300 × 400 frame, so a radius up to 150 keeps the
// circle inside the view.
std::shared_ptr<CircleFrameView> overlay(CGFloat radius = 100, CGFloat borderWidth = 5) {
    return std::make_shared<CircleFrameView>(CGRect(0, 0, 300, 400), radius, CGPoint{150, 200},
                                             borderWidth, kRing, kShade);
}

// dynamic_pointer_cast gives null when the mask is absent or is not a shape layer; the tests that
// need a mask check for null before using it.
std::shared_ptr<CAShapeLayer> maskOf(CircleFrameView& view) {
    return std::dynamic_pointer_cast<CAShapeLayer>(view.layer()->mask);
}

// What the overlay shows at a distance from the circle's centre: the hole (the mask lets nothing
// through), the ring (inside the ring view's disc) or the shade.
std::string lookAt(CircleFrameView& view, CGFloat distance) {
    // Points are taken along the horizontal through the centre, so the distance is simply the x
    // offset.
    const CGPoint point{150 + distance, 200};
    // A point the mask does not cover is see-through, which is the hole; only covered points can
    // show the ring or the shade.
    if (!maskOf(view)->covers(point)) return "hole";
    const auto& ring = view.subviews().front();
    const CGRect disc = ring->frame();
    // The ring's corner radius is used as its disc radius, which holds while the ring view is a
    // square rounded to a circle.
    const CGFloat r = ring->layer()->cornerRadius;
    const bool inDisc = std::hypot(point.x - disc.midX(), point.y - disc.midY()) <= r;
    return inDisc ? "ring" : "shade";
}

}  // namespace

TEST(CircleFrameView, StartsHiddenWithMaskAndRingFromItsCircle) {
    SimulatedEnvironment env;
    auto view = overlay();
    EXPECT_TRUE(view->isHidden);
    EXPECT_EQ(view->alpha, 0);
    EXPECT_FALSE(view->isUserInteractionEnabled);
    EXPECT_TRUE(view->clipsToBounds);
    EXPECT_EQ(view->backgroundColor, kShade);
    ASSERT_EQ(view->subviews().size(), 1u);
    const auto& ring = view->subviews().front();
    // The ring's frame is the circle's bounding square: centre (150, 200) minus radius 100 gives
    // origin (50, 100), and its side is 2 × 100.
    EXPECT_EQ(ring->frame(), CGRect(50, 100, 200, 200));
    EXPECT_EQ(ring->layer()->cornerRadius, 100);
    EXPECT_EQ(ring->backgroundColor, kRing);
    auto mask = maskOf(*view);
    ASSERT_NE(mask, nullptr);
    // Under the even-odd rule, areas enclosed twice by the path are left unfilled, which is how a
    // hole can be cut out of a covering shape.
    EXPECT_EQ(mask->fillRule, kCAFillRuleEvenOdd);

    // Resizing the overlay moves neither the hole nor the ring.
    const auto path = mask->path;
    // The overlay is doubled to 600 × 800, yet the path and ring frame stay as built, so they are
    // fixed at construction and not laid out again.
    view->setFrame(CGRect(0, 0, 600, 800));
    EXPECT_EQ(maskOf(*view)->path, path);
    EXPECT_EQ(ring->frame(), CGRect(50, 100, 200, 200));
}

TEST(CircleFrameView, HoleRingAndShadeFollowRadiusAndBorderWidth) {
    SimulatedEnvironment env;
    struct Case {
        CGFloat borderWidth;
        CGFloat distance;
        std::string look;
    };
    // With radius 100 and border 5, the hole ends between 94 and 96 (radius minus border, 95), the
    // ring reaches 100, and 101 is shade. With border 0, the hole reaches the full radius. With
    // border 100, the hole vanishes and the centre is ring.
    const std::vector<Case> cases = {
        {5, 0, "hole"},    {5, 94, "hole"},     {5, 96, "ring"},   {5, 100, "ring"},
        {5, 101, "shade"}, {0, 99, "hole"},     {0, 101, "shade"}, {100, 0, "ring"},
        {100, 60, "ring"}, {100, 140, "shade"},
    };
    for (const auto& c : cases) {
        auto view = overlay(100, c.borderWidth);
        EXPECT_EQ(lookAt(*view, c.distance), c.look)
            << "border " << c.borderWidth << " at distance " << c.distance;
    }
}

TEST(CircleFrameView, FadesRunOnlyWhenIdleAllowedAndAwayFromTheTarget) {
    struct Case {
        std::string name;
        std::function<void(CircleFrameView&)> prepare;
        bool show;
        bool fades;
        CGFloat target;
        double duration;
    };
    const auto none = [](CircleFrameView&) {};
    // A fade runs only when the view is not already animating, animation is allowed and alpha
    // differs from the target. Show goes to alphaWhenShown, which is 1 unless changed. Showing
    // takes 0.6 s, while hiding from half takes 0.3 s.
    const std::vector<Case> cases = {
        {"hide a new overlay", none, false, false, 0, 0},
        {"show a new overlay", none, true, true, 1, 0.6},
        {"show twice", [](CircleFrameView& v) { v.setOverallAlpha(1); }, true, false, 1, 0},
        {"hide during a show", [](CircleFrameView& v) { v.showAnimated(); }, false, false, 1, 0},
        {"show while not allowed", [](CircleFrameView& v) { v.canAnimate = false; }, true, false, 0,
         0},
        {"hide while not allowed",
         [](CircleFrameView& v) {
             v.setOverallAlpha(1);
             v.canAnimate = false;
         },
         false, false, 1, 0},
        {"show from half", [](CircleFrameView& v) { v.setOverallAlpha(0.5); }, true, true, 1, 0.6},
        {"hide from half", [](CircleFrameView& v) { v.setOverallAlpha(0.5); }, false, true, 0, 0.3},
        {"show to a changed target", [](CircleFrameView& v) { v.alphaWhenShown = 0.8; }, true, true,
         0.8, 0.6},
        {"show at the changed target",
         [](CircleFrameView& v) {
             v.alphaWhenShown = 0.8;
             v.setOverallAlpha(0.8);
         },
         true, false, 0.8, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SimulatedEnvironment env;
        auto view = overlay();
        c.prepare(*view);
        // Captured before the call, so a no-fade case can prove that neither alpha nor visibility
        // changed.
        const bool wasHidden = view->isHidden;
        const CGFloat alphaBefore = view->alpha;
        std::vector<bool> animatingAtCompletion;
        // The completion holds the view by shared pointer and records isAnimating, so the flag
        // must already be cleared when the completion runs.
        auto completion = [&animatingAtCompletion, view](bool finished) {
            EXPECT_TRUE(finished);
            animatingAtCompletion.push_back(view->isAnimating);
        };
        if (c.show) {
            view->showAnimated(completion);
        } else {
            view->hideAnimated(completion);
        }
        if (!c.fades) {
            EXPECT_EQ(view->alpha, alphaBefore);
            EXPECT_EQ(view->isHidden, wasHidden);
            // A full second with no completion shows that a skipped fade never calls back at all.
            env.sim().runFor(1);
            EXPECT_TRUE(animatingAtCompletion.empty());
            continue;
        }
        EXPECT_FALSE(view->isHidden);
        EXPECT_TRUE(view->isAnimating);
        // Alpha takes the target value at once; the duration is measured only through the
        // completion.
        EXPECT_EQ(view->alpha, c.target);
        // The completion must land inside a 0.02 s window around the expected duration.
        env.sim().runFor(c.duration - 0.01);
        EXPECT_TRUE(animatingAtCompletion.empty());
        env.sim().runFor(0.02);
        EXPECT_EQ(animatingAtCompletion, std::vector<bool>{false});
        EXPECT_FALSE(view->isHidden) << "a faded-out overlay stays in the tree, visible";
    }
}

TEST(CircleFrameView, ColourSettersFollowTheBackgroundAndNeedTheRing) {
    SimulatedEnvironment env;
    auto view = overlay();
    const auto& ring = view->subviews().front();
    view->setBorderColor(UIColor::redColor());
    EXPECT_EQ(ring->backgroundColor, UIColor::redColor());
    view->setBorderAlpha(0.5);
    // The border alpha replaces the red ring colour with the overlay's background colour (black)
    // at the new alpha, so red at 0.5 becomes black at 0.5.
    EXPECT_EQ(ring->backgroundColor, UIColor::blackColor().withAlphaComponent(0.5));
    view->setBackgroundAlpha(0.4);
    EXPECT_EQ(view->backgroundColor, UIColor::blackColor().withAlphaComponent(0.4));

    // With no background colour, neither alpha setter has a colour to derive from: the view's
    // background stays absent and the ring's becomes absent.
    view->backgroundColor.reset();
    view->setBackgroundAlpha(0.4);
    EXPECT_FALSE(view->backgroundColor.has_value());
    view->setBorderAlpha(0.5);
    EXPECT_FALSE(ring->backgroundColor.has_value());

    view->setBackgroundColor(UIColor::whiteColor());
    EXPECT_EQ(view->backgroundColor, UIColor::whiteColor());
}

TEST(CircleFrameView, FromALayoutHasNoMaskNoRingAndKeepsItsLook) {
    SimulatedEnvironment env;
    std::string fault;
    // A view decoded from a layout skips the circle setup, so it keeps the layout's visibility,
    // alpha, interaction and background. The border setters find no ring and add none.
    auto nib = UINib::parse(R"({"class": "CircleFrameView", "frame": [0, 0, 100, 100],
                                "backgroundColor": [0, 0, 0, 0.5]})",
                            nullptr, fault);
    ASSERT_TRUE(nib) << fault;
    auto view = std::dynamic_pointer_cast<CircleFrameView>(nib->root);
    ASSERT_NE(view, nullptr);
    EXPECT_FALSE(view->isHidden);
    EXPECT_EQ(view->alpha, 1);
    EXPECT_TRUE(view->isUserInteractionEnabled);
    EXPECT_EQ(view->layer()->mask, nullptr);
    EXPECT_TRUE(view->subviews().empty());
    view->setBorderColor(UIColor::redColor());
    view->setBorderAlpha(0.5);
    EXPECT_TRUE(view->subviews().empty());
    EXPECT_EQ(view->backgroundColor, UIColor(0, 0, 0, 0.5));
}

TEST(CircleFrameViewDeathTest, FrameOnlyInitialiserStops) {
    // The threadsafe style runs the death statement in a fresh process, which is needed once the
    // runtime may have started threads.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(
        {
            SimulatedEnvironment env;
            CircleFrameView view(CGRect(0, 0, 10, 10));
        },
        "not available");
}
