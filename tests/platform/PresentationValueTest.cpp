/*
 * Tests that animated views take their model values at once, while their presentation values,
 * sampled at a time the test picks, move from what was showing toward the model along the
 * animation's curve. The fixture puts one 100 × 100 view in a key, visible window, idles the
 * simulated runtime and records the monotonic time, so each test samples from `start` or `now()`.
 * The cases cover block animations and their completion, interrupted and reversed animations,
 * views outside a window, zero-length animations, and the slide and fade of presented controllers.
 */
#include <gtest/gtest.h>

#include "platform/Simulation/SimulatedEnvironment.h"
#include "platform/UIKit/UIAlertController.h"
#include "platform/UIKit/UIViewController.h"
#include "platform/UIKit/UIWindow.h"

using namespace platform;

namespace {

// A visible window with one view in it, at the start of virtual time.
class PresentationValueTest : public ::testing::Test {
  protected:
    // The view has to be in a visible window before anything is animated, since a loose view shows
    // only its model (see the third test). Running until idle drains whatever this setup queued,
    // so `start` is read after it.
    PresentationValueTest() {
        window->makeKeyAndVisible();
        window->addSubview(view);
        env.sim().runUntilIdle();
        start = now();
    }
    // This is the clock that the presentation getters take as their time, so samples at `now()`
    // mean "what shows at this moment".
    double now() { return env.runtime().monotonicNow(); }

    SimulatedEnvironment env;
    std::shared_ptr<UIWindow> window = std::make_shared<UIWindow>();
    std::shared_ptr<UIView> view = std::make_shared<UIView>(CGRect{0, 0, 100, 100});
    double start = 0;
};

}  // namespace

TEST_F(PresentationValueTest, ABlockAnimationShowsItsValuesFromStartToEndAlongItsCurve) {
    view->alpha = 0.9;
    view->backgroundColor = UIColor::blackColor();
    bool completed = false;
    UIView::animate(
        0.7,
        [&] {
            view->alpha = 0;
            view->setFrame({100, 0, 100, 100});
            view->backgroundColor = UIColor::whiteColor();
        },
        [&](bool) { completed = true; });
    EXPECT_EQ(view->alpha, 0) << "the model value changes at once";
    EXPECT_EQ(view->frame().origin.x, 100);
    // At 0.35 s, half of 0.7, the symmetric curve gives a progress of 0.5: alpha 0.9 → 0 shows
    // 0.45, x 0 → 100 shows 50, and red 0 → 1 shows 0.5. At 0.07 s, a tenth of the time, the
    // progress is only 0.028, which gives alpha 0.8748 and x 2.8. Any time past the end gives the
    // model values.
    struct Sample {
        double at, alpha, x, white;
    } samples[] = {
        {0, 0.9, 0, 0},
        {0.35, 0.45, 50, 0.5},                  // half way, where ease-in-ease-out is symmetric
        {0.07, 0.9 - 0.9 * 0.028, 2.8, 0.028},  // slow at the start
        {0.7, 0, 100, 1},                       // the end: the model values
        {5, 0, 100, 1},
    };
    for (const auto& s : samples) {
        SCOPED_TRACE(s.at);
        EXPECT_NEAR(view->presentationAlpha(start + s.at), s.alpha, 1e-5);
        EXPECT_NEAR(view->presentationFrame(start + s.at).origin.x, s.x, 1e-3);
        EXPECT_NEAR(view->presentationBackgroundColor(start + s.at)->red, s.white, 1e-5);
    }
    // Running to just short of 0.7 s and then just past it pins the completion to the animation's
    // end, not earlier and not later.
    env.sim().runFor(0.7 - 1e-6);
    EXPECT_FALSE(completed) << "the completion's timing is unchanged";
    env.sim().runFor(2e-6);
    EXPECT_TRUE(completed);
}

// Sampled halfway through a 1 s fade, alpha shows 0.5. A plain assignment then replaces what shows
// at once, and a new animation starts from that shown 0.8.
TEST_F(PresentationValueTest, AModelValueSetOutsideAnAnimationShowsAtOnce) {
    UIView::animate(1, [&] { view->alpha = 0; });
    env.sim().runFor(0.5);
    EXPECT_NEAR(view->presentationAlpha(now()), 0.5, 1e-3);
    view->alpha = 0.8;
    EXPECT_EQ(view->presentationAlpha(now()), 0.8);
    // A new animation runs on from what shows, not from the old model value.
    UIView::animate(1, [&] { view->alpha = 0; });
    EXPECT_NEAR(view->presentationAlpha(now()), 0.8, 1e-3);
    view->alpha = 1;
    // Here alpha starts at 1 and fades to 0; halfway, at 0.5, it is sent back toward 1, and the
    // new animation starts from 0.5 rather than from 0 or 1.
    UIView::animate(1, [&] { view->alpha = 0; });
    env.sim().runFor(0.5);
    UIView::animate(1, [&] { view->alpha = 1; });
    EXPECT_NEAR(view->presentationAlpha(now()), 0.5, 1e-3) << "reversed from where it stood";
}

// Both calls leave their views at the model value at once: `loose` because it is in no window, and
// `view` because its animation takes no time and so never counts as running.
TEST_F(PresentationValueTest, ViewsOutsideAVisibleWindowAndInstantAnimationsShowTheirModel) {
    auto loose = std::make_shared<UIView>(CGRect{0, 0, 10, 10});
    UIView::animate(1, [&] { loose->alpha = 0; });
    UIView::animate(0, [&] { view->alpha = 0; });
    EXPECT_EQ(loose->presentationAlpha(now()), 0);
    EXPECT_EQ(view->presentationAlpha(now()), 0);
    EXPECT_FALSE(view->isAnimating(now()));
}

// A presented screen keeps its final frame as its model but shows a move from y 844 to 0, so
// halfway through the transition it shows 422. An alert instead fades from alpha 0 in place. On
// dismissal, the alert shows alpha 0.5 halfway and the screen shows y 422 again on its way down,
// while its model frame stays at 0.
TEST_F(PresentationValueTest, AnimatedPresentationsSlideInAndOutAndAlertsFade) {
    auto root = std::make_shared<UIViewController>();
    window->setRootViewController(root);
    env.sim().runUntilIdle();
    auto screen = std::make_shared<UIViewController>();
    double begin = now();
    root->present(screen, true);
    auto shown = screen->view();
    EXPECT_EQ(shown->frame().origin.y, 0) << "the model frame is the final one";
    EXPECT_EQ(shown->presentationFrame(begin).origin.y, 844) << "starts below the window";
    double half = begin + UIViewController::kTransitionDuration / 2;
    EXPECT_NEAR(shown->presentationFrame(half).origin.y, 422, 1e-3);
    env.sim().runUntilIdle();
    EXPECT_EQ(shown->presentationFrame(now()).origin.y, 0);

    auto alert = UIAlertController::make("Title", "Message", UIAlertController::Style::alert);
    screen->present(alert, true);
    begin = now();
    EXPECT_EQ(alert->view()->presentationAlpha(begin), 0) << "an alert fades in";
    EXPECT_EQ(alert->view()->presentationFrame(begin).origin.y, 0) << "in place";
    env.sim().runUntilIdle();

    alert->dismiss(true);
    begin = now();
    EXPECT_NEAR(alert->view()->presentationAlpha(begin + UIViewController::kTransitionDuration / 2),
                0.5, 1e-3)
        << "and out";
    env.sim().runUntilIdle();
    screen->dismiss(true);
    begin = now();
    EXPECT_NEAR(
        shown->presentationFrame(begin + UIViewController::kTransitionDuration / 2).origin.y, 422,
        1e-3)
        << "slides down";
    EXPECT_EQ(shown->frame().origin.y, 0) << "the model frame stays";
}
