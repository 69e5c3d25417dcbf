#include <gtest/gtest.h>

#include <cmath>

#include "RecordingTestDelegate.h"
#include "lumora/Model/LivenessTests/SmileLivenessTest.h"
#include "platform/Simulation/SimulatedEnvironment.h"

using namespace lumora;
using lumora::testing::faceWith;
using lumora::testing::RecordingTestDelegate;
using State = SmileLivenessTest::TestState;
using Key = Localization::Keys;

namespace {

constexpr double kSmiling = 0.9;
constexpr double kNeutral = 0.1;

// A smile test as the screen builds it (0.8…1, held 1 s), reporting to a recording delegate.
class SmileLivenessTestTest : public ::testing::Test {
  protected:
    SmileLivenessTestTest() { test->setDelegate(delegate); }

    void frame(double smile) { test->handleFace(faceWith(0, smile), nullptr); }
    // The one report the last frame made.
    RecordingTestDelegate::Report onlyReport() {
        auto reports = delegate->take();
        EXPECT_EQ(reports.size(), 1u);
        EXPECT_EQ(reports.empty() ? Key::NONE : reports[0].key, Key::SmileInstructionTime);
        return reports.empty() ? RecordingTestDelegate::Report{Key::NONE, NAN} : reports[0];
    }
    void run(double seconds) { environment.sim().runFor(seconds); }

    platform::SimulatedEnvironment environment;
    std::shared_ptr<RecordingTestDelegate> delegate = std::make_shared<RecordingTestDelegate>();
    std::shared_ptr<SmileLivenessTest> test = SmileLivenessTest::create({0.8f, 1.0f}, 1.0f);
};

}  // namespace

TEST_F(SmileLivenessTestTest, StartsAHoldOnlyInsideTheRangeBoundsIncluded) {
    struct Case {
        double smile;
        State expected;
    } cases[] = {
        {0.79, State::begin},  {0.8, State::smiling},  {0.95, State::smiling},
        {1.0, State::smiling}, {1.0001, State::begin}, {NAN, State::begin},
        {-1, State::begin},
    };
    for (const auto& c : cases) {
        test->reset();
        frame(c.smile);
        EXPECT_EQ(test->state, c.expected) << c.smile;
        EXPECT_EQ(onlyReport().progress, 0.0f) << c.smile;
        EXPECT_FALSE(test->isProcessing()) << c.smile;
    }
}

TEST_F(SmileLivenessTestTest, HeldSmileReportsItsShareAndPassesWhenTheTimerFires) {
    frame(kSmiling);
    EXPECT_EQ(onlyReport().progress, 0.0f);
    run(0.5);
    frame(kSmiling);
    EXPECT_NEAR(onlyReport().progress, 0.5f, 1e-4);
    EXPECT_TRUE(test->isProcessing());
    run(0.25);
    frame(kSmiling);
    EXPECT_NEAR(onlyReport().progress, 0.75f, 1e-4);
    EXPECT_FALSE(test->isFinished());

    run(0.25);
    EXPECT_TRUE(test->isFinished());
    frame(kSmiling);
    frame(kNeutral);
    EXPECT_TRUE(delegate->take().empty());
    EXPECT_EQ(test->state, State::finished);
}

TEST_F(SmileLivenessTestTest, BrokenSmileReportsTheProgressReachedThenZeroAndItsTimerNeverFires) {
    frame(kSmiling);
    delegate->take();
    run(0.4);
    frame(kNeutral);
    EXPECT_NEAR(onlyReport().progress, 0.4f, 1e-4);
    EXPECT_EQ(test->state, State::begin);
    EXPECT_NEAR(test->progress, 0.4f, 1e-4);  // kept until the next frame
    frame(kNeutral);
    EXPECT_EQ(onlyReport().progress, 0.0f);

    run(5);
    EXPECT_FALSE(test->isFinished());
    EXPECT_TRUE(delegate->take().empty());  // nothing happens between frames

    // A new hold starts from zero and needs its full second.
    frame(kSmiling);
    run(0.9);
    EXPECT_FALSE(test->isFinished());
    run(0.1);
    EXPECT_TRUE(test->isFinished());
}

TEST_F(SmileLivenessTestTest, ResetStopsAPendingHoldSilently) {
    frame(kSmiling);
    run(0.5);
    frame(kSmiling);
    delegate->take();

    test->reset();
    EXPECT_EQ(test->state, State::begin);
    EXPECT_EQ(test->progress, 0.0f);
    EXPECT_TRUE(test->isProcessing());  // reset leaves the flag alone
    EXPECT_TRUE(delegate->take().empty());
    run(5);
    EXPECT_FALSE(test->isFinished());

    frame(kSmiling);
    EXPECT_EQ(onlyReport().progress, 0.0f);
    run(1);
    EXPECT_TRUE(test->isFinished());
    test->reset();  // a finished test goes back to the start as well
    EXPECT_EQ(test->state, State::begin);
}

TEST_F(SmileLivenessTestTest, RunsWithoutADelegateAndOutlivesNothingItReportsTo) {
    delegate.reset();  // the test does not keep its delegate alive
    frame(kSmiling);
    run(1);
    EXPECT_TRUE(test->isFinished());

    // A test dropped during a hold is gone when its timer comes due; the timer must not touch it.
    auto dropped = SmileLivenessTest::create({0.8f, 1.0f}, 1.0f);
    dropped->handleFace(faceWith(0, kSmiling), nullptr);
    std::weak_ptr<SmileLivenessTest> watch = dropped;
    dropped.reset();
    EXPECT_TRUE(watch.expired());
    run(2);
}
