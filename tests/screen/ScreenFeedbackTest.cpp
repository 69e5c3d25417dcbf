/*
 * Checks what the capture screen shows in answer to engine callbacks. The face-presence cross-fade
 * is tracked through faceState and difFrameCount. The instruction line changes only on a repeated
 * request and is locked for half a second after a change. The tests also cover the progress bar,
 * the passed-test mark that hands over to the next test, and the rectangle drawn over the detected
 * face. Screens come from the fixture's shown(); animating() also runs the first-frame start so
 * that cross-fades may begin.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "ScreenFixture.h"
#include "lumora/Model/LivenessTests/SmileLivenessTest.h"
#include "platform/CoreMedia/CVPixelBuffer.h"
#include "platform/UIKit/UIViewAnimationObserver.h"

using namespace lumora;
using lumora::testing::ScreenFixture;
using Keys = Localization::Keys;
using State = LivenessDetectionViewController::FaceFeedbackState;

namespace {

class ScreenFeedback : public ScreenFixture {
  protected:
    // Returns a shown screen that is past letInstructionsAnimate, the only state in which a
    // presence report can start a cross-fade.
    std::shared_ptr<LivenessDetectionViewController> animating() {
        auto screen = shown();
        letInstructionsAnimate(*screen);
        return screen;
    }
    // Resolves a key to the localized string that the label and lastInstruction are compared with.
    static std::string text(Keys key) { return Localization::forKey(key); }
    // Reads the label through its weak pointer, so the screen's view must already be loaded, as
    // shown() ensures.
    static std::optional<std::string> shownText(LivenessDetectionViewController& screen) {
        return screen.instructionsLabel.lock()->text;
    }
};

}  // namespace

// Worked cases: two true reports start ANIMATING and reset the count to 0. A single true leaves
// the count at 1. A false between two trues resets it, so it ends at 1. False reports agree with
// NO_FACE and count nothing. If instructions may not animate yet, no report counts.
TEST_F(ScreenFeedback, PresenceCrossFadeStartsOnTheSecondDisagreeingReport) {
    struct Case {
        bool canAnimate;
        std::vector<bool> reports;
        State state;
        std::int64_t count;
    };
    const std::vector<Case> cases = {
        {true, {true, true}, State::ANIMATING, 0},
        {true, {true}, State::NO_FACE, 1},
        {true, {true, false, true}, State::NO_FACE, 1},
        {true, {false, false, false}, State::NO_FACE, 0},
        {false, {true, true, true, true}, State::NO_FACE, 0},
    };
    // Each case gets a fresh screen, so counts never carry over between cases.
    for (const auto& c : cases) {
        auto screen = shown();
        if (c.canAnimate) letInstructionsAnimate(*screen);
        for (bool report : c.reports) screen->livenessProcessHasValidFace(report);
        EXPECT_EQ(screen->faceState, c.state) << ::testing::PrintToString(c.reports);
        EXPECT_EQ(screen->difFrameCount, c.count) << ::testing::PrintToString(c.reports);
    }
}

// A cross-fade lasts as long as its slowest fade. Reports that arrive during it change neither the
// state nor the count.
TEST_F(ScreenFeedback, CrossFadesEndWithTheirSlowestFadeAndIgnoreReportsMeanwhile) {
    auto screen = animating();
    auto overlay = screen->circleFrame;
    screen->livenessProcessHasValidFace(true);
    screen->livenessProcessHasValidFace(true);
    ASSERT_EQ(screen->faceState, State::ANIMATING);
    env.sim().runFor(0.55);  // the overlay's 0.6 s fade-in is the slowest
    screen->livenessProcessHasValidFace(false);
    EXPECT_EQ(screen->faceState, State::ANIMATING);
    EXPECT_EQ(screen->difFrameCount, 0);
    env.sim().runFor(0.1);
    ASSERT_EQ(screen->faceState, State::HAS_FACE);
    EXPECT_EQ(screen->noFaceView.lock()->alpha, 0);
    EXPECT_EQ(screen->faceSquareFrame.lock()->alpha, 0);
    EXPECT_EQ(screen->instructionsView.lock()->alpha, 1);
    EXPECT_FALSE(overlay->isHidden);
    EXPECT_EQ(overlay->alpha, 1);

    // A lost face sends no presence report and changes nothing on screen.
    const auto label = shownText(*screen);
    screen->livenessProcessHasValidFace(false);
    // A face-lost call between two false reports leaves the count at 1, so the second false report
    // still starts the fade to NO_FACE.
    screen->livenessProcessFaceLost();
    EXPECT_EQ(screen->difFrameCount, 1);
    EXPECT_EQ(shownText(*screen), label);
    screen->livenessProcessHasValidFace(false);
    ASSERT_EQ(screen->faceState, State::ANIMATING);
    // The fade back to NO_FACE ends between 0.29 s and 0.31 s, which puts it at 0.3 s.
    env.sim().runFor(0.29);
    EXPECT_EQ(screen->faceState, State::ANIMATING);
    env.sim().runFor(0.02);
    ASSERT_EQ(screen->faceState, State::NO_FACE);
    EXPECT_EQ(screen->instructionsView.lock()->alpha, 0);
    EXPECT_EQ(overlay->alpha, 0);
    EXPECT_EQ(screen->noFaceView.lock()->alpha, 1);
    EXPECT_EQ(screen->faceSquareFrame.lock()->alpha, 1);
}

// In each case the overlay starts no 0.6 s fade, so the cross-fade ends with the 0.3 s fades:
// HAS_FACE by 0.31 s.
TEST_F(ScreenFeedback, CrossFadeEndsWhenTheOverlayDeclinesItsFade) {
    const std::vector<std::pair<std::string, std::function<void(LivenessDetectionViewController&)>>>
        cases = {
            {"no overlay", [](LivenessDetectionViewController& s) { s.circleFrame.reset(); }},
            {"overlay may not animate",
             [](LivenessDetectionViewController& s) { s.circleFrame->canAnimate = false; }},
            {"overlay already shown",
             [](LivenessDetectionViewController& s) { s.circleFrame->setOverallAlpha(1); }},
            {"overlay busy",
             [](LivenessDetectionViewController& s) { s.circleFrame->isAnimating = true; }},
        };
    for (const auto& [name, prepare] : cases) {
        auto screen = animating();
        // Applied after animating(), so the change hits the overlay just before the two reports
        // that start the cross-fade.
        prepare(*screen);
        screen->livenessProcessHasValidFace(true);
        screen->livenessProcessHasValidFace(true);
        env.sim().runFor(0.31);
        EXPECT_EQ(screen->faceState, State::HAS_FACE) << name;
    }
}

// Worked cases: A alone and A, B, A, B leave the initial face-to-range text, because no request
// follows an equal one. Any A, A pair switches the line. lastInstruction always holds the latest
// request, shown or not.
TEST_F(ScreenFeedback, EngineInstructionsChangeTheLineOnlyWhenAskedTwiceInARow) {
    const Keys A = Keys::SmileInstructionTime;
    const Keys B = Keys::TakePhotoInstructionStay;
    struct Case {
        std::vector<Keys> reports;
        Keys shown;
    };
    const std::vector<Case> cases = {
        {{A}, Keys::LivenessInstructionFaceToRange},          {{A, A}, A},    {{A, A, A}, A},
        {{A, B, A, B}, Keys::LivenessInstructionFaceToRange}, {{B, A, A}, A},
    };
    for (const auto& c : cases) {
        auto screen = shown();
        for (auto key : c.reports) screen->livenessProcessReceive(key, 0.5);
        // One second lets any label fade finish, so alpha is back at 1.
        env.sim().runFor(1);
        EXPECT_EQ(shownText(*screen), text(c.shown)) << ::testing::PrintToString(c.reports.size());
        EXPECT_EQ(screen->lastInstruction.get(), text(c.reports.back()));
        EXPECT_EQ(screen->instructionsLabel.lock()->alpha, 1);
    }
}

// Trace: the old text stays for about 0.1 s of fade-out and the new text is in by 0.2 s. The lock
// lasts from 0.49 s to 0.51 s, so the finished-all-tests text sent at 0.4 s is lost. The screen's
// own face-found text needs only one call to show.
TEST_F(ScreenFeedback, AChangeLocksTheLineForHalfASecondDroppingEveryRequest) {
    const Keys A = Keys::HeadRotationInstructionLeft;
    auto screen = shown();
    auto label = screen->instructionsLabel.lock();
    const auto before = label->text;
    screen->livenessProcessReceive(A, 0);
    screen->livenessProcessReceive(A, 0);
    EXPECT_TRUE(screen->isUpdatingInstruction);
    env.sim().runFor(0.1);
    EXPECT_EQ(label->text, before) << "the old text stays until the fade-out ends";
    env.sim().runFor(0.1);
    EXPECT_EQ(label->text, text(A));
    env.sim().runFor(0.2);  // 0.4 s: the screen's own text is dropped too
    screen->livenessProcessFinishedAllTestsSuccessfully();
    env.sim().runFor(0.09);
    EXPECT_TRUE(screen->isUpdatingInstruction);
    env.sim().runFor(0.02);
    EXPECT_FALSE(screen->isUpdatingInstruction);
    EXPECT_EQ(label->text, text(A));
    screen->livenessProcessFaceFound();
    env.sim().runFor(0.16);
    EXPECT_EQ(label->text, text(Keys::LivenessInstructionFaceFound));
}

// With an empty label the first request changes the line at once, with no repeat needed. A request
// equal to the shown text takes no lock.
TEST_F(ScreenFeedback, EmptyOrAlreadyShownLineSkipsTheDebounce) {
    const Keys A = Keys::TakePhotoInstructionEyes;
    auto screen = shown();
    auto label = screen->instructionsLabel.lock();
    label->text.reset();
    screen->livenessProcessReceive(A, 0);
    EXPECT_TRUE(screen->isUpdatingInstruction);
    // The first request went straight to the line, so no earlier request was stored.
    EXPECT_FALSE(screen->lastInstruction->has_value());
    env.sim().runFor(0.6);
    EXPECT_EQ(label->text, text(A));

    screen->livenessProcessReceive(A, 0);
    EXPECT_FALSE(screen->isUpdatingInstruction) << "the line shows it already: no lock";
    EXPECT_EQ(screen->lastInstruction.get(), text(A));
}

// The bar shows the progress passed with a request. It hides when all tests finish and shows again
// on face-found.
TEST_F(ScreenFeedback, ProgressBarAndPassedTestMarkThenTheNextTest) {
    auto screen = shown();
    auto bar = screen->progressView.lock();
    screen->livenessProcessReceive(Keys::SmileInstructionTime, 1.5f);
    EXPECT_FALSE(bar->isHidden);
    EXPECT_EQ(bar->progress, 1.5f);
    screen->livenessProcessFinishedAllTestsSuccessfully();
    EXPECT_TRUE(bar->isHidden);
    screen->livenessProcessFaceFound();
    EXPECT_FALSE(bar->isHidden);
    env.sim().runFor(1);

    // The smile test has passed: the mark fades for 0.7 s, then the process begins the next test.
    auto process = screen->livenessProcess;
    // Marks the smile test as finished, so livenessProcessFinishedSingleTest takes the passed
    // path.
    process->getLivenessTest<SmileLivenessTest>()->state = SmileLivenessTest::TestState::finished;
    auto mark = screen->correctImage.lock();
    std::vector<std::pair<double, platform::CGFloat>> markFades;  // duration, alpha it starts from
    // Records each animation's duration together with the mark's alpha as it starts.
    env.service<platform::UIViewAnimationObserver>().willAnimate = [&](double duration) {
        markFades.emplace_back(duration, mark->alpha);
    };
    screen->livenessProcessFinishedSingleTest(0);
    env.service<platform::UIViewAnimationObserver>().willAnimate = nullptr;
    EXPECT_TRUE(bar->isHidden);
    // The mark flashes to 0.9 and fades out from there (the text's own fade comes first).
    ASSERT_FALSE(markFades.empty());
    EXPECT_EQ(markFades.back(), (std::pair<double, platform::CGFloat>{0.7, 0.9}));
    // alpha is the model value, set to the fade's target at once while the 0.7 s fade plays.
    EXPECT_EQ(mark->alpha, 0);
    // The process moves on when the mark's fade ends: still test 0 at 0.69 s, test 1 at 0.71 s.
    env.sim().runFor(0.69);
    EXPECT_EQ(process->currentTestIndex, 0);
    env.sim().runFor(0.02);
    EXPECT_EQ(process->currentTestIndex, 1);
    env.sim().runFor(1);
    EXPECT_EQ(shownText(*screen), text(Keys::LivenessInstructionPassedTest));
}

// Maps a face box in bitmap coordinates onto the preview. The border is the primary colour when
// the box lies inside the bitmap and the error colour when it does not.
TEST_F(ScreenFeedback, FaceRectangleCoversTheFaceBoxOnThePreview) {
    auto screen = shown();
    auto view = screen->faceFeedback.lock();
    // Without a face and frame the rectangle is hidden.
    screen->updateFaceFeedback(nullptr, nullptr);
    EXPECT_TRUE(view->isHidden);
    auto layer = screen->getPreviewLayer();
    if (!layer) GTEST_SKIP() << "the camera controller has no preview layer yet";

    // A 1280 × 720 bitmap: the upright image is 720 wide and 1280 high.
    auto frame = platform::CMSampleBuffer::make(platform::CVPixelBuffer::make(
        1280, 720, 1280 * 4, std::vector<std::uint8_t>(1280 * 720 * 4)));
    struct Case {
        // The eyes sit at y 340 and 380, so they are 40 apart and centred on y 360. The box is 4 ×
        // 40 = 160 along y, starting at 280.
        double eyesX;  // both eyes on one column of the bitmap, 40 pixels apart
        platform::CGColor border;
    };
    // For eyesX 1250 the box runs from 1250 + 21.3 − 106.7 ≈ 1164.7 to ≈ 1378 along x. That is
    // past 1280, so the border is the error colour. For eyesX 600 it stays inside, so the border
    // is the primary colour.
    for (const auto& c : {Case{600, screen->primaryColor}, Case{1250, screen->errorColor}}) {
        auto face = std::make_shared<platform::DetectedFace>();
        face->landmarks = {{platform::LandmarkKind::leftEye, {c.eyesX, 340}},
                           {platform::LandmarkKind::rightEye, {c.eyesX, 380}}};
        screen->updateFaceFeedback(face, frame);
        // The box is 160 wide (along the bitmap's y) and 213.3 high (along its x).
        const double h = 160 / 0.75;
        // The box is centred 0.1·h past the eyes' column. Each side is divided by the bitmap's
        // size to give the 0–1 rectangle the preview layer converts.
        const platform::CGRect metadata((c.eyesX + 0.1 * h - h / 2) / 1280, 280.0 / 720, h / 1280,
                                        160.0 / 720);
        EXPECT_FALSE(view->isHidden);
        EXPECT_EQ(view->frame(), layer->rectForMetadataOutputRect(metadata).standardized());
        EXPECT_EQ(view->layer()->borderColor, c.border);
    }
}
