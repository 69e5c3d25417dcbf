/*
 * Tests `NotificationCenter::defaultCenter`. Observers register for a name and an optional sender,
 * and a post reaches matching observers in the order they registered. The centre holds observers
 * weakly, and one removal drops all of an observer's registrations. Blocks may change the
 * registrations or post again while a post is running. Each `SimulatedEnvironment` starts with an
 * empty centre.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/Foundation/NotificationCenter.h"
#include "platform/Simulation/SimulatedEnvironment.h"

using namespace platform;

namespace {

// A centre of a fresh environment, a log of deliveries and two possible senders.
class NotificationCenterTest : public ::testing::Test {
  protected:
    // Registers `observer` for `name`, logging `tag` for each delivery.
    void observe(const std::shared_ptr<void>& observer, const std::string& name,
                 const std::shared_ptr<void>& sender, const std::string& tag) {
        // The block captures `tag` by value, so it stays valid after this call returns.
        center.addObserver(observer, name, sender,
                           [this, tag](const Notification&) { log.push_back(tag); });
    }
    // Returns the deliveries so far and clears the log for the next case.
    std::vector<std::string> takeLog() { return std::exchange(log, {}); }

    SimulatedEnvironment env;
    // Members are set up in the order they are declared, so this runs after `env` exists and gets
    // that environment's centre.
    NotificationCenter& center = NotificationCenter::defaultCenter();
    std::vector<std::string> log;
    std::shared_ptr<int> session1 = std::make_shared<int>(1);
    std::shared_ptr<int> session2 = std::make_shared<int>(2);
};

}  // namespace

TEST_F(NotificationCenterTest, DeliversByNameAndSenderInRegistrationOrder) {
    auto a = std::make_shared<int>(0), b = std::make_shared<int>(0), c = std::make_shared<int>(0);
    observe(b, "start", session1, "b:start from 1");
    observe(a, "start", nullptr, "a:start");
    observe(c, "stop", nullptr, "c:stop");
    observe(a, "stop", session2, "a:stop from 2");

    struct Case {
        std::string name;
        std::shared_ptr<void> sender;
        std::vector<std::string> expected;
    };
    // A registration with no sender matches posts from any sender. One with a sender matches only
    // that sender. A post with no sender reaches only registrations without one. "b" comes before
    // "a" because it registered first.
    const std::vector<Case> cases = {
        {"start", session1, {"b:start from 1", "a:start"}},
        {"start", session2, {"a:start"}},
        {"start", nullptr, {"a:start"}},
        {"stop", session2, {"c:stop", "a:stop from 2"}},
        {"stop", session1, {"c:stop"}},
        {"other", session1, {}},
    };
    for (const auto& test : cases) {
        center.post(test.name, test.sender);
        EXPECT_EQ(takeLog(), test.expected) << test.name;
    }
}

TEST_F(NotificationCenterTest, NotificationCarriesNameAndSender) {
    auto observer = std::make_shared<int>(0);
    Notification seen;
    // The block copies the notification out, so the test can check it after the post.
    center.addObserver(observer, "start", nullptr, [&](const Notification& n) { seen = n; });
    center.post("start", session1);
    EXPECT_EQ(seen.name, "start");
    EXPECT_EQ(seen.object, session1);
}

TEST_F(NotificationCenterTest, ObserversAreHeldWeaklyAndSkippedOnceGone) {
    auto gone = std::make_shared<int>(0), staying = std::make_shared<int>(0);
    std::weak_ptr<int> watch = gone;
    observe(gone, "start", nullptr, "gone");
    observe(staying, "start", nullptr, "staying");
    // Drops the last strong reference; the registration remains but its observer is gone.
    gone.reset();
    EXPECT_TRUE(watch.expired()) << "the centre does not keep its observers alive";
    center.post("start");
    EXPECT_EQ(takeLog(), (std::vector<std::string>{"staying"}));
}

TEST_F(NotificationCenterTest, RemovalDropsEveryRegistrationOfTheObserverAtOnce) {
    auto removed = std::make_shared<int>(0), other = std::make_shared<int>(0);
    observe(removed, "start", nullptr, "removed:start");
    observe(removed, "stop", session1, "removed:stop");
    observe(other, "stop", nullptr, "other:stop");
    // Removing an observer covers both of its names and senders.
    center.removeObserver(removed);
    center.post("start");
    center.post("stop", session1);
    EXPECT_EQ(takeLog(), (std::vector<std::string>{"other:stop"}));
}

TEST_F(NotificationCenterTest, BlocksMayRemoveAddAndPostDuringAPost) {
    auto first = std::make_shared<int>(0), second = std::make_shared<int>(0);
    // Inside the post of "stop", this block removes "second", adds a new registration and posts
    // "later".
    center.addObserver(first, "stop", nullptr, [&](const Notification&) {
        log.push_back("first");
        center.removeObserver(second);  // as a controller leaving the screen would
        observe(first, "later", nullptr, "first:later");
        center.post("later");
    });
    observe(second, "stop", nullptr, "second");
    center.post("stop");
    // "first:later" comes straight after "first", so the nested post is delivered before the outer
    // one resumes. "second" gets nothing, though it was registered when "stop" was posted.
    EXPECT_EQ(takeLog(), (std::vector<std::string>{"first", "first:later"}))
        << "an observer removed during a post gets nothing more from it";
}

TEST(NotificationCenter, EachEnvironmentStartsWithAnEmptyCentre) {
    auto observer = std::make_shared<int>(0);
    int delivered = 0;
    {
        SimulatedEnvironment env;
        // This registration belongs to the inner environment's centre, which ends with that
        // environment.
        NotificationCenter::defaultCenter().addObserver(observer, "n", nullptr,
                                                        [&](const Notification&) { ++delivered; });
    }
    SimulatedEnvironment env;
    NotificationCenter::defaultCenter().post("n");
    // The observer is still alive, yet nothing is delivered, so the new environment's centre
    // starts empty.
    EXPECT_EQ(delivered, 0);
}
