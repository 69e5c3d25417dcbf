/*
 * Tests the shared application and device: each `SimulatedEnvironment` starts them afresh, opened
 * URLs are recorded in order, background tasks get identifiers and have their expiration handlers
 * run on the main queue, and leaving and returning post lifecycle notifications in order.
 */
#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>
#include <vector>

#include "platform/Foundation/NotificationCenter.h"
#include "platform/Simulation/SimulatedEnvironment.h"
#include "platform/UIKit/UIApplication.h"
#include "platform/UIKit/UIDevice.h"

using namespace platform;

TEST(UIApplication, EachEnvironmentStartsActiveInPortraitWithTheIdleTimerOn) {
    {
        SimulatedEnvironment env;
        UIApplication::shared().isIdleTimerDisabled = true;
        UIApplication::shared().openSettings();
        UIDevice::current().orientation = UIDeviceOrientation::faceUp;
    }
    SimulatedEnvironment env;
    auto& app = UIApplication::shared();
    EXPECT_FALSE(app.isIdleTimerDisabled);
    EXPECT_EQ(app.statusBarOrientation, UIInterfaceOrientation::portrait);
    EXPECT_EQ(app.applicationState, UIApplication::State::active);
    EXPECT_TRUE(app.openedURLs().empty());
    EXPECT_EQ(UIDevice::current().orientation, UIDeviceOrientation::portrait);
    EXPECT_TRUE(UIDevice::current().isMultitaskingSupported);
}

TEST(UIApplication, RecordsWhatItOpens) {
    SimulatedEnvironment env;
    auto& app = UIApplication::shared();
    app.openSettings();
    EXPECT_TRUE(app.open(URL::fileURLWithPath("/tmp/a.mov")));
    auto opened = app.openedURLs();
    ASSERT_EQ(opened.size(), 2u);
    EXPECT_EQ(opened[0].absoluteString(), UIApplication::openSettingsURLString);
    EXPECT_EQ(opened[1].path(), "/tmp/a.mov");
}

// Each task gets a distinct identifier that is never `UIBackgroundTaskInvalid`. Ending a task
// twice, or ending the invalid identifier, changes nothing.
TEST(UIApplication, BackgroundTasksOpenEndAndExpire) {
    SimulatedEnvironment env;
    auto& app = UIApplication::shared();
    int expired = 0;
    auto first = app.beginBackgroundTask(nullptr);
    auto second = app.beginBackgroundTask([&] { ++expired; });
    EXPECT_NE(first, UIBackgroundTaskInvalid);
    EXPECT_NE(first, second);
    EXPECT_EQ(app.openBackgroundTasks(), (std::set<UIBackgroundTaskIdentifier>{first, second}));

    app.endBackgroundTask(first);
    app.endBackgroundTask(first);                    // already ended: ignored
    app.endBackgroundTask(UIBackgroundTaskInvalid);  // ignored
    EXPECT_EQ(app.openBackgroundTasks(), (std::set<UIBackgroundTaskIdentifier>{second}));

    // Only `second` is still open, so only its handler is due, and that handler runs only when the
    // main queue is drained. Expiry does not close the task; it stays open until it is ended.
    app.expireBackgroundTasks();
    EXPECT_EQ(expired, 0) << "expiration handlers run on the main queue";
    env.sim().runUntilIdle();
    EXPECT_EQ(expired, 1);
    app.endBackgroundTask(second);
    EXPECT_TRUE(app.openBackgroundTasks().empty());
}

TEST(UIApplication, LeavingAndComingBackPostTheLifeCycleNotifications) {
    SimulatedEnvironment env;
    auto& app = UIApplication::shared();
    auto observer = std::make_shared<int>(0);
    std::vector<std::string> seen;
    for (const auto& name : {UIApplication::didEnterBackgroundNotification,
                             UIApplication::willEnterForegroundNotification}) {
        // One observer is registered for both names, so the order of `seen` gives the order in
        // which the two notifications were posted.
        NotificationCenter::defaultCenter().addObserver(
            observer, name, nullptr, [&](const Notification& n) { seen.push_back(n.name); });
    }
    app.enterBackground();
    EXPECT_EQ(app.applicationState, UIApplication::State::background);
    app.enterForeground();
    EXPECT_EQ(app.applicationState, UIApplication::State::active);
    EXPECT_EQ(seen, (std::vector<std::string>{"UIApplicationDidEnterBackgroundNotification",
                                              "UIApplicationWillEnterForegroundNotification"}));
}
