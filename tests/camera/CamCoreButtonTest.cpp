/*
 * Drives a CamCoreButton with injected taps and long presses in a simulated window and checks the
 * delegate calls it makes, each logged with its virtual time. A tap gives one call. A long press
 * begins once held, ends on release or cancel, and may be cut short by a maximum duration that the
 * button reads from its delegate. A disabled button or one with no delegate makes no calls. A
 * button built from a layout gets the same two gesture recognizers and works the same way.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "lumora/CamCore/CamCoreButton.h"
#include "platform/Foundation/Timer.h"
#include "platform/Simulation/SimulatedEnvironment.h"
#include "platform/UIKit/UIEventInjector.h"
#include "platform/UIKit/UILongPressGestureRecognizer.h"
#include "platform/UIKit/UINib.h"
#include "platform/UIKit/UITapGestureRecognizer.h"
#include "platform/UIKit/UIViewController.h"
#include "platform/UIKit/UIWindow.h"

using namespace platform;
using lumora::CamCoreButton;
using End = UIEventInjector::End;

namespace {

// Logs each call with the virtual time (seconds after the start) at which it came.
class ButtonLog : public lumora::CamCoreButtonDelegate {
  public:
    void buttonWasTapped() override { log("tap"); }
    void buttonDidBeginLongPress() override { log("begin"); }
    void buttonDidEndLongPress() override { log("end"); }
    void longPressDidReachMaximumDuration() override { log("maximum"); }
    // The maximum the button reads for a press; the cases use 0 and a negative value for a press
    // with no limit.
    double setMaxiumVideoDuration() override { return maximum; }

    void log(const std::string& what) {
        char at[16];
        // Times are rounded to one decimal, e.g. 3.5 s after origin logs as "@3.5", so the
        // expected lists can be exact strings.
        std::snprintf(at, sizeof at, "@%.1f", currentDate() - origin);
        calls.push_back(what + at);
    }

    // Set when the log is created, so each case's times count from the new log made just before
    // its press.
    double origin = currentDate();
    double maximum = 0;
    std::vector<std::string> calls;
};

// A button in a visible window, its delegate a log.
class CamCoreButtonTest : public ::testing::Test {
  protected:
    void SetUp() override {
        window->setRootViewController(root);
        window->makeKeyAndVisible();
        // Lets the window finish appearing before the button goes into the root view.
        env.sim().runUntilIdle();
        root->view()->addSubview(button);
        button->delegate = log;
    }

    SimulatedEnvironment env;
    std::shared_ptr<UIWindow> window = std::make_shared<UIWindow>();
    std::shared_ptr<UIViewController> root = std::make_shared<UIViewController>();
    std::shared_ptr<CamCoreButton> button = std::make_shared<CamCoreButton>(CGRect{40, 40, 80, 80});
    std::shared_ptr<ButtonLog> log = std::make_shared<ButtonLog>();
};

using Calls = std::vector<std::string>;

}  // namespace

TEST_F(CamCoreButtonTest, TapsAndLongPressesBecomeDelegateCalls) {
    struct Case {
        const char* name;
        bool enabled;
        bool withDelegate;
        double maximum;
        double press;  // 0: a tap
        End end;
        Calls expected;
    };
    // A press begins once held for the platform's 0.5 s; the timer starts then.
    const std::vector<Case> cases{
        {"tap", true, true, 0, 0, End::ended, {"tap@0.0"}},
        {"tap while disabled", false, true, 0, 0, End::ended, {}},
        {"tap without delegate", true, false, 0, 0, End::ended, {}},
        {"press without limit", true, true, 0, 2, End::ended, {"begin@0.5", "end@2.0"}},
        {"press cut at the maximum",
         true,
         true,
         3,
         5,
         End::ended,
         {"begin@0.5", "maximum@3.5", "end@5.0"}},
        {"press shorter than the maximum", true, true, 3, 2, End::ended, {"begin@0.5", "end@2.0"}},
        {"negative maximum", true, true, -1, 5, End::ended, {"begin@0.5", "end@5.0"}},
        {"cancelled press", true, true, 3, 2, End::cancelled, {"begin@0.5", "end@2.0"}},
        {"press while disabled", false, true, 3, 5, End::ended, {}},
        {"press without delegate", true, false, 3, 5, End::ended, {}},
    };
    // With maximum 3 the timer starts when the press begins at 0.5 s and fires at 3.5 s; the
    // release at 5 s still ends the press. A 2 s press ends before that, so no maximum is logged.
    // A maximum of 0 or below sets no limit.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets a new button and log, so no enabled flag, delegate or timer carries over
        // from the last case.
        button->removeFromSuperview();
        button = std::make_shared<CamCoreButton>(CGRect{40, 40, 80, 80});
        root->view()->addSubview(button);
        log = std::make_shared<ButtonLog>();
        log->maximum = c.maximum;
        button->buttonEnabled = c.enabled;
        if (c.withDelegate) button->delegate = log;

        if (c.press == 0) {
            EXPECT_TRUE(UIEventInjector::tap(button));
        } else {
            EXPECT_TRUE(UIEventInjector::longPress(button, c.press, c.end));
        }
        // Ten seconds outlasts the longest press, 5 s, and any maximum timer.
        env.sim().runFor(10);
        EXPECT_EQ(log->calls, c.expected);
        EXPECT_EQ(button->timer, nullptr) << "no timer outlives the press";
    }
}

TEST_F(CamCoreButtonTest, DisablingDuringAPressKeepsTheTimerButDropsTheEnd) {
    log->maximum = 3;
    UIEventInjector::longPress(button, 5);
    env.sim().runFor(1);
    // At 1 s the press has begun and its timer runs; after disabling, the timer still reports the
    // maximum at 3.5 s but the end at 5 s is dropped.
    button->buttonEnabled = false;
    env.sim().runFor(10);
    EXPECT_EQ(log->calls, (Calls{"begin@0.5", "maximum@3.5"}));
}

TEST_F(CamCoreButtonTest, LayoutsMakeAWorkingButton) {
    std::string fault;
    auto nib = UINib::parse(
        R"({"class": "UIView", "frame": [0, 0, 100, 100], "subviews": [{"class": "CamCoreButton",
        "outlet": "shutter", "frame": [10, 10, 60, 60], "title": "REC"}]})",
        nullptr, fault);
    // parse reports its problem through fault, which is shown if no layout comes back.
    ASSERT_TRUE(nib) << fault;
    auto made = std::dynamic_pointer_cast<CamCoreButton>(nib->outlets.at("shutter"));
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->title, "REC");
    const auto& recognizers = made->gestureRecognizers();
    // The tap recognizer comes first and the long-press recognizer second.
    ASSERT_EQ(recognizers.size(), 2u);
    EXPECT_NE(dynamic_cast<UITapGestureRecognizer*>(recognizers[0].get()), nullptr);
    EXPECT_NE(dynamic_cast<UILongPressGestureRecognizer*>(recognizers[1].get()), nullptr);

    root->view()->addSubview(nib->root);
    made->delegate = log;
    EXPECT_TRUE(UIEventInjector::tap(made));
    EXPECT_EQ(log->calls, (Calls{"tap@0.0"}));
}
