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
                handled.push_back(*action.title);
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
    bool alertShownInHandler = true;
};

}  // namespace

TEST_F(AlertTest, AnActionDismissesTheAlertThenRunsItsHandler) {
    screen->present(alert, true);
    env.sim().runUntilIdle();
    EXPECT_TRUE(alert->tapAction("Settings"));
    EXPECT_FALSE(alert->tapAction("OK")) << "the alert takes no taps while it is going away";
    EXPECT_TRUE(handled.empty()) << "the handler waits for the dismissal";
    env.sim().runFor(UIViewController::kTransitionDuration);
    EXPECT_EQ(handled, (std::vector<std::string>{"Settings"}));
    EXPECT_FALSE(alertShownInHandler);
    EXPECT_EQ(screen->presentedViewController(), nullptr);

    screen->present(alert, false);  // shown again, the plain action only dismisses
    env.sim().runUntilIdle();
    EXPECT_TRUE(alert->tapAction("OK"));
    env.sim().runUntilIdle();
    EXPECT_EQ(handled.size(), 1u);
    EXPECT_EQ(window->topViewController(), screen);
}

TEST_F(AlertTest, ScreenBeneathTakesNoTapsWhileTheAlertIsShown) {
    EXPECT_TRUE(UIEventInjector::tap(button));
    screen->present(alert, true);
    EXPECT_FALSE(UIEventInjector::tap(button)) << "not during the presentation";
    env.sim().runUntilIdle();
    EXPECT_FALSE(UIEventInjector::tap(button));
    EXPECT_FALSE(UIEventInjector::tap(screen->view(), CGPoint{200, 20}));
    EXPECT_EQ(buttonTaps, 1);
    EXPECT_EQ(screenTaps, 0);
    EXPECT_FALSE(alert->tapAction("Cancel")) << "no such action";

    alert->tapAction("OK");
    env.sim().runUntilIdle();
    EXPECT_TRUE(UIEventInjector::tap(button));
    EXPECT_TRUE(UIEventInjector::tap(screen->view(), CGPoint{200, 20}));
    EXPECT_EQ(buttonTaps, 2);
    EXPECT_EQ(screenTaps, 1);
}
