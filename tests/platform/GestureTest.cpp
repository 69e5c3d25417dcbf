/*
 * Checks how UIEventInjector's synthetic touches travel through a shown window to gesture
 * recognizers and buttons. The Delegate records every shouldBegin question and answers with
 * `allow`. The fixture shows a window whose root view holds `preview`, so each test only attaches
 * recognizers, injects a gesture and compares what the handlers recorded, including the
 * recognizer's state and location at each call.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "platform/Simulation/SimulatedEnvironment.h"
#include "platform/UIKit/UIButton.h"
#include "platform/UIKit/UIEventInjector.h"
#include "platform/UIKit/UILongPressGestureRecognizer.h"
#include "platform/UIKit/UIPanGestureRecognizer.h"
#include "platform/UIKit/UIPinchGestureRecognizer.h"
#include "platform/UIKit/UITapGestureRecognizer.h"
#include "platform/UIKit/UIViewController.h"
#include "platform/UIKit/UIWindow.h"

using namespace platform;
using State = UIGestureRecognizer::State;
using End = UIEventInjector::End;

namespace {

// Records every question and can veto.
class Delegate : public UIGestureRecognizerDelegate {
  public:
    bool gestureRecognizerShouldBegin(UIGestureRecognizer& recognizer) override {
        // The list grows by one for every begin question, whether or not the answer allows it.
        asked.push_back(&recognizer);
        return allow;
    }
    bool allow = true;
    std::vector<UIGestureRecognizer*> asked;
};

// A visible window whose root view holds `preview` at (20, 40), 200 × 100.
class GestureTest : public ::testing::Test {
  protected:
    void SetUp() override {
        window->setRootViewController(root);
        window->makeKeyAndVisible();
        env.sim().runUntilIdle();
        root->view()->addSubview(preview);
    }

    SimulatedEnvironment env;
    std::shared_ptr<UIWindow> window = std::make_shared<UIWindow>();
    std::shared_ptr<UIViewController> root = std::make_shared<UIViewController>();
    std::shared_ptr<UIView> preview = std::make_shared<UIView>(CGRect{20, 40, 200, 100});
};

}  // namespace

TEST_F(GestureTest, TapsReachRecognizersIndependently) {
    std::vector<std::string> seen;
    auto single = std::make_shared<UITapGestureRecognizer>([&](UITapGestureRecognizer& tap) {
        auto at = tap.location(preview.get());
        seen.push_back("single " + std::to_string(int(at.x)) + "," + std::to_string(int(at.y)));
        EXPECT_EQ(tap.state(), State::ended);
    });
    auto twice = std::make_shared<UITapGestureRecognizer>(
        [&](UITapGestureRecognizer&) { seen.push_back("double"); });
    twice->numberOfTapsRequired = 2;
    preview->addGestureRecognizer(single);
    preview->addGestureRecognizer(twice);

    EXPECT_TRUE(UIEventInjector::tap(preview, CGPoint{50, 25}));
    EXPECT_EQ(seen, (std::vector<std::string>{"single 50,25"}));
    seen.clear();
    // With no point given, the tap lands at the preview's centre, (100, 50). Each of the two taps
    // fires the single recognizer before the double one completes.
    EXPECT_TRUE(UIEventInjector::tap(preview, std::nullopt, 2));
    EXPECT_EQ(seen, (std::vector<std::string>{"single 100,50", "single 100,50", "double"}))
        << "the single tap does not wait for the double tap to fail";
    EXPECT_EQ(single->state(), State::possible);
    // Passing no view gives window coordinates: the preview's origin (20, 40) plus (100, 50) gives
    // (120, 90).
    EXPECT_EQ(single->location(nullptr), (CGPoint{120, 90})) << "window coordinates";
}

TEST_F(GestureTest, DelegateIsAskedBeforeEachBeginAndCanVeto) {
    auto delegate = std::make_shared<Delegate>();
    std::vector<std::pair<State, double>> pinches;
    auto pinch = std::make_shared<UIPinchGestureRecognizer>(
        [&](UIPinchGestureRecognizer& r) { pinches.emplace_back(r.state(), r.scale); });
    int taps = 0;
    auto tap = std::make_shared<UITapGestureRecognizer>([&](auto&) { ++taps; });
    pinch->delegate = delegate;
    tap->delegate = delegate;
    preview->addGestureRecognizer(pinch);
    preview->addGestureRecognizer(tap);

    // A pinch asks the delegate once, and only for the pinch recognizer. The first scale is
    // reported as began, each later one as changed, and the last value is repeated at ended.
    UIEventInjector::pinch(preview, {3.0, 2.0, 0.5});
    EXPECT_EQ(delegate->asked, (std::vector<UIGestureRecognizer*>{pinch.get()}));
    EXPECT_EQ(pinches, (std::vector<std::pair<State, double>>{{State::began, 3.0},
                                                              {State::changed, 2.0},
                                                              {State::changed, 0.5},
                                                              {State::ended, 0.5}}));
    delegate->allow = false;
    pinches.clear();
    UIEventInjector::pinch(preview, {1.5, 2.0}, End::cancelled);
    UIEventInjector::tap(preview);
    EXPECT_TRUE(pinches.empty());
    EXPECT_EQ(taps, 0);
    // Under the veto the pinch is asked once and the tap once, which brings the total to 3.
    EXPECT_EQ(delegate->asked.size(), 3u);

    delegate->allow = true;
    tap->isEnabled = false;
    UIEventInjector::tap(preview);
    EXPECT_EQ(taps, 0) << "a disabled recognizer is not even asked about";
    EXPECT_EQ(delegate->asked.size(), 3u);
}

TEST_F(GestureTest, PanReportsTranslationFromItsStartOrTheLastReset) {
    std::vector<double> seen;
    std::vector<State> states;
    auto pan = std::make_shared<UIPanGestureRecognizer>([&](UIPanGestureRecognizer& r) {
        seen.push_back(r.translation(root->view().get()).y);
        states.push_back(r.state());
        // Resetting at the second call (translation 75) makes the next move to 150 read as 75
        // instead of 150.
        if (seen.size() == 2) r.setTranslation({0, 0}, root->view().get());
    });
    preview->addGestureRecognizer(pan);
    UIEventInjector::pan(preview, {{0, 0}, {0, 75}, {0, 150}}, End::cancelled);
    EXPECT_EQ(seen, (std::vector<double>{0, 75, 75, 75}));
    EXPECT_EQ(states,
              (std::vector<State>{State::began, State::changed, State::changed, State::cancelled}));
    // The pan starts at the preview's centre (100, 50) and ends 150 lower, at (100, 200).
    EXPECT_EQ(pan->location(preview.get()), (CGPoint{100, 200})) << "the finger moved down";
}

TEST_F(GestureTest, LongPressBeginsAfterItsMinimumAndEndsOnRelease) {
    struct Case {
        double duration;
        End end;
        // A press begins at 0.5 s and ends or cancels at its release time. A 0.3 s press ends
        // before that minimum and reports nothing.
        std::vector<std::pair<State, double>> expected;
    } cases[] = {
        {2.0, End::ended, {{State::began, 0.5}, {State::ended, 2.0}}},
        {5.0, End::cancelled, {{State::began, 0.5}, {State::cancelled, 5.0}}},
        {0.3, End::ended, {}},  // released too early
    };
    for (const auto& c : cases) {
        // Virtual time carries over from one case to the next, so each case measures from its own
        // start.
        double start = currentDate();
        std::vector<std::pair<State, double>> seen;
        auto press =
            std::make_shared<UILongPressGestureRecognizer>([&](UILongPressGestureRecognizer& r) {
                // Elapsed time is rounded to tenths so that it compares exactly with the expected
                // values.
                seen.emplace_back(r.state(), std::round((currentDate() - start) * 10) / 10);
            });
        preview->addGestureRecognizer(press);
        EXPECT_TRUE(UIEventInjector::longPress(preview, c.duration, c.end));
        env.sim().runUntilIdle();
        EXPECT_EQ(seen, c.expected) << c.duration;
        // The recognizer is removed so that it does not fire again in later cases.
        preview->removeGestureRecognizer(press);
    }
}

TEST_F(GestureTest, TouchesReachOnlyShownTouchableUncoveredViews) {
    int taps = 0;
    preview->addGestureRecognizer(std::make_shared<UITapGestureRecognizer>([&](auto&) { ++taps; }));
    // The cover spans the whole root view and is added last, so it sits above the preview.
    auto cover = std::make_shared<UIView>(CGRect{0, 0, 390, 844});
    struct Case {
        const char* name;
        std::function<void()> apply, undo;
    } cases[] = {
        {"hidden", [&] { preview->isHidden = true; }, [&] { preview->isHidden = false; }},
        {"transparent", [&] { preview->alpha = 0; }, [&] { preview->alpha = 1; }},
        {"ignores touches", [&] { preview->isUserInteractionEnabled = false; },
         [&] { preview->isUserInteractionEnabled = true; }},
        {"hidden superview", [&] { root->view()->isHidden = true; },
         [&] { root->view()->isHidden = false; }},
        {"covered", [&] { root->view()->addSubview(cover); },
         [&] { cover->removeFromSuperview(); }},
        {"out of a window", [&] { preview->removeFromSuperview(); },
         [&] { root->view()->addSubview(preview); }},
        {"window hidden", [&] { window->isHidden = true; }, [&] { window->isHidden = false; }},
    };
    for (const auto& c : cases) {
        c.apply();
        EXPECT_FALSE(UIEventInjector::tap(preview)) << c.name;
        EXPECT_FALSE(UIEventInjector::pinch(preview, {2})) << c.name;
        // Each condition is undone before the next case, so every case tests only its own
        // condition.
        c.undo();
        EXPECT_EQ(taps, 0) << c.name;
    }
    // With every condition undone, the same tap reaches the recognizer.
    EXPECT_TRUE(UIEventInjector::tap(preview));
    EXPECT_EQ(taps, 1);
}

TEST_F(GestureTest, ButtonsTakeTapsUnlessTheirOwnRecognizerDoes) {
    auto button = std::make_shared<UIButton>(CGRect{10, 10, 40, 40});
    preview->addSubview(button);
    int actions = 0, previewTaps = 0, buttonTaps = 0;
    button->addAction([&](UIButton&) { ++actions; });
    preview->addGestureRecognizer(
        std::make_shared<UITapGestureRecognizer>([&](auto&) { ++previewTaps; }));
    EXPECT_TRUE(UIEventInjector::tap(button));
    EXPECT_EQ(actions, 1);
    // The button's action fires, and the preview's recognizer does not see the tap.
    EXPECT_EQ(previewTaps, 0) << "a control keeps the tap from its superviews";
    button->isEnabled = false;
    // The tap still lands on a disabled button, but its action does not fire.
    EXPECT_TRUE(UIEventInjector::tap(button));
    EXPECT_EQ(actions, 1);
    button->isEnabled = true;
    button->addGestureRecognizer(
        std::make_shared<UITapGestureRecognizer>([&](auto&) { ++buttonTaps; }));
    // Once the button has its own recognizer, that recognizer takes the tap and the action stays
    // at 1.
    UIEventInjector::tap(button);
    EXPECT_EQ(buttonTaps, 1);
    EXPECT_EQ(actions, 1);
}
