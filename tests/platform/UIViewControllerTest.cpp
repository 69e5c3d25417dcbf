/*
 * Tests UIViewController's loading, appearance and modal presentation in a simulated environment
 * with virtual time. Each RecordingViewController appends "name event@time" entries to one shared
 * journal, so a test checks the exact order and virtual timestamps of the callbacks by comparing
 * the whole journal. PresentationTest shows a window whose root "A" has appeared, then clears the
 * journal, so each test sees only the entries it causes. The tests run the simulation's main queue
 * with runUntilIdle or runFor so that deferred callbacks and animated transitions finish.
 */
#include <gtest/gtest.h>

#include "RecordingViewController.h"
#include "platform/Simulation/SimulatedEnvironment.h"
#include "platform/UIKit/UIWindow.h"
#include "support/PrintCapture.h"

using namespace platform;
using lumora::testing::PrintCapture;
using lumora::testing::RecordingViewController;
using Journal = std::vector<std::string>;

namespace {

// A visible window whose root controller "A" has appeared, with an empty journal.
class PresentationTest : public ::testing::Test {
  protected:
    void SetUp() override {
        root = make("A");
        window->setRootViewController(root);
        window->makeKeyAndVisible();
        // Letting A's first appearance finish before the clear keeps its callbacks out of every
        // test's journal.
        env.sim().runUntilIdle();
        journal->clear();
    }
    // Every controller writes to the fixture's single journal, so entries from several controllers
    // interleave in the order they happened.
    std::shared_ptr<RecordingViewController> make(const std::string& name) {
        return std::make_shared<RecordingViewController>(name, journal);
    }

    // Members are built in declaration order and destroyed in reverse, so env exists before the
    // window and controllers and outlives them.
    SimulatedEnvironment env;
    std::shared_ptr<Journal> journal = std::make_shared<Journal>();
    std::shared_ptr<UIWindow> window = std::make_shared<UIWindow>();
    std::shared_ptr<RecordingViewController> root;
};

}  // namespace

TEST(UIViewController, WindowLoadsAndShowsItsRoot) {
    SimulatedEnvironment env;
    auto journal = std::make_shared<Journal>();
    auto root = std::make_shared<RecordingViewController>("A", journal);
    auto window = std::make_shared<UIWindow>();
    window->setRootViewController(root);
    EXPECT_FALSE(root->isViewLoaded()) << "nothing loads before the window shows";
    window->makeKeyAndVisible();
    env.sim().runUntilIdle();
    // Nothing animates when a window first shows, so load, will-appear, layout and did-appear all
    // happen at virtual time 0.
    EXPECT_EQ(*journal,
              (Journal{"A didLoad@0", "A willAppear@0", "A didLayout@0", "A didAppear@0"}));
    EXPECT_EQ(root->view()->frame(), window->bounds());
    EXPECT_EQ(root->view()->window(), window.get());
    EXPECT_EQ(window->topViewController(), root);
}

TEST_F(PresentationTest, FullScreenPresentAndDismissRunInThePlatformOrder) {
    auto screen = make("B");
    screen->modalPresentationStyle = UIModalPresentationStyle::fullScreen;
    // The presentation links are set at once, before the simulation runs, as the next two checks
    // show.
    root->present(screen, true, [&] { screen->log("presented"); });
    EXPECT_EQ(root->presentedViewController(), screen);
    EXPECT_EQ(screen->presentingViewController(), root);
    env.sim().runUntilIdle();
    // The animated transition takes 0.35 s: B's load, both will-callbacks and B's layout happen at
    // 0, then both did-callbacks and finally the completion happen at 0.35.
    EXPECT_EQ(*journal,
              (Journal{"B didLoad@0", "A willDisappear@0", "B willAppear@0", "B didLayout@0",
                       "A didDisappear@0.35", "B didAppear@0.35", "B presented@0.35"}));
    EXPECT_EQ(root->view()->window(), nullptr) << "a full-screen presentation takes the view away";

    journal->clear();
    // The dismissal starts at 0.35, where the presentation ended, and its did-callbacks and
    // completion land 0.35 s later at 0.7.
    screen->dismiss(true, [&] { root->log("dismissed"); });
    env.sim().runUntilIdle();
    EXPECT_EQ(*journal, (Journal{"B willDisappear@0.35", "A willAppear@0.35", "A didLayout@0.35",
                                 "B didDisappear@0.7", "A didAppear@0.7", "A dismissed@0.7"}));
    EXPECT_EQ(root->presentedViewController(), nullptr);
    EXPECT_EQ(screen->presentingViewController(), nullptr);
    EXPECT_EQ(root->view()->window(), window.get());
    EXPECT_EQ(screen->view()->window(), nullptr);
}

TEST_F(PresentationTest, SheetsLeaveThePresenterOnScreenAndUnanimatedOnesEndOnTheNextTurn) {
    auto sheet = make("B");
    root->present(sheet, false);
    // There is no "A willDisappear" entry, because a sheet leaves the presenter's view in the
    // window.
    EXPECT_EQ(*journal, (Journal{"B didLoad@0", "B willAppear@0", "B didLayout@0"}))
        << "the did-callbacks wait for the next turn of the main queue";
    env.sim().runUntilIdle();
    EXPECT_EQ(journal->back(), "B didAppear@0");
    EXPECT_EQ(root->view()->window(), window.get());

    journal->clear();
    root->dismiss(false);  // the presenter dismisses what it presents
    env.sim().runUntilIdle();
    // Dismissing a sheet journals nothing for A, which never left the screen.
    EXPECT_EQ(*journal, (Journal{"B willDisappear@0", "B didDisappear@0"}));
}

// Each of the three refused calls prints one line and drops its completion, so only B's
// presentation completes.
TEST_F(PresentationTest, RefusedPresentationsPrintALineAndNeverComplete) {
    PrintCapture printed;
    int completions = 0;
    auto first = make("B");
    root->present(first, true, [&] { ++completions; });
    // B's animated transition is still running here, which gives the first printed line.
    root->present(make("C"), false, [&] { ++completions; });  // during the transition
    env.sim().runUntilIdle();
    // B has finished appearing, so root already presents a controller.
    root->present(make("D"), false, [&] { ++completions; });  // already presenting
    auto offScreen = make("E");
    // E was never put in a window.
    offScreen->present(make("F"), false, [&] { ++completions; });  // not in a window
    env.sim().runUntilIdle();
    EXPECT_EQ(completions, 1);
    ASSERT_EQ(printed.lines().size(), 3u);
    EXPECT_NE(printed.lines()[0].find("transition is in progress"), std::string::npos);
    EXPECT_NE(printed.lines()[1].find("already presents"), std::string::npos);
    EXPECT_NE(printed.lines()[2].find("not in a window"), std::string::npos);
    EXPECT_EQ(window->topViewController(), first);
}

TEST_F(PresentationTest, DismissTakesEveryControllerAboveThePresenter) {
    auto middle = make("B");
    auto top = make("C");
    root->present(middle, false);
    env.sim().runUntilIdle();
    middle->present(top, false);
    env.sim().runUntilIdle();
    journal->clear();
    bool completed = false;
    root->dismiss(true, [&] { completed = true; });
    // At 0.3 s the 0.35 s transition is still running, so the completion has not run and both
    // presented controllers are still marked as being dismissed.
    env.sim().runFor(0.3);
    EXPECT_FALSE(completed);
    EXPECT_TRUE(top->isBeingDismissed() && middle->isBeingDismissed());
    EXPECT_FALSE(root->isBeingDismissed());
    env.sim().runUntilIdle();
    EXPECT_TRUE(completed);
    EXPECT_FALSE(top->isBeingDismissed() || middle->isBeingDismissed());
    // Both controllers leave in one transition, the top one first at each stage. A gets no
    // callbacks because both were sheets.
    EXPECT_EQ(*journal, (Journal{"C willDisappear@0", "B willDisappear@0", "C didDisappear@0.35",
                                 "B didDisappear@0.35"}));
    EXPECT_EQ(window->topViewController(), root);
    EXPECT_EQ(top->presentingViewController(), nullptr);
    EXPECT_EQ(middle->presentedViewController(), nullptr);
}

// A controller that neither presents nor is presented still runs the dismiss completion, but only
// on a later turn of the main queue.
TEST(UIViewController, DismissWithNothingToDismissStillCompletes) {
    SimulatedEnvironment env;
    auto controller = std::make_shared<UIViewController>();
    bool completed = false;
    controller->dismiss(true, [&] { completed = true; });
    EXPECT_FALSE(completed);
    env.sim().runUntilIdle();
    EXPECT_TRUE(completed);
}

// view() on a controller that no shared_ptr owns dies with that message. The environment is built
// inside the death statement so that it exists where view() runs.
TEST(UIViewController, ViewBeforeSharingIsAContractBreak) {
    EXPECT_DEATH(
        {
            SimulatedEnvironment env;
            UIViewController controller;
            controller.view();
        },
        "before the controller was shared");
}
