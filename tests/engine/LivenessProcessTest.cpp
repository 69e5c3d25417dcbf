/*
 * Drives LivenessProcess on a simulated clock, with a RecordingDelegate taking its reports and
 * ScriptedTests that are finished by hand. It checks that the take-photo test is appended last and
 * is never shuffled, and that one face is followed by its tracking identifier. Among several
 * faces, the one with the largest eye distance is chosen, and tests see faces only while the
 * delegate allows advancing. The process waits for beginNextTest between tests and finishes
 * exactly once. It owns its tests and frees them when dropped, even from inside one of its own
 * reports, but does not keep its delegate alive.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>

#include "LivenessFixtures.h"
#include "lumora/Model/LivenessProcess.h"
#include "lumora/Model/LivenessTests/TakePhotoLivenessTest.h"
#include "lumora/Utilities/RandomSource.h"
#include "platform/Simulation/SimulatedEnvironment.h"

using namespace platform;
using namespace lumora;
using namespace lumora::testing;
using Events = std::vector<std::string>;

namespace {

// Each test assigns process itself; scripted keeps the fixture's own references, so the
// hand-finished tests can be inspected and finished.
class LivenessProcessTest : public ::testing::Test {
  protected:
    // A process running `count` scripted tests before the take-photo test.
    std::shared_ptr<LivenessProcess> makeProcess(int count = 0) {
        std::vector<std::shared_ptr<LivenessTest>> list;
        for (int i = 0; i < count; ++i) {
            scripted.push_back(std::make_shared<ScriptedTest>(i));
            list.push_back(scripted.back());
        }
        // false keeps the given order; the process appends the take-photo test after the list.
        return LivenessProcess::create(delegate, list, false);
    }
    // One detector answer, `seconds` after the previous one.
    void hand(const std::vector<DetectedFaceRef>& faces, double seconds = 0.1) {
        // The clock moves before each answer, so timers such as the take-photo hold can fire
        // between frames.
        env.sim().runFor(seconds);
        process->Handle(faces, buffer);
    }

    SimulatedEnvironment env;
    std::shared_ptr<RecordingDelegate> delegate = std::make_shared<RecordingDelegate>();
    std::vector<std::shared_ptr<ScriptedTest>> scripted;
    std::shared_ptr<LivenessProcess> process;
    CMSampleBufferRef buffer = frame();
};

}  // namespace

TEST_F(LivenessProcessTest, ConstructionAppendsTheTakePhotoTestAndAnnouncesTheFirst) {
    process = makeProcess();
    ASSERT_EQ(process->livenessTests.size(), 1u);
    EXPECT_TRUE(process->getLivenessTest<TakePhotoLivenessTest>());
    EXPECT_FALSE(process->getLivenessTest<ScriptedTest>());
    // Construction already announces test 0 before any frame arrives.
    EXPECT_EQ(delegate->take(), Events{"willStart 0"});
    EXPECT_FALSE(process->finished);
    EXPECT_FALSE(process->isTrackingAnyFace());

    process = makeProcess(2);
    EXPECT_EQ(process->livenessTests.size(), 3u);
    EXPECT_EQ(process->getLivenessTest<ScriptedTest>(), scripted[0]);
    EXPECT_EQ(process->livenessTests.back(), process->getLivenessTest<TakePhotoLivenessTest>());
    // The process registers itself as each test's delegate, held weakly.
    EXPECT_EQ(scripted[0]->delegate.lock(), process);
}

TEST_F(LivenessProcessTest, RandomOrderShufflesOnlyTheGivenTests) {
    bool reordered = false;
    // Each of 8 seeds must keep a permutation of ids 0–5 with the take-photo test at index 6, and
    // at least one seed must actually change the order.
    for (std::uint64_t seed = 1; seed <= 8; ++seed) {
        RandomSource::seed(seed);
        std::vector<std::shared_ptr<LivenessTest>> list;
        for (int i = 0; i < 6; ++i) list.push_back(std::make_shared<ScriptedTest>(i));
        auto shuffled = LivenessProcess::create(delegate, list, true);
        ASSERT_EQ(shuffled->livenessTests.size(), 7u);
        EXPECT_TRUE(std::dynamic_pointer_cast<TakePhotoLivenessTest>(shuffled->livenessTests[6]));
        std::vector<int> ids;
        for (int i = 0; i < 6; ++i)
            ids.push_back(std::dynamic_pointer_cast<ScriptedTest>(shuffled->livenessTests[i])->id);
        reordered |= !std::is_sorted(ids.begin(), ids.end());
        std::sort(ids.begin(), ids.end());
        EXPECT_EQ(ids, (std::vector<int>{0, 1, 2, 3, 4, 5}));
    }
    EXPECT_TRUE(reordered);
}

// First frame, a frame without faces, a face that comes back, a face that is replaced, and
// frames whose faces cannot be chosen.
TEST_F(LivenessProcessTest, FollowsOneFaceByItsTrackingIdentifier) {
    process = makeProcess(1);
    delegate->take();
    auto first = share(readyFace(1));
    // firstAgain shares identifier 1 with a different eye distance; other has identifier 2 and a
    // larger distance, 200.
    auto firstAgain = share(readyFace(1, 130));
    auto other = share(readyFace(2, 200));
    auto noEyes = DetectedFace{};

    hand({});
    // The first frame of all reports firstFrame before the result for its (empty) face list.
    EXPECT_EQ(delegate->take(), (Events{"firstFrame", "noValidFace"}));
    hand({first});
    EXPECT_EQ(delegate->take(), (Events{"validFace", "faceFound"}));
    EXPECT_EQ(process->trackedFace, first);
    hand({});
    // An empty frame gives noValidFace but no faceLost, and the test is not handed anything.
    EXPECT_EQ(delegate->take(), Events{"noValidFace"});
    EXPECT_EQ(scripted[0]->faces.size(), 1u);
    // The followed face is found by its identifier, not by eye distance.
    hand({other, firstAgain});
    EXPECT_EQ(delegate->take(), Events{"validFace"});
    EXPECT_EQ(scripted[0]->faces, (std::vector{first, firstAgain}));
    EXPECT_EQ(process->trackedFace, firstAgain);
    EXPECT_EQ(scripted[0]->resets, 2);  // made, activated

    hand({other});
    // Only another identifier present: the followed face is lost and the checks restart at test 0,
    // and the new face is not adopted on that same frame.
    EXPECT_EQ(delegate->take(), (Events{"faceLost", "willStart 0"}));
    EXPECT_FALSE(process->isTrackingAnyFace());
    EXPECT_EQ(scripted[0]->faces.size(), 2u);
    // Faces none of which can be chosen (no eyes, or eyes that coincide) are no valid face: the
    // checks are not restarted for them.
    const int resets = scripted[0]->resets;
    // readyFace(3, 0) places both eyes on the same point, so its eye distance is 0.
    hand({share(noEyes), share(readyFace(3, 0))});
    hand({share(noEyes)});
    EXPECT_EQ(delegate->take(), (Events{"noValidFace", "noValidFace"}));
    EXPECT_EQ(scripted[0]->resets, resets);
    hand({other});
    // A frame after the loss adopts the face again and announces it as found.
    EXPECT_EQ(delegate->take(), (Events{"validFace", "faceFound"}));
    EXPECT_EQ(scripted[0]->faces.back(), other);
}

TEST_F(LivenessProcessTest, ChoosesTheFaceWithTheLargestEyeDistance) {
    constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
    constexpr double kInf = std::numeric_limits<double>::infinity();
    constexpr double kMissing = -1;  // no left-eye landmark
    struct Case {
        std::vector<double> distances;
        std::optional<std::size_t> chosen;
    } cases[] = {
        {{100, 50, 60}, 0}, {{100, 100}, 0},     {{50, 100}, 1},   {{0}, std::nullopt},
        {{0, 0, 5}, 2},     {{kMissing, 10}, 1}, {{kMissing}, {}}, {{kNaN, 10}, 1},
        {{kInf, 10}, 0},    {{}, std::nullopt},  {{1e200, 10}, 0},
    };
    process = makeProcess();
    for (const auto& c : cases) {
        std::vector<DetectedFaceRef> faces;
        for (double d : c.distances) {
            // Negative coordinates are ordinary input.
            auto face = readyFace(int(faces.size()), d, -400, -250);
            // readyFace lists the right eye first, so pop_back removes the left one.
            if (d == kMissing) face.landmarks.pop_back();
            faces.push_back(share(face));
        }
        auto chosen = process->getClosestFaceToCamera(faces);
        if (c.chosen)
            EXPECT_EQ(chosen, faces[*c.chosen]) << ::testing::PrintToString(c.distances);
        else
            EXPECT_FALSE(chosen) << ::testing::PrintToString(c.distances);
    }
}

TEST_F(LivenessProcessTest, HundredsOfFacesFollowTheNearestOne) {
    process = makeProcess(1);
    std::vector<DetectedFaceRef> faces;
    // These eye distances run from 20 to 109 (i·37 mod 90 plus 20), so 130 is the one largest,
    // inserted at position 321.
    for (int i = 0; i < 500; ++i) faces.push_back(share(readyFace(i, 20 + (i * 37) % 90)));
    faces.insert(faces.begin() + 321, share(readyFace(9999, 130)));
    hand(faces);
    EXPECT_EQ(process->trackedFace->trackId, 9999);
    // Reversing moves the face elsewhere in the list, but it is still found by its identifier.
    std::reverse(faces.begin(), faces.end());
    hand(faces);
    EXPECT_EQ(scripted[0]->faces.back()->trackId, 9999);
}

TEST_F(LivenessProcessTest, NoTestSeesAFaceUntilTheDelegateLetsItAdvance) {
    process = makeProcess(1);
    delegate->canAdvance = false;
    auto first = share(readyFace(1));
    hand({first});
    hand({share(readyFace(1, 130))});
    EXPECT_TRUE(scripted[0]->faces.empty());
    // While advancing is blocked, the tracked face also stays the first record rather than the
    // newer one.
    EXPECT_EQ(process->trackedFace, first);
    delegate->canAdvance = true;
    hand({share(readyFace(1, 140))});
    EXPECT_EQ(scripted[0]->faces.size(), 1u);
    // Once allowed, the newest record becomes both the tracked face and the first face the test
    // sees.
    EXPECT_EQ(process->trackedFace, scripted[0]->faces[0]);

    // Without a delegate the process counts as not allowed to advance.
    delegate.reset();
    hand({share(readyFace(1, 150))});
    EXPECT_EQ(scripted[0]->faces.size(), 1u);
}

TEST_F(LivenessProcessTest, WaitsForTheScreenBetweenTests) {
    process = makeProcess(2);
    auto face = share(readyFace(1));
    hand({face});
    // The next frame reports finished 0, and from then on the process hands out no test work until
    // beginNextTest.
    scripted[0]->finished = true;
    delegate->take();
    hand({face});
    hand({face});
    EXPECT_EQ(delegate->take(), (Events{"validFace", "finished 0", "validFace"}));
    // The third frame reports only validFace, and the process stays waiting for the screen.
    EXPECT_TRUE(process->justFinishedTest);

    process->beginNextTest();
    EXPECT_EQ(delegate->take(), Events{"willStart 1"});
    EXPECT_EQ(process->currentTestIndex, 1);
    EXPECT_FALSE(process->justFinishedTest);
    process->beginNextTest();  // test 1 has not passed
    EXPECT_EQ(delegate->take(), Events{});
    EXPECT_EQ(process->currentTestIndex, 1);

    // A face loss while the screen shows its mark restarts from the first test.
    scripted[1]->finished = true;
    hand({face});
    // A different identifier while test 1 shows as finished still counts as a face loss and
    // restarts from test 0.
    hand({share(readyFace(2))});
    EXPECT_EQ(delegate->take(), (Events{"validFace", "finished 1", "faceLost", "willStart 0"}));
    process->beginNextTest();
    EXPECT_EQ(process->currentTestIndex, 0);
    // With three tests, indices 0 to 2 are valid; any other index aborts with this message.
    EXPECT_DEATH(process->activateTest(3), "No liveness test at index 3");
}

TEST_F(LivenessProcessTest, LastTestPassingFinishesTheProcessOnce) {
    process = makeProcess();
    auto takePhoto = process->getLivenessTest<TakePhotoLivenessTest>();
    std::vector<DetectedFaceRef> handed;
    for (int i = 0; i < 10; ++i) {
        // Ten frames 0.1 s apart with the eye distance moving between 120 and 122; the photo is
        // not taken yet, and 0.15 s more lets the hold timer fire.
        handed.push_back(share(readyFace(1, 120 + i % 3)));
        hand({handed.back()});
    }
    EXPECT_FALSE(process->finished);
    EXPECT_FALSE(process->getLastFramePhoto());
    env.sim().runFor(0.15);  // the hold timer fires
    ASSERT_TRUE(process->getLastFramePhoto());
    delegate->take();
    auto finishing = share(readyFace(1));
    hand({finishing});
    // The frame after the photo passes the last test and finishes the whole process.
    EXPECT_EQ(delegate->take(), (Events{"validFace", "allFinished"}));
    EXPECT_TRUE(process->finished);
    // The photo's face is the record that came with the photo's frame, not the finishing one.
    EXPECT_EQ(process->trackedFace, finishing);
    EXPECT_EQ(takePhoto->photoFace, handed.back());

    hand({share(readyFace(2))});
    hand({});
    // After finishing, frames and beginNextTest produce no events, and neither the index nor the
    // tracked face changes.
    process->beginNextTest();  // after the last test: nothing to begin
    EXPECT_EQ(delegate->take(), Events{});
    EXPECT_EQ(process->currentTestIndex, 0);
    EXPECT_EQ(process->trackedFace, finishing);
}

TEST_F(LivenessProcessTest, OwnerDroppingTheProcessFreesItAndItsTests) {
    process = makeProcess(1);
    std::weak_ptr<LivenessProcess> weakProcess = process;
    std::weak_ptr<LivenessTest> weakScripted = scripted[0];
    std::weak_ptr<TakePhotoLivenessTest> weakTakePhoto =
        process->getLivenessTest<TakePhotoLivenessTest>();
    // Test 0 is finished and the fixture's own references are dropped, so only the process still
    // owns the tests.
    scripted[0]->finished = true;
    scripted.clear();
    hand({share(readyFace(1))});
    process->beginNextTest();
    hand({share(readyFace(1))});  // the take-photo hold starts
    ASSERT_EQ(weakTakePhoto.lock()->state, TakePhotoLivenessTest::TestState::facePlacedWait);
    delegate->take();
    process.reset();
    EXPECT_TRUE(weakProcess.expired());
    EXPECT_TRUE(weakScripted.expired());
    EXPECT_TRUE(weakTakePhoto.expired());
    env.sim().runFor(2);  // the orphaned hold timer finds nothing to finish
    EXPECT_EQ(delegate->take(), Events{});

    // The process does not keep its delegate alive either.
    process = makeProcess();
    std::weak_ptr<RecordingDelegate> weakDelegate = delegate;
    delegate.reset();
    EXPECT_TRUE(weakDelegate.expired());
    hand({share(readyFace(1))});
    // Without a delegate the process cannot advance, so the take-photo test is never handed a
    // buffer.
    EXPECT_FALSE(process->getLivenessTest<TakePhotoLivenessTest>()->currentBuffer);
}

TEST_F(LivenessProcessTest, DelegateMayDropTheProcessFromInsideAReport) {
    process = makeProcess(1);
    scripted[0]->finished = true;
    // The process's last owner is dropped inside the finished report; that report must be the last
    // event, with nothing recorded afterwards.
    delegate->onEvent = [this](const std::string& event) {
        if (event == "finished 0") process.reset();
    };
    std::weak_ptr<LivenessProcess> weakProcess = process;
    hand({share(readyFace(1))});
    EXPECT_TRUE(weakProcess.expired());
    EXPECT_EQ(delegate->events.back(), "finished 0");
}
