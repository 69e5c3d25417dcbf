#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "lumora/CamCore/CamCoreViewController.h"
#include "lumora/CamCore/CamCoreViewControllerDelegate.h"
#include "lumora/CamCore/PreviewView.h"
#include "lumora/Localizations/Localization.h"
#include "lumora/Model/LivenessProcess.h"
#include "lumora/Model/LivenessProcessDelegate.h"
#include "lumora/Model/LumoraAnalytics.h"
#include "lumora/Model/Parameters.h"
#include "lumora/Utilities/ReadOnly.h"
#include "lumora/ViewsAndControllers/CircleFrameView.h"
#include "lumora/ViewsAndControllers/LivenessDetectionViewControllerDelegate.h"
#include "lumora/ViewsAndControllers/PhotoReviewViewControllerDelegate.h"
#include "platform/AVFoundation/AVCaptureDevice.h"
#include "platform/CoreGraphics/CGColor.h"
#include "platform/CoreGraphics/CGGeometry.h"
#include "platform/CoreMedia/CMSampleBuffer.h"
#include "platform/Dispatch/DispatchGroup.h"
#include "platform/FaceDetection/DetectedFace.h"
#include "platform/FaceDetection/FaceDetector.h"
#include "platform/UIKit/NSCoder.h"
#include "platform/UIKit/UIButton.h"
#include "platform/UIKit/UIColor.h"
#include "platform/UIKit/UIDeviceOrientation.h"
#include "platform/UIKit/UIImage.h"
#include "platform/UIKit/UIImageView.h"
#include "platform/UIKit/UILabel.h"
#include "platform/UIKit/UIProgressView.h"
#include "platform/UIKit/UIView.h"

namespace lumora {

// The capture screen: a camera controller that hands every frame to the face detector and the
// detector's answers to the liveness process, guides the user (face-presence looks, instructions,
// progress, passed-test mark), keeps the analytics record, and reports success or abort to its
// host delegate. Its views come from the layout "LivenessDetectionViewLayout" of the framework
// bundle, which connects eleven outlets and the close button's action "closeButtonTapp:".
//
// Make it with create(): the liveness process it builds refers back to it weakly, which needs the
// screen to be shared first.
//
// Threads: everything runs on the main thread except captureOutput and processBuffer, which run on
// the camera's frame queue and read the detection parameters (guarded), the process, its atomic
// `finished` flag and the detector (both set before frames flow), and the atomic frame counts.
class LivenessDetectionViewController : public CamCoreViewController,
                                        public CamCoreViewControllerDelegate,
                                        public PhotoReviewViewControllerDelegate,
                                        public LivenessProcessDelegate {
    struct Key {};

  public:
    // The face-presence look shown. Raw values equal the case names.
    enum class FaceFeedbackState { NO_FACE, ANIMATING, HAS_FACE };
    static std::string rawValue(FaceFeedbackState state);
    static std::optional<FaceFeedbackState> fromRawValue(const std::string& raw);

    // What a successful capture produced, kept between the steps of the success sequence.
    struct PhotoCandidate {
        std::shared_ptr<platform::UIImage> photo;
        std::shared_ptr<platform::UIImage> croppedFace;
        float score = 0;
    };

    // The staged start after the first frame (seconds): the preview's fade-in, then the wait until
    // instructions may animate, then the wait until tests may advance.
    static constexpr double APPEARING_DELAY = 0.6;
    static constexpr double CIRCLE_FRAME_DELAY = 0.6;
    static constexpr double TEST_ADVANCE_DELAY = 0.8;

    // The frame callback of processBuffer: the faces the detector found on a frame, and the frame.
    using FrameCallback = std::function<void(const std::vector<platform::DetectedFaceRef>& faces,
                                             const platform::CMSampleBufferRef& frame)>;
    using AnimationCompletion = std::function<void(bool finished)>;

    // ---- Construction ----
    // The screen of the host's checks: one test per check, in order, duplicates kept, and the
    // liveness process over them. Without detection parameters the defaults are filled in.
    static std::shared_ptr<LivenessDetectionViewController> create(
        LivenessParameters livenessParameters,
        std::optional<FaceDetectionParameters> detectionParameters = std::nullopt);
    // From a layout decoder: default detection parameters and no liveness process (frames are
    // never submitted). Nothing in the library makes a screen this way.
    static std::shared_ptr<LivenessDetectionViewController> create(platform::NSCoder& coder);

    // Not available: a screen needs its checks. Both stop the program.
    LivenessDetectionViewController();
    LivenessDetectionViewController(std::optional<std::string> nibName,
                                    std::shared_ptr<platform::Bundle> bundle);

    // First construction step (use create()).
    LivenessDetectionViewController(Key, std::optional<LivenessParameters> livenessParameters,
                                    std::optional<FaceDetectionParameters> detectionParameters);
    ~LivenessDetectionViewController() override;

    // ---- Host-facing members ----
    std::shared_ptr<platform::FaceDetector> faceDetector;
    std::optional<LivenessParameters> livenessParameters;
    std::shared_ptr<LivenessProcess> livenessProcess;
    // Held strongly.
    std::shared_ptr<LivenessDetectionViewControllerDelegate> delegate;
    // While true, detector answers do not reach the engine. Any thread.
    std::atomic<bool> isAlertOn{false};
    PhotoCandidate photoCandidate;

    // The face-measurement ranges (safe to call from any thread).
    std::optional<FaceDetectionParameters> detectionParameters() const;
    // Replaces them; tests that exist keep the smiling range they were built with.
    virtual void setDetectionParameters(FaceDetectionParameters detectionParameters);
    // False switches the final photo test's eye conditions off (and marks timeout_capture in the
    // analytics record for good). Nothing changes without a liveness process.
    virtual void setEyesCheckEnable(bool enable);

    // The analytics record, its message times brought up to date from the per-key totals first.
    LumoraAnalytics analytics();
    void setAnalytics(LumoraAnalytics record);

    // ---- Capture state: anyone may read it, only the screen writes it ----
    template <class T>
    using State = ReadOnly<T, LivenessDetectionViewController>;
    State<bool> canAdvanceTests{false};
    State<bool> canAnimateInstructions{false};
    State<FaceFeedbackState> faceState{FaceFeedbackState::NO_FACE};
    // Consecutive presence reports that disagreed with faceState.
    State<std::int64_t> difFrameCount{0};
    // Joins the animations of one face-presence cross-fade.
    platform::DispatchGroup animationDispatch;
    // The lock on instruction changes.
    State<bool> isUpdatingInstruction{false};
    // The overlay, made at the first appearance and added to the preview view.
    std::shared_ptr<CircleFrameView> circleFrame;
    // When the first frame reached the engine, on the platform's monotonic clock; 0 before.
    State<double> startingTime{0.0};
    // The text the previous engine instruction report asked for.
    State<std::optional<std::string>> lastInstruction;

    // At most this many frames are with the face detector at once; the camera's other frames are
    // dropped, so that a detector slower than the camera neither piles frames up nor lags behind.
    static constexpr int kMaxFramesInFlight = 2;
    // Frames dropped because kMaxFramesInFlight were with the detector. Any thread.
    std::int64_t framesDropped() const { return framesDropped_.load(); }

    // ---- Colours ----
    const platform::UIColor kelvoBlueColor{10.0 / 255, 185.0 / 255, 1, 1};
    const platform::UIColor progressColor{0, 165.0 / 255, 58.0 / 255, 1};
    const platform::UIColor transpBlackColor =
        platform::UIColor::blackColor().withAlphaComponent(0.9);
    const platform::CGColor primaryColor = platform::UIColor(0.631, 0.819, 0.423, 1).cgColor();
    const platform::CGColor errorColor = platform::UIColor(1, 0.231, 0.188, 1).cgColor();

    // ---- Outlets: weak, connected from the layout when the view loads ----
    std::weak_ptr<PreviewView> previewView;
    std::weak_ptr<platform::UIView> instructionsView;
    std::weak_ptr<platform::UILabel> instructionsLabel;
    std::weak_ptr<platform::UIImageView> correctImage;
    std::weak_ptr<platform::UIView> faceFeedback;
    std::weak_ptr<platform::UIProgressView> progressView;
    std::weak_ptr<platform::UIImageView> faceSquareFrame;
    std::weak_ptr<platform::UIView> noFaceView;
    std::weak_ptr<platform::UILabel> noFaceLabel;
    std::weak_ptr<platform::UIView> customFlashView;
    std::weak_ptr<platform::UIButton> closeButton;

    const std::string layoutName = "LivenessDetectionViewLayout";

    // ---- Construction and set-up ----
    // The second construction step: default parameters, tests and liveness process.
    virtual void initialize();
    virtual void setupCamera();
    virtual void setupFaceDetection();
    virtual void setupUI();
    // Makes the overlay once, inside the preview view, and brings the instructions to the front.
    virtual void setupCircleFrame();

    // ---- View lifecycle ----
    void viewDidLoad() override;
    void viewDidAppear(bool animated) override;
    void viewDidDisappear(bool animated) override;

    // ---- Frame pipeline (frame queue) ----
    void captureOutput(const std::shared_ptr<platform::AVCaptureOutput>& output,
                       const platform::CMSampleBufferRef& sampleBuffer,
                       const std::shared_ptr<platform::AVCaptureConnection>& connection) override;
    virtual void processBuffer(const platform::CMSampleBufferRef& sampleBuffer,
                               FrameCallback callback);
    // How the detector is to read a frame. Without a device orientation: the device's, now.
    virtual platform::UIImage::Orientation imageOrientation(
        std::optional<platform::UIDeviceOrientation> deviceOrientation,
        platform::AVCaptureDevice::Position cameraPosition);

    // ---- Engine callbacks (LivenessProcessDelegate) ----
    void livenessProcessReceive(Localization::Keys instructionKey, float progress) override;
    void livenessProcessFaceLost() override;
    void livenessProcessHasValidFace(bool hasFace) override;
    void livenessProcessFaceFound() override;
    void livenessProcessWillStartSingleTest(std::int64_t index) override;
    void livenessProcessFinishedSingleTest(std::int64_t index) override;
    void livenessProcessFinishedAllTestsSuccessfully() override;
    void livenessProcessFirstFrame() override;
    bool livenessProcessCanAdvance() override;

    // ---- Camera reports (CamCoreViewControllerDelegate) ----
    void camCoreSessionDidStopRunning(CamCoreViewController& camCore) override;
    void camCoreDidTake(CamCoreViewController& camCore,
                        const std::shared_ptr<platform::UIImage>& photo) override;

    // ---- Face-presence feedback, instructions and progress ----
    virtual bool isAnimating();
    virtual bool shouldChangeState(bool hasFace);
    // Animates the view's alpha; the completion gets the animation's finished flag.
    virtual void changeAlpha(const std::shared_ptr<platform::UIView>& view, platform::CGFloat alpha,
                             double duration = 0.3, AnimationCompletion completion = {});
    // Shows the passed-test mark and fades it out over 0.7 s; then the callback.
    virtual void showPassedTestFeedback(AnimationCompletion callback);
    virtual void setupFaceFeedbackColor();
    // Places the face-rectangle view over the face on the preview (hidden without a face).
    virtual void updateFaceFeedback(const platform::DetectedFaceRef& face,
                                    const platform::CMSampleBufferRef& sampleBuffer);

    // ---- Success and abort ----
    // Starts the success sequence once the engine has finished with a photo.
    virtual void finishLivenessDetection();
    // Completes the analytics record: status, message times and total capture time.
    virtual void finish(bool byAbortion);
    // The close button's action.
    virtual void closeButtonTapp(platform::UIView& sender);
    virtual void animateFlash(AnimationCompletion completion);
    virtual std::shared_ptr<platform::UIImage> cropFaceImage(
        const std::shared_ptr<platform::UIImage>& image, const platform::DetectedFace& face);
    virtual std::shared_ptr<platform::UIImage> resizeImage(
        const std::shared_ptr<platform::UIImage>& image, platform::CGSize targetSize);
    virtual float getQualityFaceScore(const platform::DetectedFace& face,
                                      const std::shared_ptr<platform::UIImage>& photo,
                                      const std::shared_ptr<platform::UIImage>& croppedFaceImage);
    virtual platform::CGFloat getScoreForFacePositionInPhoto(
        const platform::DetectedFace& face, const std::shared_ptr<platform::UIImage>& photo,
        const std::shared_ptr<platform::UIImage>& croppedFaceImage);
    virtual platform::CGFloat getAreaOccupiedByfaceInPercentage(
        const platform::DetectedFace& face, const std::shared_ptr<platform::UIImage>& photo);
    // Restarts the engine's tests and the screen's initial look.
    virtual void resetLivenessProcess();
    void photoReviewAccepted() override;
    void photoReviewRejected() override;

    // ---- Analytics time accounting ----
    // The milliseconds counted for the key so far (0 when none).
    virtual std::int64_t getTotalTime(Localization::Keys key);

  private:
    // Presence cross-fades.
    void transitionToHasFaceState();
    void transitionToNoFaceState();
    void updateFaceStatus(FaceFeedbackState state, double delay = 0);
    // Whether the overlay will fade to `target` and so call back: it exists, is idle, may
    // animate and does not stand at the target already.
    bool overlayWillFade_(platform::CGFloat target) const;
    // Sets faceState to `state` once every fade of the running cross-fade has ended.
    void notifyCrossFadeEnd_(FaceFeedbackState state);
    // Instructions.
    bool shouldUpdateInstruction(Localization::Keys key);
    void updateInstruction(Localization::Keys key);
    // Analytics.
    void updateAnalyticsMessageTimes();
    void countInstructionTime(std::optional<Localization::Keys> key);
    // The capture time from the first frame to now, less the inactive time; 0 without a frame.
    std::int64_t totalCaptureTime_();

    platform::CGPoint pointFrom(const platform::LandmarkPoint& point);
    void showPhotoReview(const std::shared_ptr<platform::UIImage>& img);

    std::shared_ptr<LivenessDetectionViewController> self_();
    void connectOutlets_();

    // Written by the host on the main thread, read on the frame queue.
    mutable std::mutex detectionParametersMutex_;
    std::optional<FaceDetectionParameters> detectionParameters_;

    // Set by the first tap on the close button (main thread): later taps do nothing, and nothing
    // more reaches the engine or the host.
    bool closeButtonTapped_ = false;

    // Submissions the detector has not answered yet: counted up on the frame queue, down on the
    // main thread.
    std::atomic<int> framesInFlight_{0};
    std::atomic<std::int64_t> framesDropped_{0};
    // Camera session stops so far (main thread); an answer to a frame submitted before the latest
    // one is stale.
    std::atomic<std::uint64_t> sessionStops_{0};

    LumoraAnalytics _analytics;
    std::optional<Localization::Keys> currentInstructionKey;
    std::map<Localization::Keys, std::int64_t> timeForInstructionKey;
    double lastTimeCheckpoint = 0;
};

}  // namespace lumora
