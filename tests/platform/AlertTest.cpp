/*
 * Checks how a presented alert treats taps, both on its own actions and on the screen beneath it,
 * in virtual time. The fixture shows a screen holding a button and a screen-wide tap recognizer,
 * then builds an alert with a cancel-style "OK" action and a "Settings" action whose handler
 * records its title and whether anything was still presented. Time moves only when a test calls
 * runUntilIdle or runFor, so the checks made between those calls all see the same moment of a
 * transition.
 */
#include <gtest/gtest.h>

#include "platform/Simulation/SimulatedEnvironment.h"
#include "platform/UIKit/UIAlertController.h"
#include "platform/UIKit/UIEventInjector.h"
#include "platform/UIKit/UITapGestureRecognizer.h"
#include "platform/UIKit/UIWindow.h"

using namespace platform;

namespace {

// A shown screen with a button and a tap recognizer, and a settings alert for it.
class AlertTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // The window gets its screen and is run to idle first, so the screen is already shown when
        // the button and the recognizer are attached to its view.
        window->setRootViewController(screen);
        window->makeKeyAndVisible();
        env.sim().runUntilIdle();
        screen->view()->addSubview(button);
        button->addAction([this](UIButton&) { ++buttonTaps; });
        screen->view()->addGestureRecognizer(
            std::make_shared<UITapGestureRecognizer>([this](auto&) { ++screenTaps; }));
        alert->addAction(UIAlertAction::make("OK", UIAlertAction::Style::cancel));
        alert->addAction(UIAlertAction::make(
            "Settings", UIAlertAction::Style::defaultStyle, [this](UIAlertAction& action) {
                // Only "Settings" has a handler, so the size of `handled` counts exactly the
                // Settings taps that completed.
                handled.push_back(*action.title);
                // Records whether the alert was still presented at the moment the handler ran.
                alertShownInHandler = screen->presentedViewController() != nullptr;
            }));
    }

    SimulatedEnvironment env;
    std::shared_ptr<UIWindow> window = std::make_shared<UIWindow>();
    std::shared_ptr<UIViewController> screen = std::make_shared<UIViewController>();
    std::shared_ptr<UIButton> button = std::make_shared<UIButton>(CGRect{10, 10, 50, 50});
    std::shared_ptr<UIAlertController> alert = UIAlertController::make(
        "ZODer", "Change privacy settings", UIAlertController::Style::alert);
    int buttonTaps = 0, screenTaps = 0;
    std::vector<std::string> handled;
    // Starts true, so a false value at the check can only have come from the handler.
    bool alertShownInHandler = true;
};

}  // namespace

TEST_F(AlertTest, AnActionDismissesTheAlertThenRunsItsHandler) {
    screen->present(alert, true);
    env.sim().runUntilIdle();
    // The first accepted tap starts the dismissal, and from then on the alert refuses further
    // action taps.
    EXPECT_TRUE(alert->tapAction("Settings"));
    EXPECT_FALSE(alert->tapAction("OK")) << "the alert takes no taps while it is going away";
    EXPECT_TRUE(handled.empty()) << "the handler waits for the dismissal";
    // Advancing by exactly the transition duration is enough to finish the dismissal, and the
    // handler runs after it.
    env.sim().runFor(UIViewController::kTransitionDuration);
    EXPECT_EQ(handled, (std::vector<std::string>{"Settings"}));
    EXPECT_FALSE(alertShownInHandler);
    EXPECT_EQ(screen->presentedViewController(), nullptr);

    // With no animation and no handler, "OK" only dismisses: the handler count stays 1 and the
    // screen is on top again.
    screen->present(alert, false);  // shown again, the plain action only dismisses
    env.sim().runUntilIdle();
    EXPECT_TRUE(alert->tapAction("OK"));
    env.sim().runUntilIdle();
    EXPECT_EQ(handled.size(), 1u);
    EXPECT_EQ(window->topViewController(), screen);
}

TEST_F(AlertTest, ScreenBeneathTakesNoTapsWhileTheAlertIsShown) {
    // Before any presentation the button takes the tap, so buttonTaps becomes 1.
    EXPECT_TRUE(UIEventInjector::tap(button));
    screen->present(alert, true);
    EXPECT_FALSE(UIEventInjector::tap(button)) << "not during the presentation";
    env.sim().runUntilIdle();
    EXPECT_FALSE(UIEventInjector::tap(button));
    // (200, 20) lies outside the button's frame of 10 to 60, so this tap aims at the screen's own
    // recognizer.
    EXPECT_FALSE(UIEventInjector::tap(screen->view(), CGPoint{200, 20}));
    EXPECT_EQ(buttonTaps, 1);
    EXPECT_EQ(screenTaps, 0);
    EXPECT_FALSE(alert->tapAction("Cancel")) << "no such action";

    // Once "OK" has dismissed the alert, both targets take taps again, which brings the totals to
    // 2 and 1.
    alert->tapAction("OK");
    env.sim().runUntilIdle();
    EXPECT_TRUE(UIEventInjector::tap(button));
    EXPECT_TRUE(UIEventInjector::tap(screen->view(), CGPoint{200, 20}));
    EXPECT_EQ(buttonTaps, 2);
    EXPECT_EQ(screenTaps, 1);
}

// Two actions share one row, as phones show them; one, or three and more, stack a row each.
TEST_F(AlertTest, TwoActionsSitSideBySideMoreStack) {
    // With one action the pair loop never runs, so only the bottom bound at the end is checked.
    for (int count : {1, 2, 3}) {
        SCOPED_TRACE(count);
        auto shown = UIAlertController::make("ZODer", "Change privacy settings",
                                             UIAlertController::Style::alert);
        std::vector<std::string> titles = {"OK", "Settings", "Later"};
        titles.resize(std::size_t(count));
        for (const auto& title : titles)
            shown->addAction(UIAlertAction::make(title, UIAlertAction::Style::defaultStyle));
        screen->present(shown, false);
        // Frames are read only after running to idle, once the presentation has laid out the
        // buttons.
        env.sim().runUntilIdle();
        std::vector<CGRect> frames;
        for (const auto& title : titles) frames.push_back(shown->button(title)->frame());
        // The buttons' shared superview is the box that every row must fit inside.
        const CGRect box = shown->button("OK")->superview()->bounds();
        for (std::size_t i = 1; i < frames.size(); ++i) {
            const CGRect &before = frames[i - 1], &after = frames[i];
            if (count == 2) {
                EXPECT_EQ(after.minY(), before.minY());
                EXPECT_EQ(after.width(), before.width());
                EXPECT_GT(after.minX(), before.maxX()) << "split by a hairline";
                EXPECT_LE(after.maxX(), box.maxX());
            } else {
                EXPECT_EQ(after.minX(), before.minX());
                EXPECT_EQ(after.width(), box.width());
                EXPECT_GT(after.minY(), before.maxY()) << "under a hairline";
            }
        }
        EXPECT_LE(frames.back().maxY(), box.maxY());
        // Each alert is dismissed before the next count so that the screen is free to present
        // again.
        shown->tapAction("OK");
        env.sim().runUntilIdle();
    }
}
