/*
 * Drives the liveness checks frame by frame. create assembles the tests, shuffled on request, with
 * the take-photo test appended last, points each test back at the process and activates the first.
 * Handle takes each detector answer, picks a face or follows the chosen one by track identifier,
 * and passes it to the running test when the delegate allows it. Losing the followed face resets
 * every test and starts again from the first. Handle only reports a finished test; moving on waits
 * for beginNextTest. Tests send instructions and the final photo back through the
 * LivenessTestDelegate methods, which the process forwards or stores.
 */
#include "lumora/Model/LivenessProcess.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "lumora/Model/LivenessTests/TakePhotoLivenessTest.h"
#include "lumora/Utilities/RandomSource.h"
#include "platform/Foundation/Print.h"

namespace lumora {

using namespace platform;

std::shared_ptr<LivenessProcess> LivenessProcess::create(
    std::weak_ptr<LivenessProcessDelegate> delegate,
    std::vector<std::shared_ptr<LivenessTest>> livenessTests, bool randomize) {
    auto process =
        std::make_shared<LivenessProcess>(Key{}, std::move(delegate), std::move(livenessTests));
    // The shuffle runs before the take-photo test is appended, so that test stays last in any
    // order.
    if (randomize) process->randomizeTestsOrder();
    // The final check requires yaw and roll within −5…5, a smile probability below 0.8 and each
    // eye's open probability at least 0.75.
    process->livenessTests.push_back(
        TakePhotoLivenessTest::create(ClosedRange{-5, 5}, 0.8f, 0.75f));
    // Only now does a weak reference to the process exist for the tests to keep.
    process->setTestsDelegate();
    // Activates index 0, which always exists because the take-photo test was just appended; the
    // delegate hears of that start here.
    process->resetProcess();
    return process;
}

LivenessProcess::LivenessProcess(Key, std::weak_ptr<LivenessProcessDelegate> delegate,
                                 std::vector<std::shared_ptr<LivenessTest>> livenessTests)
    : livenessTests(std::move(livenessTests)), delegate(std::move(delegate)) {}

void LivenessProcess::setTestsDelegate() {
    for (const auto& test : livenessTests) test->setDelegate(weak_from_this());
}

bool LivenessProcess::isLastTest() const {
    // For example, with three tests only index 2 is the last.
    return static_cast<std::int64_t>(livenessTests.size()) == currentTestIndex + 1;
}

void LivenessProcess::resetProcess() {
    for (const auto& test : livenessTests) test->reset();
    // Neither the followed face nor the first-frame flag is cleared here, so a restart alone does
    // not drop the face or repeat the first-frame report.
    justFinishedTest = false;
    finished = false;
    activateTest(0);
}

void LivenessProcess::checkIfCurrentTestFinished() {
    if (!runningTest_()->isFinished()) return;
    // With three tests, finishing index 0 or 1 gives a single-test report, while finishing index 2
    // ends the whole process.
    if (currentTestIndex + 1 < static_cast<std::int64_t>(livenessTests.size())) {
        // A finished test stays finished until beginNextTest runs, so without this flag every
        // later frame would report it again.
        if (justFinishedTest) return;
        justFinishedTest = true;
        if (auto d = delegate.lock()) d->livenessProcessFinishedSingleTest(currentTestIndex);
        return;
    }
    if (auto d = delegate.lock()) d->livenessProcessFinishedAllTestsSuccessfully();
    // Set after the report; from then on Handle returns at once, so the all-passed report is made
    // only once.
    finished = true;
}

bool LivenessProcess::isTrackingAnyFace() const {
    return trackedFace != nullptr;
}

double LivenessProcess::absoluteSquaredDistanceInPixelsBetween(const LandmarkPoint& point1,
                                                               const LandmarkPoint& point2) {
    const double dx = point1.x - point2.x;
    const double dy = point1.y - point2.y;
    return dx * dx + dy * dy;
}

DetectedFaceRef LivenessProcess::getClosestFaceToCamera(
    const std::vector<DetectedFaceRef>& faces) const {
    // Starting at 0 means a face whose eyes lie at one point (distance 0) can never be chosen, and
    // an empty list gives null.
    double largest = 0;
    DetectedFaceRef chosen;
    for (const auto& face : faces) {
        if (!face) continue;
        auto right = face->landmark(LandmarkKind::rightEye);
        auto left = face->landmark(LandmarkKind::leftEye);
        if (!right || !left) continue;
        // Strictly larger: the earlier face keeps a tie, and a NaN distance never wins.
        const double distance =
            absoluteSquaredDistanceInPixelsBetween(right->location, left->location);
        if (distance > largest) {
            largest = distance;
            chosen = face;
        }
    }
    return chosen;
}

DetectedFaceRef LivenessProcess::followedFaceIn_(const std::vector<DetectedFaceRef>& faces) const {
    for (const auto& face : faces) {
        // Called only while a face is tracked, so trackedFace is not null here.
        if (face && face->trackId == trackedFace->trackId) return face;
    }
    return nullptr;
}

void LivenessProcess::Handle(const std::vector<DetectedFaceRef>& faces,
                             const CMSampleBufferRef& buffer) {
    if (finished) return;
    // A delegate may drop its last reference to the process from inside a report.
    auto self = shared_from_this();
    // Reported once for the process's lifetime, because resetProcess does not clear this flag.
    if (!hasProcessedFirstFrame) {
        hasProcessedFirstFrame = true;
        if (auto d = delegate.lock()) d->livenessProcessFirstFrame();
    }
    // An empty frame does not count as losing the face: the followed face and the running test are
    // kept.
    if (faces.empty()) {
        if (auto d = delegate.lock()) d->livenessProcessHasValidFace(false);
        return;
    }
    const bool wasTracking = isTrackingAnyFace();
    auto face = wasTracking ? followedFaceIn_(faces) : getClosestFaceToCamera(faces);
    // Nothing followed and no face that can be chosen (none has both eyes apart): a frame
    // without a valid face, which changes nothing else. Restarting here would restart the checks,
    // and report it to the host, on every such frame.
    if (!face && !wasTracking) {
        if (auto d = delegate.lock()) d->livenessProcessHasValidFace(false);
        return;
    }
    // A face was followed but none of this frame's faces carries its track identifier, so every
    // test starts over.
    if (!face) {
        if (auto d = delegate.lock()) d->livenessProcessFaceLost();
        trackedFace = nullptr;
        resetProcess();
        return;
    }
    if (auto d = delegate.lock()) d->livenessProcessHasValidFace(true);
    // A newly chosen face is kept even when the delegate then refuses to advance.
    if (!wasTracking) {
        trackedFace = face;
        if (auto d = delegate.lock()) d->livenessProcessFaceFound();
    }
    auto d = delegate.lock();
    if (!d || !d->livenessProcessCanAdvance()) return;
    // The strong reference is dropped before the test runs, so the process holds the delegate only
    // for the check.
    d.reset();
    auto test = runningTest_();
    // Keeps the newest record of the followed face, the one the test is about to see.
    trackedFace = face;
    test->handleFace(face, buffer);
    checkIfCurrentTestFinished();
}

void LivenessProcess::activateTest(std::int64_t index) {
    currentTestIndex = index;
    // The test is reset before the delegate hears of its start, so the first report for it comes
    // with progress 0.
    runningTest_()->reset();
    if (auto d = delegate.lock()) d->livenessProcessWillStartSingleTest(index);
}

void LivenessProcess::randomizeTestsOrder() {
    std::shuffle(livenessTests.begin(), livenessTests.end(), RandomSource::generator());
}

void LivenessProcess::beginNextTest() {
    if (!runningTest_()->isFinished()) return;
    // After the last test there is nothing to begin.
    if (isLastTest()) return;
    // activateTest reports the start before the flag is cleared.
    activateTest(currentTestIndex + 1);
    justFinishedTest = false;
}

bool LivenessProcess::isTestProcessing() const {
    return runningTest_()->isProcessing();
}

std::shared_ptr<UIImage> LivenessProcess::getLastFramePhoto() const {
    return lastFramePhoto;
}

void LivenessProcess::receiveTestInstructions(Localization::Keys instructionKey, float progress) {
    if (auto d = delegate.lock()) d->livenessProcessReceive(instructionKey, progress);
}

void LivenessProcess::setFinalPhotoFrame(std::shared_ptr<UIImage> photo) {
    // Kept until replaced; a restart does not clear it.
    lastFramePhoto = std::move(photo);
}

const std::shared_ptr<LivenessTest>& LivenessProcess::runningTest_() const {
    // Any index outside the list stops the program.
    if (currentTestIndex < 0 || currentTestIndex >= static_cast<std::int64_t>(livenessTests.size()))
        fatalError("No liveness test at index " + std::to_string(currentTestIndex) + ".");
    return livenessTests[currentTestIndex];
}

}  // namespace lumora
