/*
 * Exercises the head-rotation liveness check through a recording delegate. It covers both phases:
 * turning to the chosen side until the yaw reaches 35 degrees, and then coming back into the −5…5
 * range. It also checks the key and progress reported for each frame, that a finished test ignores
 * frames until reset, the seeded random choice of side, and each direction's raw value and label.
 * Every table row builds a fresh Rig, so no row inherits state from another.
 */
#include <gtest/gtest.h>

#include "RecordingTestDelegate.h"
#include "lumora/Model/LivenessTests/HeadRotationLivenessTest.h"
#include "lumora/Utilities/RandomSource.h"

using namespace lumora;
using lumora::testing::faceWith;
using lumora::testing::RecordingTestDelegate;
using Direction = HeadRotationLivenessTest::Direction;
using State = HeadRotationLivenessTest::TestState;
using Key = Localization::Keys;

namespace {

// A head-rotation test as the screen builds it (40 degrees, −5…5), reporting to a recorder.
struct Rig {
    // The delegate member is declared before test, so it already exists when the constructor body
    // hands it over.
    explicit Rig(Direction direction) : test(40, {-5, 5}, direction) { test.setDelegate(delegate); }
    // Hands over one frame and returns its one report.
    RecordingTestDelegate::Report frame(double yaw) {
        test.handleFace(faceWith(yaw), nullptr);
        auto reports = delegate->take();
        EXPECT_EQ(reports.size(), 1u) << "yaw " << yaw;
        // When the count is wrong, the expectation records a failure and a NONE/NaN report takes
        // the place of the missing one, so the row's later checks fail instead of reading past the
        // end.
        return reports.empty() ? RecordingTestDelegate::Report{Key::NONE, NAN} : reports[0];
    }

    std::shared_ptr<RecordingTestDelegate> delegate = std::make_shared<RecordingTestDelegate>();
    HeadRotationLivenessTest test;
};

// One frame's yaw, with the key, progress and state expected after it.
struct Step {
    Direction direction;
    double yaw;
    Key key;
    float progress;
    State next;
};

}  // namespace

TEST(HeadRotationLivenessTest, TurningOutReportsTheSideAndReachesTheWindowOnlyOnTheChosenSide) {
    constexpr Key R = Key::HeadRotationInstructionRight, L = Key::HeadRotationInstructionLeft;
    // Progress is |yaw| / 35 on the chosen side, for example 20 / 35 ≈ 0.571. The turn counts from
    // 35 through 45 (40 ± 5) and moves to backInPlace; 46 overshoots and stays in rotatingHead. A
    // NaN yaw gives 0 and no change, and the left side uses negative yaw.
    const Step steps[] = {
        {Direction::right, -10, R, 0, State::rotatingHead},
        {Direction::right, 0, R, 0, State::rotatingHead},
        {Direction::right, 20, R, 20.0f / 35, State::rotatingHead},
        {Direction::right, 34.9, R, 34.9f / 35, State::rotatingHead},
        {Direction::right, 35, R, 1, State::backInPlace},
        {Direction::right, 45, R, 45.0f / 35, State::backInPlace},
        {Direction::right, 46, R, 46.0f / 35, State::rotatingHead},
        {Direction::right, NAN, R, 0, State::rotatingHead},
        {Direction::left, -40, L, 40.0f / 35, State::backInPlace},
        {Direction::left, -35, L, 1, State::backInPlace},
        {Direction::left, 40, L, 0, State::rotatingHead},
        {Direction::left, -20, L, 20.0f / 35, State::rotatingHead},
    };
    for (const auto& s : steps) {
        Rig rig(s.direction);
        auto report = rig.frame(s.yaw);
        EXPECT_EQ(report.key, s.key) << "yaw " << s.yaw;
        EXPECT_NEAR(report.progress, s.progress, 1e-5) << "yaw " << s.yaw;
        // The rotation phase leaves isProcessing false even once the turn is reached.
        EXPECT_EQ(rig.test.state, s.next) << "yaw " << s.yaw;
        EXPECT_FALSE(rig.test.isProcessing());
    }
    // On the wrong side the report says 0 while the field keeps |yaw| / 35.
    Rig rig(Direction::right);
    rig.frame(-10);
    EXPECT_NEAR(rig.test.progress, 10.0f / 35, 1e-6);
}

TEST(HeadRotationLivenessTest, ComingBackReportsTheRestOfTheWayAndEndsInsideTheRange) {
    constexpr Key B = Key::HeadRotationInstructionBack;
    // On the way back, progress is 1 − |yaw| / 35, which is negative beyond 35 (40 gives about
    // −0.143). The test finishes once |yaw| is 5 or less, and the finishing report still uses that
    // formula: 5 gives 30 / 35 and 0 gives 1.
    const Step steps[] = {
        {Direction::right, 40, B, 1 - 40.0f / 35, State::backInPlace},
        {Direction::right, 10, B, 1 - 10.0f / 35, State::backInPlace},
        {Direction::right, 5.01, B, 1 - 5.01f / 35, State::backInPlace},
        {Direction::right, 5, B, 30.0f / 35, State::finished},
        {Direction::right, -5, B, 30.0f / 35, State::finished},  // the side does not matter
        {Direction::left, 0, B, 1, State::finished},
        {Direction::left, -40, B, 1 - 40.0f / 35, State::backInPlace},
    };
    for (const auto& s : steps) {
        Rig rig(s.direction);
        // Turns fully to the chosen side first, so every row starts in backInPlace.
        rig.frame(s.direction == Direction::right ? 40 : -40);
        ASSERT_EQ(rig.test.state, State::backInPlace);
        auto report = rig.frame(s.yaw);
        EXPECT_EQ(report.key, s.key) << "yaw " << s.yaw;
        EXPECT_NEAR(report.progress, s.progress, 1e-5) << "yaw " << s.yaw;
        EXPECT_EQ(rig.test.state, s.next) << "yaw " << s.yaw;
        // From the return phase on, isProcessing is true, including after the test finishes.
        EXPECT_TRUE(rig.test.isProcessing());
        EXPECT_EQ(rig.test.isFinished(), s.next == State::finished);
    }
}

TEST(HeadRotationLivenessTest, FinishedTestIgnoresFramesAndResetStartsOver) {
    Rig rig(Direction::left);
    rig.frame(-40);
    rig.frame(-2);
    ASSERT_TRUE(rig.test.isFinished());
    for (double yaw : {-40.0, 0.0, 40.0}) rig.test.handleFace(faceWith(yaw), nullptr);
    EXPECT_TRUE(rig.delegate->take().empty());  // in particular, never NONE

    // Reset returns to the rotation phase with zero progress and sends no report of its own.
    rig.test.reset();
    EXPECT_EQ(rig.test.state, State::rotatingHead);
    EXPECT_EQ(rig.test.progress, 0.0f);
    EXPECT_TRUE(rig.delegate->take().empty());
    EXPECT_EQ(rig.frame(-20).key, Key::HeadRotationInstructionLeft);

    // Without a delegate the states move all the same.
    rig.delegate.reset();
    rig.test.handleFace(faceWith(-40), nullptr);
    EXPECT_EQ(rig.test.state, State::backInPlace);
}

TEST(HeadRotationLivenessTest, RandomSideIsDrawnOnceFromTheSeededSource) {
    auto draw = [](std::uint64_t seed) {
        // The side is drawn from RandomSource when the test is constructed, so re-seeding repeats
        // the same 32 sides. A draw never stays random, and both real sides must turn up among the
        // 32.
        RandomSource::seed(seed);
        std::vector<Direction> sides;
        for (int i = 0; i < 32; ++i) {
            sides.push_back(
                HeadRotationLivenessTest(40, {-5, 5}, Direction::random).rotationDirection);
        }
        return sides;
    };
    auto sides = draw(7);
    EXPECT_EQ(sides, draw(7));
    EXPECT_EQ(std::count(sides.begin(), sides.end(), Direction::random), 0);
    EXPECT_GT(std::count(sides.begin(), sides.end(), Direction::left), 0);
    EXPECT_GT(std::count(sides.begin(), sides.end(), Direction::right), 0);

    HeadRotationLivenessTest test(40, {-5, 5}, Direction::random);
    Direction side = test.rotationDirection;
    // Reset keeps the side that was drawn rather than drawing again.
    test.reset();
    EXPECT_EQ(test.rotationDirection, side);
}

TEST(HeadRotationLivenessTest, DirectionRawValuesAndLabels) {
    struct Case {
        Direction direction;
        int raw;
        Key label;
    } cases[] = {
        {Direction::right, 1, Key::HeadRotationInstructionRight},
        {Direction::left, -1, Key::HeadRotationInstructionLeft},
        {Direction::random, 0, Key::TakePhotoInstructionCenterHead},
    };
    for (const auto& c : cases) {
        // Right is 1, left −1 and random 0; random's label is the centre-head instruction.
        EXPECT_EQ(HeadRotationLivenessTest::rawValue(c.direction), c.raw);
        EXPECT_EQ(HeadRotationLivenessTest::fromRawValue(c.raw), c.direction);
        EXPECT_EQ(HeadRotationLivenessTest::directionLabel(c.direction), c.label);
    }
    // Raw values outside −1…1 map to no direction.
    EXPECT_FALSE(HeadRotationLivenessTest::fromRawValue(2));
    EXPECT_FALSE(HeadRotationLivenessTest::fromRawValue(-2));
}
