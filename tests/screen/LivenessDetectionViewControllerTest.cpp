/*
 * Checks the liveness screen's construction and contracts. It covers which liveness tests the
 * engine gets from the requested checks, how detection parameters reach the smile test, the
 * eyes-check switch, which state is read-only, the look set on load and appearance, and that a
 * layout without an outlet stops at the stage that needs it. Most tests build screens through the
 * fixture's make and shown helpers. The layout tests point the framework bundle at a temporary
 * copy and undo that when the copy goes out of scope.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>
#include <vector>

#include "ScreenFixture.h"
#include "lumora/Model/LivenessTests/HeadRotationLivenessTest.h"
#include "lumora/Model/LivenessTests/SmileLivenessTest.h"
#include "lumora/Model/LivenessTests/TakePhotoLivenessTest.h"
#include "lumora/Utilities/FrameworkBundle.h"
#include "lumora/ViewsAndControllers/LivenessDetectionViewController.h"
#include "platform/FaceDetection/FaceDetector.h"
#include "platform/Foundation/NSTemporaryDirectory.h"
#include "platform/UIKit/PhotoAlbum.h"
#include "platform/UIKit/UIApplication.h"
#include "screen/DrawingOrder.h"
#include "support/NoAttributesCoder.h"

using namespace lumora;
using lumora::testing::ScreenFixture;
using platform::UIColor;
using Keys = Localization::Keys;
using Direction = HeadRotationLivenessTest::Direction;

namespace {

// The engine's tests as "smile", "left", "right" and "photo".
std::vector<std::string> testNames(const LivenessProcess& process) {
    // Tests of any other type are skipped, so the result can be shorter than livenessTests; the
    // order follows the engine's list.
    std::vector<std::string> names;
    for (const auto& test : process.livenessTests) {
        if (std::dynamic_pointer_cast<SmileLivenessTest>(test)) {
            names.push_back("smile");
        } else if (auto head = std::dynamic_pointer_cast<HeadRotationLivenessTest>(test)) {
            // Any direction other than left reads as "right", which is why the construction test
            // checks separately that random has been resolved.
            names.push_back(head->rotationDirection == Direction::left ? "left" : "right");
        } else if (std::dynamic_pointer_cast<TakePhotoLivenessTest>(test)) {
            names.push_back("photo");
        }
    }
    return names;
}

// The screen's parameters when none are given; the fifth range, 0.8 to 1, is the one a smile test
// takes, as the smile test below checks.
const FaceDetectionParameters kDefaults({-5, 5}, {-5, 5}, {0.75, 1}, {0.75, 1}, {0.8, 1});

using ScreenConstruction = ScreenFixture;

}  // namespace

TEST_F(ScreenConstruction, BuildsOneTestPerCheckInOrderThenThePhotoTest) {
    using C = LivenessChecks;
    struct Case {
        std::vector<C> checks;
        std::vector<std::string> tests;
    };
    // No checks still gives the photo test, duplicates are kept, the checks' order is kept, and
    // the photo test always comes last.
    const std::vector<Case> cases = {
        {{}, {"photo"}},
        {{C::smileDetection}, {"smile", "photo"}},
        {{C::headRotationRight, C::smileDetection, C::headRotationLeft},
         {"right", "smile", "left", "photo"}},
        {{C::smileDetection, C::smileDetection, C::headRotationLeft, C::headRotationLeft},
         {"smile", "smile", "left", "left", "photo"}},
    };
    for (const auto& c : cases) {
        auto screen = make(c.checks);
        ASSERT_NE(screen->livenessProcess, nullptr);
        EXPECT_EQ(testNames(*screen->livenessProcess), c.tests);
        // Every screen built without explicit parameters reports exactly kDefaults.
        EXPECT_EQ(screen->detectionParameters(), kDefaults);
    }

    // Random rotations pick a side each; head-rotation tests use 40 degrees within −5 … 5.
    auto random = make({C::headRotationRandom, C::headRotationRandom});
    // Two random checks give two head-rotation tests plus the photo test, so indexes 0 and 1 are
    // the rotations.
    ASSERT_EQ(random->livenessProcess->livenessTests.size(), 3u);
    for (int i = 0; i < 2; ++i) {
        auto head = std::dynamic_pointer_cast<HeadRotationLivenessTest>(
            random->livenessProcess->livenessTests[i]);
        ASSERT_NE(head, nullptr);
        // Random is resolved into left or right when the test is built; which side is not checked.
        EXPECT_NE(head->rotationDirection, Direction::random);
        EXPECT_EQ(head->maxAngle, 40);
        EXPECT_EQ(head->angleRange, (ClosedRange{-5, 5}));
    }
}

// Host parameters are stored as given, and the smile test copies the fifth range once, at
// construction.
TEST_F(ScreenConstruction, SmileTestTakesTheSmilingRangeOfItsConstruction) {
    const FaceDetectionParameters host({-10, 10}, {-8, 8}, {0.5, 1}, {0.6, 1}, {0.3, 0.9});
    auto screen = LivenessDetectionViewController::create(
        LivenessParameters({LivenessChecks::smileDetection}), host);
    EXPECT_EQ(screen->detectionParameters(), host);
    auto smile = screen->livenessProcess->getLivenessTest<SmileLivenessTest>();
    ASSERT_NE(smile, nullptr);
    EXPECT_EQ(smile->smileRange, (ClosedRange{0.3f, 0.9f}));
    // The time to smile is 1 whatever parameters are passed.
    EXPECT_EQ(smile->timeToSmile, 1.0f);

    // Replacing the parameters later changes what the screen reports but leaves the smile test's
    // copied range untouched.
    screen->setDetectionParameters(kDefaults);
    EXPECT_EQ(screen->detectionParameters(), kDefaults);
    EXPECT_EQ(smile->smileRange, (ClosedRange{0.3f, 0.9f}));

    auto byDefault = make();
    EXPECT_EQ(byDefault->livenessProcess->getLivenessTest<SmileLivenessTest>()->smileRange,
              (ClosedRange{0.8f, 1}));
}

// Turning the eyes check off sets the photo test's flag and the analytics timeout_capture; turning
// it on again clears only the flag, so timeout_capture stays set once set.
TEST_F(ScreenConstruction, EyesCheckSwitchMarksTheRecordForGood) {
    auto screen = make();
    auto photo = screen->livenessProcess->getLivenessTest<TakePhotoLivenessTest>();
    screen->setEyesCheckEnable(true);
    EXPECT_FALSE(photo->disableEyesCheck);
    EXPECT_FALSE(screen->analytics().timeout_capture);
    screen->setEyesCheckEnable(false);
    EXPECT_TRUE(photo->disableEyesCheck);
    EXPECT_TRUE(screen->analytics().timeout_capture);
    screen->setEyesCheckEnable(true);
    EXPECT_FALSE(photo->disableEyesCheck);
    EXPECT_TRUE(screen->analytics().timeout_capture);
}

// The screen's capture state and the camera's video gravity can be read from outside, not written.
template <class S>
concept WritesAdvance = requires(S& s) {
    // Each concept is true only when the assignment in it compiles; the test below expects every
    // one to be false, so these members can be read but not assigned from outside.
    s.canAdvanceTests = true;
};
template <class S>
concept WritesAnimate = requires(S& s) {
    s.canAnimateInstructions = true;
};
template <class S>
concept WritesFaceState = requires(S& s) {
    s.faceState = S::FaceFeedbackState::HAS_FACE;
};
template <class S>
concept WritesCount = requires(S& s) {
    s.difFrameCount = 5;
};
template <class S>
concept WritesLock = requires(S& s) {
    s.isUpdatingInstruction = true;
};
template <class S>
concept WritesLastText = requires(S& s) {
    s.lastInstruction = std::string("x");
};
template <class S>
concept WritesStart = requires(S& s) {
    s.startingTime = 1.0;
};
template <class S>
concept WritesGravity = requires(S& s) {
    s.videoGravity = CamCoreVideoGravity::resize;
};

TEST_F(ScreenConstruction, InternalStateIsReadableButNotWritableFromOutside) {
    // These are constant expressions, so the check is settled at compile time; the reads further
    // down give the starting values.
    EXPECT_FALSE(WritesAdvance<LivenessDetectionViewController>);
    EXPECT_FALSE(WritesAnimate<LivenessDetectionViewController>);
    EXPECT_FALSE(WritesFaceState<LivenessDetectionViewController>);
    EXPECT_FALSE(WritesCount<LivenessDetectionViewController>);
    EXPECT_FALSE(WritesLock<LivenessDetectionViewController>);
    EXPECT_FALSE(WritesLastText<LivenessDetectionViewController>);
    EXPECT_FALSE(WritesStart<LivenessDetectionViewController>);
    EXPECT_FALSE(WritesGravity<CamCoreViewController>);

    auto screen = make();
    EXPECT_FALSE(screen->canAdvanceTests);
    EXPECT_FALSE(screen->canAnimateInstructions);
    EXPECT_EQ(screen->faceState, LivenessDetectionViewController::FaceFeedbackState::NO_FACE);
    EXPECT_EQ(screen->difFrameCount, 0);
    EXPECT_FALSE(screen->isUpdatingInstruction);
    // lastInstruction is dereferenced to reach an optional, which starts empty.
    EXPECT_FALSE(screen->lastInstruction->has_value());
    EXPECT_EQ(screen->startingTime, 0);
    EXPECT_EQ(screen->videoGravity, CamCoreVideoGravity::resizeAspect);
}

// A screen decoded from a layout coder with no attributes gets default parameters but no liveness
// parameters and no engine.
TEST_F(ScreenConstruction, FromALayoutDecoderHasDefaultsAndNoProcess) {
    lumora::testing::NoAttributesCoder coder("LivenessDetectionViewController");
    auto screen = LivenessDetectionViewController::create(coder);
    ASSERT_NE(screen, nullptr);
    EXPECT_EQ(screen->detectionParameters(), kDefaults);
    EXPECT_EQ(screen->livenessProcess, nullptr);
    EXPECT_FALSE(screen->livenessParameters.has_value());
    // Without an engine, switching the eyes check off leaves the analytics record unmarked.
    screen->setEyesCheckEnable(false);
    EXPECT_FALSE(screen->analytics().timeout_capture);
}

TEST_F(ScreenConstruction, ViewLoadAndAppearanceSetTheInitialLook) {
    auto screen = shown();
    auto preview = screen->previewView.lock();
    ASSERT_NE(preview, nullptr);
    // The preview, instructions and correct mark all start fully transparent.
    EXPECT_EQ(preview->alpha, 0);
    EXPECT_EQ(screen->instructionsView.lock()->alpha, 0);
    EXPECT_EQ(screen->correctImage.lock()->alpha, 0);
    EXPECT_NE(screen->correctImage.lock()->image, nullptr);
    EXPECT_NE(screen->faceSquareFrame.lock()->image, nullptr);
    EXPECT_EQ(screen->instructionsLabel.lock()->text,
              Localization::forKey(Keys::LivenessInstructionFaceToRange));
    EXPECT_EQ(screen->noFaceLabel.lock()->text, Localization::forKey(Keys::NoFaceInstruction));
    auto progress = screen->progressView.lock();
    EXPECT_EQ(progress->progress, 0);
    // The progress tint is 0, 165 and 58 out of 255 in each channel, fully opaque.
    EXPECT_EQ(progress->progressTintColor, UIColor(0, 165.0 / 255, 58.0 / 255, 1));
    EXPECT_EQ(progress->trackTintColor, UIColor::displayP3(1, 1, 1, 0.3));
    EXPECT_TRUE(screen->customFlashView.lock()->isHidden);
    auto face = screen->faceFeedback.lock();
    EXPECT_EQ(face->frame(), platform::CGRect::zero());
    EXPECT_EQ(face->layer()->borderWidth, 1);
    EXPECT_EQ(face->layer()->borderColor, UIColor(0.631, 0.819, 0.423, 1).cgColor());

    // Camera settings and the detector.
    EXPECT_EQ(screen->defaultCamera, CameraSelection::front);
    EXPECT_FALSE(screen->pinchToZoom);
    EXPECT_FALSE(screen->swipeToZoom);
    EXPECT_FALSE(screen->doubleTapCameraSwitch);
    EXPECT_TRUE(screen->tapToFocus);
    // Only tap-to-focus is on among the camera gestures.
    EXPECT_EQ(screen->videoQuality, CamCoreViewController::VideoQuality::resolution3840x2160);
    // The camera delegate is read atomically and held weakly; it must be the screen itself.
    EXPECT_EQ(screen->cameraDelegate.load().lock().get(),
              static_cast<CamCoreViewControllerDelegate*>(screen.get()));
    ASSERT_NE(screen->faceDetector, nullptr);
    platform::FaceDetectorOptions options;
    options.landmarkDetection = platform::FaceDetectorOptions::LandmarkDetection::all;
    options.classification = platform::FaceDetectorOptions::Classification::all;
    options.tracking = true;
    // The detector is built with every landmark, every classification and tracking on; all other
    // options keep their defaults.
    EXPECT_EQ(screen->faceDetector->options, options);

    // Appearance: idle timer off, the overlay inside the preview below the instructions, close
    // button shown.
    EXPECT_TRUE(platform::UIApplication::shared().isIdleTimerDisabled);
    auto overlay = screen->circleFrame;
    ASSERT_NE(overlay, nullptr);
    EXPECT_EQ(overlay->superview(), preview);
    EXPECT_EQ(overlay->frame(), preview->bounds());
    // The layout places the instructions in the preview (so that they fade with it), and the
    // preview brings them to its front: they are drawn in front of the overlay.
    EXPECT_EQ(preview->subviews().back(), screen->instructionsView.lock());
    EXPECT_TRUE(lumora::testing::drawnInFront(
        *screen->view(), screen->instructionsView.lock().get(), overlay.get()));
    const auto& ring = overlay->subviews().front();
    // The ring's diameter is 0.9 of the preview's width; a 400-point-wide preview gives a
    // 360-point ring centred in the preview.
    const double radius = preview->bounds().width() * 0.45;
    EXPECT_EQ(ring->frame().width(), 2 * radius);
    EXPECT_EQ(ring->frame().midX(), preview->frame().width() / 2);
    EXPECT_EQ(ring->frame().midY(), preview->frame().height() / 2);
    EXPECT_EQ(ring->backgroundColor, UIColor(10.0 / 255, 185.0 / 255, 1, 1));
    EXPECT_EQ(overlay->backgroundColor, UIColor::blackColor().withAlphaComponent(0.9));
    EXPECT_FALSE(screen->closeButton.lock()->isHidden);

    // A later appearance makes no second overlay and shows the close button again.
    screen->closeButton.lock()->isHidden = true;
    // A second appearance reuses circleFrame, so the preview still holds exactly one
    // CircleFrameView.
    screen->viewDidAppear(false);
    EXPECT_EQ(screen->circleFrame, overlay);
    EXPECT_EQ(std::count_if(preview->subviews().begin(), preview->subviews().end(),
                            [](const auto& v) {
                                return std::dynamic_pointer_cast<CircleFrameView>(v) != nullptr;
                            }),
              1);
    EXPECT_FALSE(screen->closeButton.lock()->isHidden);

    // Disappearance switches the idle timer back on.
    window->setRootViewController(std::make_shared<platform::UIViewController>());
    env.sim().runFor(0.1);
    EXPECT_FALSE(platform::UIApplication::shared().isIdleTimerDisabled);
}

TEST_F(ScreenConstruction, FaceStateRawValues) {
    using State = LivenessDetectionViewController::FaceFeedbackState;
    // Every state's raw value converts back to the same state.
    for (auto state : {State::NO_FACE, State::ANIMATING, State::HAS_FACE}) {
        EXPECT_EQ(LivenessDetectionViewController::fromRawValue(
                      LivenessDetectionViewController::rawValue(state)),
                  state);
    }
    EXPECT_EQ(LivenessDetectionViewController::rawValue(State::HAS_FACE), "HAS_FACE");
    // Raw values are matched exactly, so a lower-case name gives no state.
    EXPECT_FALSE(LivenessDetectionViewController::fromRawValue("no_face").has_value());
}

// ---- Broken contracts ----

namespace {

// A copy of the framework bundle whose screen layout lacks one outlet.
class LayoutWithout {
  public:
    // Copies the two images and a rewritten layout into a temporary folder, then points the
    // framework bundle at it. It must be constructed before the screen loads its view.
    explicit LayoutWithout(const std::string& outletName) {
        const auto source = frameworkBundle()->bundlePath();
        folder_ = std::filesystem::path(platform::NSTemporaryDirectory()) /
                  ("screen-layout-without-" + outletName);
        std::filesystem::create_directories(folder_);
        // Only these two images are copied, so the layout may use no other bundle resource.
        for (const char* image : {"CorrectMark.png", "FaceSquareFrame.png"}) {
            std::filesystem::copy_file(source / image, folder_ / image,
                                       std::filesystem::copy_options::overwrite_existing);
        }
        std::ifstream in(source / "LivenessDetectionViewLayout.json");
        auto layout = nlohmann::json::parse(in);
        dropOutlet(layout, outletName);
        std::ofstream(folder_ / "LivenessDetectionViewLayout.json") << layout.dump();
        // The destructor clears the override and deletes the folder, so each case starts again
        // from the real bundle.
        setFrameworkBundleOverride(std::make_shared<platform::Bundle>(folder_));
    }
    ~LayoutWithout() {
        setFrameworkBundleOverride(nullptr);
        std::filesystem::remove_all(folder_);
    }

  private:
    static void dropOutlet(nlohmann::json& view, const std::string& name) {
        // value returns the empty default when a view has no outlet. Every view in the tree whose
        // outlet equals the name loses it, through the recursion into subviews.
        if (view.value("outlet", "") == name) view.erase("outlet");
        if (view.contains("subviews")) {
            for (auto& subview : view["subviews"]) dropOutlet(subview, name);
        }
    }
    std::filesystem::path folder_;
};

using ScreenDeathTest = ScreenFixture;

}  // namespace

// Both the plain initialiser and the one taking a layout name and bundle stop with a message
// containing "not available".
TEST_F(ScreenDeathTest, UnavailableInitialisersStop) {
    // In threadsafe style the child process re-runs the test binary up to the death statement
    // instead of forking the current state.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(std::make_shared<LivenessDetectionViewController>(), "not available");
    EXPECT_DEATH(std::make_shared<LivenessDetectionViewController>("Other", nullptr),
                 "not available");
}

TEST_F(ScreenDeathTest, LayoutWithoutARequiredOutletStopsWhereItIsNeeded) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The stages are cumulative and their order matters: the case loop computes a stage's
    // predecessor by subtracting one from it.
    enum class Stage { load, appearance, crossFade, never };
    struct Case {
        std::string outlet;
        Stage stopsAt;
    };
    const std::vector<Case> cases = {
        {"instructionsView", Stage::load},     {"noFaceLabel", Stage::load},
        {"previewView", Stage::appearance},    {"noFaceView", Stage::crossFade},
        {"faceSquareFrame", Stage::crossFade}, {"correctImage", Stage::never},
        {"progressView", Stage::never},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.outlet);
        LayoutWithout layout(c.outlet);
        auto run = [&](Stage upTo) {
            auto screen = make();
            screen->view();
            if (upTo == Stage::load) return;
            screen->viewDidAppear(false);
            if (upTo == Stage::appearance) return;
            // With instructions allowed to animate, two valid-face reports and a second of
            // simulated time reach the cross-fade.
            letInstructionsAnimate(*screen);
            screen->livenessProcessHasValidFace(true);
            screen->livenessProcessHasValidFace(true);
            env.sim().runFor(1);
        };
        // Layouts without these outlets must survive a full run.
        if (c.stopsAt == Stage::never) {
            run(Stage::crossFade);
            continue;
        }
        // The stages before the stop run outside the death check, so they must survive. For
        // previewView, loading passes, then the run through appearance must die with "outlet".
        if (c.stopsAt != Stage::load) run(Stage(int(c.stopsAt) - 1));
        EXPECT_DEATH(run(c.stopsAt), "outlet");
    }
}

// One thread reads while the main thread alternates between two values 2000 times; each read must
// equal one whole value, never fields mixed from both.
TEST_F(ScreenConstruction, DetectionParametersMayBeReplacedWhileTheFrameQueueReadsThem) {
    auto screen = make();
    const FaceDetectionParameters host({-10, 10}, {-8, 8}, {0.5, 1}, {0.6, 1}, {0.3, 0.9});
    std::thread frameQueue([&screen, host] {
        for (int i = 0; i < 2000; ++i) {
            auto read = screen->detectionParameters();
            ASSERT_TRUE(read == kDefaults || read == host);
        }
    });
    for (int i = 0; i < 2000; ++i) screen->setDetectionParameters(i % 2 ? host : kDefaults);
    frameQueue.join();
}

// A taken still photo is saved to the environment's in-memory album.
TEST_F(ScreenConstruction, StillPhotoGoesToTheAlbumInMemory) {
    auto screen = make();
    // A 2 × 1 bitmap with 8 bytes, four per pixel.
    auto photo =
        platform::UIImage::make(platform::CGImage::make(2, 1, std::vector<std::uint8_t>(8)));
    screen->camCoreDidTake(*screen, photo);
    auto saved = env.service<platform::PhotoAlbum>().photos();
    ASSERT_EQ(saved.size(), 1u);
    // The saved image shares the taken image's bitmap.
    EXPECT_EQ(saved.front()->cgImage, photo->cgImage);
}
