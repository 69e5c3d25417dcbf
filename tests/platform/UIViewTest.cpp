/*
 * Tests UIView's ordered subview tree, the layer it makes through a subclass hook and mirrors its
 * look into, coordinate conversion and hit testing, block animations in virtual time, and
 * UIColor's colour space through alpha changes and conversion to CGColor. children turns a subview
 * list into raw pointers so that order and identity can be compared. RingView checks both a
 * subclass's layer factory and a subtree built in a subclass constructor. The animation tests
 * drive a SimulatedEnvironment so that completions run on later turns.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "platform/Simulation/SimulatedEnvironment.h"
#include "platform/UIKit/UIColor.h"
#include "platform/UIKit/UIView.h"

using namespace platform;

namespace {

// Raw pointers let EXPECT_EQ compare subview order by identity.
std::vector<UIView*> children(const UIView& view) {
    std::vector<UIView*> raw;
    for (auto& subview : view.subviews()) raw.push_back(subview.get());
    return raw;
}

// An empty subclass is enough for dynamic_pointer_cast to show that the layer came from makeLayer.
class ShapeLayer : public CALayer {};

// A view with a layer class of its own that builds its look in its constructor.
class RingView : public UIView {
  public:
    // addSubview runs before make_shared has finished, yet a later check expects ring's superview
    // to be the shared RingView.
    explicit RingView(CGRect frame) : UIView(frame) {
        ring = std::make_shared<UIView>(CGRect{10, 10, 20, 20});
        addSubview(ring);
        ring->layer()->cornerRadius = 10;
    }
    std::shared_ptr<UIView> ring;

  protected:
    std::shared_ptr<CALayer> makeLayer() override { return std::make_shared<ShapeLayer>(); }
};

}  // namespace

TEST(UIView, KeepsItsTreeInOrder) {
    auto a = std::make_shared<UIView>(), b = std::make_shared<UIView>();
    auto c = std::make_shared<UIView>(), other = std::make_shared<UIView>();
    // Subviews are kept back to front, so a is at the back and c at the front.
    for (auto& view : {a, b, c}) other->addSubview(view);
    EXPECT_EQ(children(*other), (std::vector<UIView*>{a.get(), b.get(), c.get()}));
    // Bringing a to the front gives b, c, a; sending c to the back then gives c, b, a.
    other->bringSubviewToFront(a);
    other->sendSubviewToBack(c);
    EXPECT_EQ(children(*other), (std::vector<UIView*>{c.get(), b.get(), a.get()}));
    other->addSubview(c);  // adding again brings to the front
    EXPECT_EQ(children(*other), (std::vector<UIView*>{b.get(), a.get(), c.get()}));

    auto container = std::make_shared<UIView>();
    // Adding b to another superview removes it from its old one.
    container->addSubview(b);  // moves
    EXPECT_EQ(children(*other), (std::vector<UIView*>{a.get(), c.get()}));
    EXPECT_EQ(b->superview(), container);
    a->removeFromSuperview();
    EXPECT_EQ(a->superview(), nullptr);
    container.reset();
    EXPECT_EQ(b->superview(), nullptr) << "a view forgets a superview that is gone";
}

TEST(UIView, MakesItsLayerOnceThroughTheSubclassAndMirrorsItsLook) {
    // Alpha, colour and clipping are set before layer() is first called, and the layer still
    // reflects them.
    auto view = std::make_shared<RingView>(CGRect{0, 0, 100, 50});
    view->alpha = 0.5;
    view->backgroundColor = UIColor::blackColor().withAlphaComponent(0.9);
    view->clipsToBounds = true;
    auto layer = view->layer();
    EXPECT_NE(std::dynamic_pointer_cast<ShapeLayer>(layer), nullptr);
    // A second call returns the same layer, so makeLayer ran only once.
    EXPECT_EQ(view->layer(), layer);
    EXPECT_FLOAT_EQ(layer->opacity, 0.5f);
    EXPECT_EQ(layer->backgroundColor, (CGColor{0, 0, 0, 0.9, CGColor::ColorSpace::deviceGray}));
    EXPECT_TRUE(layer->masksToBounds);
    EXPECT_EQ(layer->frame, (CGRect{0, 0, 100, 50}));
    EXPECT_EQ(view->ring->superview(), view) << "the tree built in a constructor holds";
    EXPECT_EQ(view->ring->layer()->cornerRadius, 10);
}

TEST(UIView, ConvertsAndHitTestsThroughItsTree) {
    auto root = std::make_shared<UIView>(CGRect{0, 0, 300, 300});
    auto panel = std::make_shared<UIView>(CGRect{100, 100, 100, 100});
    auto inner = std::make_shared<UIView>(CGRect{10, 20, 30, 30});
    root->addSubview(panel);
    panel->addSubview(inner);
    EXPECT_EQ(inner->convert({5, 5}, root.get()), (CGPoint{115, 125}));
    EXPECT_EQ(root->convert({115, 125}, inner.get()), (CGPoint{5, 5}));
    // The hit test returns the deepest view that contains the point.
    EXPECT_EQ(root->hitTest({115, 125}), inner.get());
    inner->isUserInteractionEnabled = false;  // touches fall through to the panel
    EXPECT_EQ(root->hitTest({115, 125}), panel.get());
    // A panel at alpha 0 is skipped along with its subtree, so the hit falls to root.
    panel->alpha = 0;
    EXPECT_EQ(root->hitTest({115, 125}), root.get());
    // The bounds are half-open: x = 300 lies just past the right edge of a 300-wide view.
    EXPECT_EQ(root->hitTest({300, 0}), nullptr) << "the far edge lies outside";
}

TEST(UIView, AnimationSetsValuesAtOnceAndCompletesAfterItsDuration) {
    SimulatedEnvironment env;
    auto view = std::make_shared<UIView>();
    struct Case {
        double duration;
        double completesAfter;
    } cases[] = {{0.3, 0.3}, {1.0, 1.0}, {0, 0}, {-1, 0}, {std::nan(""), 0}};
    for (const auto& c : cases) {
        // The clock is read again for each case because earlier cases advanced virtual time.
        double start = currentDate();
        std::optional<double> completedAfter;
        bool finished = false;
        UIView::animate(
            c.duration, [&] { view->alpha = 0.25; },
            [&](bool flag) {
                finished = flag;
                completedAfter = currentDate() - start;
            });
        EXPECT_EQ(view->alpha, 0.25) << "the model value changes at once";
        EXPECT_FALSE(completedAfter) << "the completion never runs inside animate()";
        env.sim().runUntilIdle();
        ASSERT_TRUE(completedAfter) << c.duration;
        EXPECT_NEAR(*completedAfter, c.completesAfter, 1e-6) << c.duration;
        EXPECT_TRUE(finished);
        // Resetting alpha means the next case's animation changes the value again.
        view->alpha = 1;
    }
}

TEST(UIView, PendingCompletionHoldsWhatItCaptures) {
    SimulatedEnvironment env;
    auto view = std::make_shared<UIView>();
    std::weak_ptr<UIView> watch = view;
    UIView::animate(
        0.7, [view] { view->alpha = 0; }, [view](bool) { view->isHidden = true; });
    view.reset();
    // 0.5 s into the 0.7 s animation the completion is still pending, so the view must still
    // exist.
    env.sim().runFor(0.5);
    ASSERT_FALSE(watch.expired());
    env.sim().runUntilIdle();
    EXPECT_TRUE(watch.expired()) << "released once the completion ran";
}

TEST(UIColor, KeepsItsSpaceThroughAlphaChangesAndIntoCoreGraphics) {
    struct Case {
        UIColor color;
        CGColor expected;
    } cases[] = {
        {UIColor(10 / 255.0, 185 / 255.0, 1, 1),
         {10 / 255.0, 185 / 255.0, 1, 1, CGColor::ColorSpace::deviceRGB}},
        {UIColor::blackColor().withAlphaComponent(0.9),
         {0, 0, 0, 0.9, CGColor::ColorSpace::deviceGray}},
        {UIColor::displayP3(1, 1, 1, 0.3), {1, 1, 1, 0.3, CGColor::ColorSpace::displayP3}},
        {UIColor::clearColor(), {0, 0, 0, 0, CGColor::ColorSpace::deviceGray}},
        {UIColor::redColor().withAlphaComponent(0.5),
         {1, 0, 0, 0.5, CGColor::ColorSpace::deviceRGB}},
    };
    // Each colour keeps its own space in the conversion: black, clear and grey stay deviceGray
    // rather than becoming RGB.
    for (const auto& c : cases) EXPECT_EQ(c.color.cgColor(), c.expected);
    // withAlphaComponent keeps the displayP3 space as well, not only the grey and RGB spaces
    // covered by the cases.
    EXPECT_EQ(UIColor::displayP3(1, 1, 1, 1).withAlphaComponent(0.3).colorSpace,
              UIColor::ColorSpace::displayP3);
}
