/*
 * Implements the capture screen's main-thread side: two-step construction that builds one liveness
 * test per requested check, the view lifecycle that wires outlets, camera, face detector and the
 * round overlay, and the liveness engine's callbacks, which drive instructions, progress and the
 * face-presence cross-fades. Engine reports of face presence pass a two-report debounce and then
 * run a four-fade cross-fade joined in animationDispatch, with faceState held at ANIMATING until
 * the group empties. Every instruction report also moves the analytics clock, which charges
 * elapsed time to the key current until then; finish() and analytics() fold those per-key totals
 * into the record. create() must make the screen shared before initialize() runs, since the
 * process and many callbacks capture self_().
 */
#include "lumora/ViewsAndControllers/LivenessDetectionViewController.h"

#include <algorithm>
#include <limits>

#include "lumora/Model/LivenessTests/HeadRotationLivenessTest.h"
#include "lumora/Model/LivenessTests/SmileLivenessTest.h"
#include "lumora/Model/LivenessTests/TakePhotoLivenessTest.h"
#include "lumora/Utilities/FaceGeometry.h"
#include "lumora/Utilities/FrameworkBundle.h"
#include "lumora/Utilities/SampleBufferImage.h"
#include "platform/Dispatch/DispatchQueue.h"
#include "platform/Foundation/Environment.h"
#include "platform/Foundation/Print.h"
#include "platform/Foundation/Timer.h"
#include "platform/UIKit/PhotoAlbum.h"
#include "platform/UIKit/UIApplication.h"

namespace lumora {

using Keys = Localization::Keys;
using platform::CGFloat;
using platform::CGRect;

namespace {

// Passed to the camera controller as the layout to load from the framework bundle; it is the same
// text as the header's layoutName.
constexpr const char* kLayoutName = "LivenessDetectionViewLayout";

// An outlet the operation cannot do without: a layout that does not connect it is broken.
template <class T>
std::shared_ptr<T> required(const std::weak_ptr<T>& outlet, const char* name) {
    // Locking fails both when the layout never connected the outlet and when the view has since
    // been released; either way the program stops rather than carry on with a half-built screen.
    auto view = outlet.lock();
    if (!view) {
        platform::fatalError(
            std::string("LivenessDetectionViewController: the layout connects no '") + name +
            "' outlet");
    }
    return view;
}

FaceDetectionParameters defaultDetectionParameters() {
    // The fallback set that initialize installs when the host gave none; smile tests built
    // afterwards copy their smiling range from whichever set is installed.
    return FaceDetectionParameters({-5, 5}, {-5, 5}, {0.75, 1}, {0.75, 1}, {0.8, 1});
}

// Millisecond sums and differences saturate instead of overflowing.
std::int64_t saturatingSum(std::int64_t a, std::int64_t b) {
    std::int64_t result;
    // On overflow the sign of b decides the side, since only a positive b can push the sum past
    // the top: max + 1 gives max, and min + (−1) gives min.
    if (!__builtin_add_overflow(a, b, &result)) return result;
    return b > 0 ? std::numeric_limits<std::int64_t>::max()
                 : std::numeric_limits<std::int64_t>::min();
}

std::int64_t saturatingDifference(std::int64_t a, std::int64_t b) {
    std::int64_t result;
    // Subtracting a negative b can only overflow upward, e.g. max − (−1) gives max; subtracting a
    // positive b can only overflow downward, e.g. min − 1 gives min.
    if (!__builtin_sub_overflow(a, b, &result)) return result;
    return b < 0 ? std::numeric_limits<std::int64_t>::max()
                 : std::numeric_limits<std::int64_t>::min();
}

}  // namespace

// ---- FaceFeedbackState ----

std::string LivenessDetectionViewController::rawValue(FaceFeedbackState state) {
    // HAS_FACE breaks out to the shared return, so every enumerator yields its own name.
    switch (state) {
        case FaceFeedbackState::NO_FACE:
            return "NO_FACE";
        case FaceFeedbackState::ANIMATING:
            return "ANIMATING";
        case FaceFeedbackState::HAS_FACE:
            break;
    }
    return "HAS_FACE";
}

std::optional<LivenessDetectionViewController::FaceFeedbackState>
LivenessDetectionViewController::fromRawValue(const std::string& raw) {
    // Inverse of rawValue by trying each state in turn; the match is exact and case-sensitive, so
    // "has_face" gives nullopt.
    for (auto state :
         {FaceFeedbackState::NO_FACE, FaceFeedbackState::ANIMATING, FaceFeedbackState::HAS_FACE}) {
        if (rawValue(state) == raw) return state;
    }
    return std::nullopt;
}

// ---- Construction ----

LivenessDetectionViewController::LivenessDetectionViewController(
    Key, std::optional<LivenessParameters> livenessParameters,
    std::optional<FaceDetectionParameters> detectionParameters)
    : CamCoreViewController(std::string(kLayoutName), frameworkBundle()),
      livenessParameters(std::move(livenessParameters)),
      detectionParameters_(std::move(detectionParameters)) {
    // Routes the layout's close-button action by its selector name, which must match the name the
    // layout uses.
    bindAction("closeButtonTapp:", &LivenessDetectionViewController::closeButtonTapp);
}

LivenessDetectionViewController::LivenessDetectionViewController() {
    // Both constructors without the Key tag stop the program, so create() is the only working
    // path, and it also runs initialize().
    platform::fatalError("LivenessDetectionViewController() is not available: use create()");
}

LivenessDetectionViewController::LivenessDetectionViewController(
    std::optional<std::string> nibName, std::shared_ptr<platform::Bundle> bundle)
    : CamCoreViewController(std::move(nibName), std::move(bundle)) {
    platform::fatalError(
        "LivenessDetectionViewController(nibName:bundle:) is not available: use create()");
}

LivenessDetectionViewController::~LivenessDetectionViewController() = default;

std::shared_ptr<LivenessDetectionViewController> LivenessDetectionViewController::create(
    LivenessParameters livenessParameters,
    std::optional<FaceDetectionParameters> detectionParameters) {
    // Key is private, so only members can name Key{}, yet make_shared needs a public constructor:
    // the tag provides both.
    auto screen = std::make_shared<LivenessDetectionViewController>(
        Key{}, std::move(livenessParameters), std::move(detectionParameters));
    // initialize() runs only now because self_() relies on shared_from_this, which needs the
    // object to be owned by a shared_ptr already; inside the constructor it would throw.
    screen->initialize();
    return screen;
}

std::shared_ptr<LivenessDetectionViewController> LivenessDetectionViewController::create(
    platform::NSCoder& /*coder*/) {
    // The camera controller decodes nothing of its own, so its plain initialiser stands in for
    // the decoding one; the screen's own attributes come from its fields' defaults.
    auto screen =
        std::make_shared<LivenessDetectionViewController>(Key{}, std::nullopt, std::nullopt);
    screen->initialize();
    return screen;
}

void LivenessDetectionViewController::initialize() {
    // The defaults go in before the early return, so even a screen without liveness parameters has
    // a parameter set for the frame queue to read.
    if (!detectionParameters()) setDetectionParameters(defaultDetectionParameters());
    std::vector<std::shared_ptr<LivenessTest>> tests;
    // Without liveness parameters (the decoder path) no process is built, and livenessProcess
    // stays null.
    if (!livenessParameters) return;
    // The smiling range is copied now, so a later setDetectionParameters does not reach the smile
    // tests already built.
    const ClosedRange smileRange = detectionParameters()->smilingProbabilityRange;
    // One test per check, in the host's order; a check listed twice yields two separate tests,
    // e.g. [smile, headRotationLeft, smile] makes three tests.
    for (auto check : livenessParameters->livenessChecks) {
        using Direction = HeadRotationLivenessTest::Direction;
        switch (check) {
            case LivenessChecks::smileDetection:
                tests.push_back(SmileLivenessTest::create(smileRange, 1.0f));
                break;
            case LivenessChecks::headRotationLeft:
                tests.push_back(std::make_shared<HeadRotationLivenessTest>(40, ClosedRange{-5, 5},
                                                                           Direction::left));
                break;
            case LivenessChecks::headRotationRight:
                tests.push_back(std::make_shared<HeadRotationLivenessTest>(40, ClosedRange{-5, 5},
                                                                           Direction::right));
                break;
            case LivenessChecks::headRotationRandom:
                tests.push_back(std::make_shared<HeadRotationLivenessTest>(40, ClosedRange{-5, 5},
                                                                           Direction::random));
                break;
        }
    }
    // The process receives the shared screen, which the header says it refers back to weakly; the
    // tests vector is moved in.
    livenessProcess = LivenessProcess::create(self_(), std::move(tests), false);
}

std::shared_ptr<LivenessDetectionViewController> LivenessDetectionViewController::self_() {
    // shared_from_this returns the base's pointer type; the static cast restores this class, which
    // is the object's actual type.
    return std::static_pointer_cast<LivenessDetectionViewController>(shared_from_this());
}

// ---- Host-facing members ----

std::optional<FaceDetectionParameters> LivenessDetectionViewController::detectionParameters()
    const {
    // Returns a copy under the lock, so a frame-queue reader never sees a half-written set while
    // the host replaces it.
    std::lock_guard lock(detectionParametersMutex_);
    return detectionParameters_;
}

void LivenessDetectionViewController::setDetectionParameters(
    FaceDetectionParameters detectionParameters) {
    std::lock_guard lock(detectionParametersMutex_);
    detectionParameters_ = detectionParameters;
}

void LivenessDetectionViewController::setEyesCheckEnable(bool enable) {
    // Both guards make the call a no-op for a decoder-made screen or for one whose checks produced
    // no photo test.
    if (!livenessProcess) return;
    auto test = livenessProcess->getLivenessTest<TakePhotoLivenessTest>();
    if (!test) return;
    test->disableEyesCheck = !enable;
    // Only disabling writes the flag, and nothing here clears it, so enabling the check again
    // later leaves timeout_capture true.
    if (test->disableEyesCheck) _analytics.timeout_capture = true;
}

// ---- View lifecycle ----

void LivenessDetectionViewController::connectOutlets_() {
    // Each name must match an outlet the layout connects; a missing one stays empty and is either
    // skipped where it is locked or stops the program through required().
    previewView = outlet<PreviewView>("previewView");
    instructionsView = outlet<platform::UIView>("instructionsView");
    instructionsLabel = outlet<platform::UILabel>("instructionsLabel");
    correctImage = outlet<platform::UIImageView>("correctImage");
    faceFeedback = outlet<platform::UIView>("faceFeedback");
    progressView = outlet<platform::UIProgressView>("progressView");
    faceSquareFrame = outlet<platform::UIImageView>("faceSquareFrame");
    noFaceView = outlet<platform::UIView>("noFaceView");
    noFaceLabel = outlet<platform::UILabel>("noFaceLabel");
    customFlashView = outlet<platform::UIView>("customFlashView");
    closeButton = outlet<platform::UIButton>("closeButton");
}

void LivenessDetectionViewController::viewDidLoad() {
    connectOutlets_();
    // The preview is handed to the camera controller before the base viewDidLoad runs, and the
    // passed-test mark starts transparent.
    if (auto preview = previewView.lock()) setPreviewView(preview);
    if (auto image = correctImage.lock()) image->alpha = 0;
    CamCoreViewController::viewDidLoad();
    // Camera options, detector and looks are set after the base class has loaded, in that order.
    setupCamera();
    setupFaceDetection();
    setupUI();
    // The preview fades in at the first frame.
    if (auto preview = previewView.lock()) preview->alpha = 0;
    // The instructions start invisible; the first cross-fade to HAS_FACE fades them in.
    required(instructionsView, "instructionsView")->alpha = 0;
    required(noFaceLabel, "noFaceLabel")->text = Localization::forKey(Keys::NoFaceInstruction);
}

void LivenessDetectionViewController::setupCamera() {
    defaultCamera = CameraSelection::front;
    doubleTapCameraSwitch = false;
    pinchToZoom = false;
    swipeToZoom = false;
    // Held weakly, so the camera controller, which is this same object, does not hold a strong
    // reference to itself.
    cameraDelegate = std::weak_ptr<CamCoreViewControllerDelegate>(self_());
    videoQuality = VideoQuality::resolution3840x2160;
}

void LivenessDetectionViewController::setupFaceDetection() {
    platform::FaceDetectorOptions options;
    options.landmarkDetection = platform::FaceDetectorOptions::LandmarkDetection::all;
    options.classification = platform::FaceDetectorOptions::Classification::all;
    options.tracking = true;
    // Landmarks, classifications and tracking are all switched on; the detector is made once here
    // and read later on the frame queue.
    faceDetector = platform::FaceDetector::make(options);
}

void LivenessDetectionViewController::setupUI() {
    if (auto progress = progressView.lock()) {
        progress->progress = 0;
        progress->progressTintColor = progressColor;
        // White at 30 % alpha in Display P3 for the unfilled track; progress starts at 0.
        progress->trackTintColor = platform::UIColor::displayP3(1, 1, 1, 0.3);
    }
    if (auto label = instructionsLabel.lock()) {
        label->text = Localization::forKey(Keys::LivenessInstructionFaceToRange);
    }
    if (auto flash = customFlashView.lock()) flash->isHidden = true;
    setupFaceFeedbackColor();
}

void LivenessDetectionViewController::viewDidAppear(bool animated) {
    CamCoreViewController::viewDidAppear(animated);
    // The device stays awake while the capture is on screen; viewDidDisappear switches the idle
    // timer back on.
    platform::UIApplication::shared().isIdleTimerDisabled = true;
    setupCircleFrame();
    if (auto button = closeButton.lock()) button->isHidden = false;
}

void LivenessDetectionViewController::setupCircleFrame() {
    // Made only once; later appearances keep the first overlay and its geometry even if the
    // preview has since changed size.
    if (circleFrame) return;
    auto preview = required(previewView, "previewView");
    const CGRect bounds = preview->bounds();
    const CGRect frame = preview->frame();
    // The radius is 45 % of the preview width and the centre sits at half the frame's size, e.g. a
    // 390 × 844 preview gives radius 175.5 at (195, 422); with the 5-point ring the clear hole has
    // radius 170.5.
    circleFrame = std::make_shared<CircleFrameView>(
        bounds, bounds.width() * 0.45, platform::CGPoint{frame.width() / 2, frame.height() / 2}, 5,
        kelvoBlueColor, transpBlackColor);
    preview->addSubview(circleFrame);
    // The overlay was just added on top, so the instructions are raised above it to stay readable.
    preview->bringSubviewToFront(required(instructionsView, "instructionsView"));
}

void LivenessDetectionViewController::viewDidDisappear(bool animated) {
    CamCoreViewController::viewDidDisappear(animated);
    platform::UIApplication::shared().isIdleTimerDisabled = false;
}

// ---- Camera reports ----

void LivenessDetectionViewController::camCoreSessionDidStopRunning(CamCoreViewController&) {
    // Answers about frames from before the stop arrive after it: they must not end the inactive
    // time the stop begins.
    ++sessionStops_;
    // From now until the next instruction report, time is charged to InactiveTime, which
    // totalCaptureTime_ later subtracts.
    countInstructionTime(Keys::InactiveTime);
}

void LivenessDetectionViewController::camCoreDidTake(
    CamCoreViewController&, const std::shared_ptr<platform::UIImage>& photo) {
    // Every photo the camera controller reports is written to the photo album; a null photo is
    // ignored.
    if (photo) platform::UIImageWriteToSavedPhotosAlbum(*photo);
}

// ---- Engine callbacks: presence, instructions, progress ----

void LivenessDetectionViewController::livenessProcessReceive(Keys instructionKey, float progress) {
    // The clock moves on every report, even when the text shown does not change.
    countInstructionTime(instructionKey);
    // shouldUpdateInstruction also records this report's text, so it must run on every report, not
    // only when an update is due.
    if (shouldUpdateInstruction(instructionKey)) updateInstruction(instructionKey);
    if (auto bar = progressView.lock()) {
        // Each report reveals the bar, which the passed-test and success steps hide again.
        bar->isHidden = false;
        bar->progress = progress;
    }
}

void LivenessDetectionViewController::livenessProcessFaceLost() {
    // Every loss counts as one restart in the analytics record.
    _analytics.restart_count += 1;
}

void LivenessDetectionViewController::livenessProcessHasValidFace(bool hasFace) {
    // Counts only reports that disagree with a settled state; while animating, before instructions
    // may animate, or when the report agrees, the count resets to 0.
    if (canAnimateInstructions && !isAnimating() && shouldChangeState(hasFace)) {
        difFrameCount = difFrameCount + 1;
        // Debounce: the first disagreeing report only raises the count to 1 and the second
        // consecutive one reaches 2 and triggers, e.g. from NO_FACE, reports true, true fade on
        // the second, while true, false, true never fade.
        if (difFrameCount < 2) return;
        difFrameCount = 0;
        if (hasFace) {
            transitionToHasFaceState();
        } else {
            transitionToNoFaceState();
        }
        return;
    }
    difFrameCount = 0;
}

void LivenessDetectionViewController::livenessProcessFaceFound() {
    // Charges the time so far to the previous key and starts counting under FaceFound.
    countInstructionTime(Keys::LivenessInstructionFaceFound);
    updateInstruction(Keys::LivenessInstructionFaceFound);
    if (auto bar = progressView.lock()) bar->isHidden = false;
}

void LivenessDetectionViewController::livenessProcessFinishedSingleTest(std::int64_t) {
    countInstructionTime(Keys::LivenessInstructionPassedTest);
    updateInstruction(Keys::LivenessInstructionPassedTest);
    if (auto bar = progressView.lock()) bar->isHidden = true;
    // The strong capture keeps the screen alive until the mark's fade ends, so the next test
    // starts only after the 0.7 s feedback.
    showPassedTestFeedback([self = self_()](bool) {
        // Closed during the mark: the capture has ended, the engine advances no further.
        if (self->closeButtonTapped_) return;
        if (!self->livenessProcess) {
            platform::fatalError("LivenessDetectionViewController: no liveness process");
        }
        // This callback is where the engine is told to begin the next test, and only once the mark
        // has faded.
        self->livenessProcess->beginNextTest();
    });
}

void LivenessDetectionViewController::livenessProcessFinishedAllTestsSuccessfully() {
    countInstructionTime(Keys::LivenessInstructionSuccess);
    updateInstruction(Keys::LivenessInstructionSuccess);
    // The bar is hidden on success and on each passed test; only instruction and face-found
    // reports show it.
    if (auto bar = progressView.lock()) bar->isHidden = true;
}

bool LivenessDetectionViewController::isAnimating() {
    return faceState == FaceFeedbackState::ANIMATING;
}

bool LivenessDetectionViewController::shouldChangeState(bool hasFace) {
    // A presence report asks for a change only from the opposite settled state; during ANIMATING
    // both answers are false.
    return hasFace ? faceState == FaceFeedbackState::NO_FACE
                   : faceState == FaceFeedbackState::HAS_FACE;
}

bool LivenessDetectionViewController::overlayWillFade_(CGFloat target) const {
    // Mirrors the cases in which the overlay's fade returns without calling its completion; each
    // must be checked here, because a leave that never comes would keep the group from ever
    // notifying.
    return circleFrame && !circleFrame->isAnimating && circleFrame->canAnimate &&
           circleFrame->alpha != target;
}

// Both cross-fades join their four fades in animationDispatch. The overlay's fades call back only
// when they start, so where the overlay would decline, the group is left at once: otherwise the
// notification never comes and faceState stays ANIMATING for good.
void LivenessDetectionViewController::transitionToHasFaceState() {
    // ANIMATING is set first, so further presence reports and cross-fades are refused until
    // notifyCrossFadeEnd_ settles the state.
    if (isAnimating()) return;
    updateFaceStatus(FaceFeedbackState::ANIMATING);
    auto self = self_();
    // Each fade's completion leaves the group once; every enter comes before the fade it pairs
    // with, so a fade that finishes at once cannot drop the count below zero.
    auto leave = [self](bool) { self->animationDispatch.leave(); };
    animationDispatch.enter();
    changeAlpha(required(noFaceView, "noFaceView"), 0, 0.3, leave);
    animationDispatch.enter();
    changeAlpha(required(faceSquareFrame, "faceSquareFrame"), 0, 0.3, leave);
    animationDispatch.enter();
    if (overlayWillFade_(circleFrame ? circleFrame->alphaWhenShown : 0)) {
        circleFrame->showAnimated(leave);
    } else {
        animationDispatch.leave();
    }
    animationDispatch.enter();
    changeAlpha(required(instructionsView, "instructionsView"), 1, 0.3, leave);
    // Registered after all four enters, so the notification waits for the last of the four leaves.
    notifyCrossFadeEnd_(FaceFeedbackState::HAS_FACE);
}

void LivenessDetectionViewController::transitionToNoFaceState() {
    // Mirrors the has-face cross-fade: the instructions and the overlay fade out while the no-face
    // view and the face frame come back.
    if (isAnimating()) return;
    updateFaceStatus(FaceFeedbackState::ANIMATING);
    auto self = self_();
    auto leave = [self](bool) { self->animationDispatch.leave(); };
    animationDispatch.enter();
    changeAlpha(required(instructionsView, "instructionsView"), 0, 0.3, leave);
    animationDispatch.enter();
    if (overlayWillFade_(circleFrame ? circleFrame->alphaWhenHidden : 0)) {
        circleFrame->hideAnimated(leave);
    } else {
        animationDispatch.leave();
    }
    animationDispatch.enter();
    changeAlpha(required(noFaceView, "noFaceView"), 1, 0.3, leave);
    animationDispatch.enter();
    changeAlpha(required(faceSquareFrame, "faceSquareFrame"), 1, 0.3, leave);
    notifyCrossFadeEnd_(FaceFeedbackState::NO_FACE);
}

// The group belongs to the screen, so its pending notification refers to the screen weakly:
// the fades' completions hold the screen until the last of them has left the group, and a strong
// reference here would keep screen and group alive for good when those completions never run.
void LivenessDetectionViewController::notifyCrossFadeEnd_(FaceFeedbackState state) {
    std::weak_ptr<LivenessDetectionViewController> weakSelf = self_();
    animationDispatch.notify(platform::DispatchQueue::main(), [weakSelf, state] {
        if (auto self = weakSelf.lock()) self->updateFaceStatus(state);
    });
}

void LivenessDetectionViewController::updateFaceStatus(FaceFeedbackState state, double delay) {
    // A zero or negative delay sets the state at once; a positive one schedules a timer whose
    // closure holds the screen strongly until it fires.
    if (delay <= 0) {
        faceState = state;
        return;
    }
    platform::Timer::scheduledTimer(
        delay, [self = self_(), state](platform::Timer&) { self->faceState = state; });
}

void LivenessDetectionViewController::changeAlpha(const std::shared_ptr<platform::UIView>& view,
                                                  CGFloat alpha, double duration,
                                                  AnimationCompletion completion) {
    platform::UIView::animate(
        duration,
        [view, alpha] {
            // A null view animates nothing, but the completion still runs, so a paired group leave
            // is never lost.
            if (view) view->alpha = alpha;
        },
        [view, completion = std::move(completion)](bool finished) {
            if (completion) completion(finished);
        });
}

bool LivenessDetectionViewController::shouldUpdateInstruction(Keys key) {
    const std::string text = Localization::forKey(key);
    auto label = instructionsLabel.lock();
    // With no label, or a label without text, an update is always allowed and lastInstruction is
    // left unchanged.
    if (!label || !label->text) return true;
    // A key must be reported twice in a row before its text replaces a different one on screen,
    // e.g. reports A, A, B, B show A on the second report and B on the fourth, while A, B, A never
    // changes the text.
    const bool answer = lastInstruction.get() == text && text != *label->text;
    lastInstruction = text;
    return answer;
}

void LivenessDetectionViewController::updateInstruction(Keys key) {
    const std::string text = Localization::forKey(key);
    auto label = instructionsLabel.lock();
    // Skips while a change is in progress and when the label already shows the text; a skipped
    // text is not queued.
    if (!label || isUpdatingInstruction || label->text == text) return;
    isUpdatingInstruction = true;
    auto self = self_();
    // Fades out over 0.15 s, swaps the text while it is invisible, fades in over 0.15 s, then
    // holds the lock another 0.2 s, so the text changes at most about every 0.5 s.
    changeAlpha(label, 0, 0.15, [self, label, text](bool) {
        label->text = text;
        self->changeAlpha(label, 1, 0.15, [self](bool) {
            platform::Timer::scheduledTimer(
                0.2, [self](platform::Timer&) { self->isUpdatingInstruction = false; });
        });
    });
}

void LivenessDetectionViewController::showPassedTestFeedback(AnimationCompletion callback) {
    auto image = correctImage.lock();
    // The mark appears at 0.9 at once, then fades to 0 over 0.7 s; the callback receives the
    // animation's finished flag.
    if (image) image->alpha = 0.9;
    platform::UIView::animate(
        0.7,
        [image] {
            if (image) image->alpha = 0;
        },
        [image, callback = std::move(callback)](bool finished) {
            if (callback) callback(finished);
        });
}

void LivenessDetectionViewController::setupFaceFeedbackColor() {
    auto view = faceFeedback.lock();
    if (!view) return;
    // A 1-point border in the primary colour, and a zero frame until updateFaceFeedback places the
    // view over a face.
    view->layer()->borderWidth = 1;
    view->layer()->borderColor = primaryColor;
    view->setFrame(CGRect::zero());
}

void LivenessDetectionViewController::updateFaceFeedback(
    const platform::DetectedFaceRef& face, const platform::CMSampleBufferRef& sampleBuffer) {
    auto view = faceFeedback.lock();
    // Without a face the rectangle is hidden; its last frame stays set for the next time it is
    // shown.
    if (!face) {
        if (view) view->isHidden = true;
        return;
    }
    auto image = sampleBuffer ? getImage(*sampleBuffer) : nullptr;
    if (!image) platform::fatalError("LivenessDetectionViewController: the frame has no image");
    // A face without both eyes has no box: nothing to place.
    auto box = getFaceBoundingBoxForCropping(*face);
    if (!box) {
        if (view) view->isHidden = true;
        return;
    }
    if (view) view->isHidden = false;
    const CGFloat w = box->width();
    const CGFloat h = box->height();
    const platform::CGSize size = image->size();
    // The box extends its height along the bitmap's x and its width along y; the upright image's
    // height is the bitmap's width.
    const CGRect metadata(box->origin.x / size.height, box->origin.y / size.width, h / size.height,
                          w / size.width);
    // The metadata rect normalises the box to 0…1 across the bitmap, e.g. origin (100, 200), width
    // 300 and height 400 on an upright 1080 × 1920 image give x 100/1920, y 200/1080, width
    // 400/1920 and height 300/1080; the preview layer then maps it to on-screen points.
    auto layer = getPreviewLayer();
    const CGRect onPreview = layer->rectForMetadataOutputRect(metadata).standardized();
    if (view) view->setFrame(onPreview);
    // The whole frame mapped the same way; the border turns to errorColor when the face rectangle
    // reaches outside it, e.g. for a face cut by the frame's edge.
    const CGRect full = layer->rectForMetadataOutputRect(CGRect(0, 0, 1, 1)).standardized();
    if (!view) platform::fatalError("LivenessDetectionViewController: no face-rectangle view");
    view->layer()->borderColor =
        platform::CGRectContainsRect(full, view->frame()) ? primaryColor : errorColor;
}

platform::CGPoint LivenessDetectionViewController::pointFrom(const platform::LandmarkPoint& point) {
    return {point.x, point.y};
}

// ---- Analytics time accounting ----

void LivenessDetectionViewController::countInstructionTime(std::optional<Keys> key) {
    // Charges the time since the previous checkpoint to the key that was current until now, then
    // makes `key` current; the first call charges nothing because no key is current yet, even
    // though lastTimeCheckpoint starts at 0.
    const double now = platform::monotonicTime();
    const double elapsed = now - lastTimeCheckpoint;
    lastTimeCheckpoint = now;
    if (currentInstructionKey) {
        auto& total = timeForInstructionKey[*currentInstructionKey];
        // For example, with key A current since t = 10 s, a call at t = 12.5 s adds the converted
        // 2.5 s to A's total, saturating rather than wrapping.
        total = saturatingSum(total, LumoraAnalytics::convertSystemTimestamp(elapsed));
    }
    currentInstructionKey = key;
}

std::int64_t LivenessDetectionViewController::getTotalTime(Keys key) {
    auto it = timeForInstructionKey.find(key);
    // A key that was never current reads as 0, and no entry is inserted for it.
    return it == timeForInstructionKey.end() ? 0 : it->second;
}

void LivenessDetectionViewController::updateAnalyticsMessageTimes() {
    // Each field is overwritten from the running totals, so repeated calls only refresh them; time
    // spent under the current key since its last report is not included yet.
    _analytics.face_lost_msg_time = getTotalTime(Keys::NoFaceInstruction);
    _analytics.smile_msg_time = getTotalTime(Keys::SmileInstructionTime);
    _analytics.stop_smiling_msg_time = getTotalTime(Keys::TakePhotoInstructionNoSmile);
    _analytics.open_eyes_msg_time = getTotalTime(Keys::TakePhotoInstructionEyes);
    _analytics.fix_position_msg_time = getTotalTime(Keys::TakePhotoInstructionCenterHead);
    _analytics.fix_rotation_msg_time = getTotalTime(Keys::TakePhotoInstructionLookAtCamera);
    _analytics.remain_position_msg_time = getTotalTime(Keys::TakePhotoInstructionStay);
    _analytics.inactive_time = getTotalTime(Keys::InactiveTime);
    // too_close_msg_time is always written as 0 here.
    _analytics.too_close_msg_time = 0;
}

LumoraAnalytics LivenessDetectionViewController::analytics() {
    // The message times are refreshed before the copy is returned, so the reader sees totals up to
    // the last instruction report.
    updateAnalyticsMessageTimes();
    return _analytics;
}

void LivenessDetectionViewController::setAnalytics(LumoraAnalytics record) {
    // Replaces the whole record, counts such as restart_count included; the per-key totals remain
    // and overwrite the message times on the next analytics() or finish().
    _analytics = std::move(record);
}

std::int64_t LivenessDetectionViewController::totalCaptureTime_() {
    // No frame reached the engine: nothing was measured.
    if (startingTime == 0) return 0;
    // For example, a capture 20 s after the first frame with 3 s charged to InactiveTime reports
    // the converted 20 s less the inactive total; the max keeps the result from falling below 0.
    const std::int64_t elapsed =
        LumoraAnalytics::convertSystemTimestamp(platform::monotonicTime() - startingTime);
    return std::max<std::int64_t>(0,
                                  saturatingDifference(elapsed, getTotalTime(Keys::InactiveTime)));
}

void LivenessDetectionViewController::finish(bool byAbortion) {
    // The status is written on every call, so a later call replaces an earlier call's status and
    // times.
    _analytics.capture_status = byAbortion ? LumoraAnalytics::CaptureStatus::ABORTED
                                           : LumoraAnalytics::CaptureStatus::SUCCESS;
    updateAnalyticsMessageTimes();
    _analytics.total_capture_time = totalCaptureTime_();
}

}  // namespace lumora
