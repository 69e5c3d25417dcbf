#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "lumora/CamCore/CamCoreButtonDelegate.h"
#include "lumora/CamCore/CamCoreVideoGravity.h"
#include "lumora/CamCore/CamCoreViewControllerDelegate.h"
#include "lumora/CamCore/CameraSelection.h"
#include "lumora/CamCore/Orientation.h"
#include "lumora/CamCore/PreviewView.h"
#include "lumora/Utilities/ReadOnly.h"
#include "platform/AVFoundation/AVCaptureConnection.h"
#include "platform/AVFoundation/AVCaptureDevice.h"
#include "platform/AVFoundation/AVCaptureDeviceInput.h"
#include "platform/AVFoundation/AVCaptureFileOutputRecordingDelegate.h"
#include "platform/AVFoundation/AVCaptureMovieFileOutput.h"
#include "platform/AVFoundation/AVCaptureSession.h"
#include "platform/AVFoundation/AVCaptureStillImageOutput.h"
#include "platform/AVFoundation/AVCaptureVideoDataOutputSampleBufferDelegate.h"
#include "platform/AVFoundation/AVCaptureVideoOrientation.h"
#include "platform/AVFoundation/AVCaptureVideoPreviewLayer.h"
#include "platform/AVFoundation/AVVideoCodecType.h"
#include "platform/CoreGraphics/CGGeometry.h"
#include "platform/CoreMedia/CMSampleBuffer.h"
#include "platform/Dispatch/DispatchQueue.h"
#include "platform/Foundation/Bundle.h"
#include "platform/Foundation/NSError.h"
#include "platform/Foundation/URL.h"
#include "platform/UIKit/UIApplication.h"
#include "platform/UIKit/UIGestureRecognizerDelegate.h"
#include "platform/UIKit/UIImage.h"
#include "platform/UIKit/UIPanGestureRecognizer.h"
#include "platform/UIKit/UIPinchGestureRecognizer.h"
#include "platform/UIKit/UITapGestureRecognizer.h"
#include "platform/UIKit/UIViewController.h"

namespace lumora {

// The camera view controller: owns one capture session, shows its preview, asks for camera
// permission, configures and starts the session on its serial session queue, stops it when the
// view disappears, and reports to its delegate. Subclasses receive the frames of the video-data
// output (captureOutput, on the frame queue).
//
// Make controllers with std::make_shared (or create()): the controller hands weak references to
// itself to the frame output and to its gesture recognizers when its view loads and its session is
// configured, which needs it to be shared by then.
//
// Threads: the main thread runs the lifecycle, the gestures and the reports; the session queue
// configures and starts the session. The fields that both read or write are atomic; the settings
// a subclass assigns in its viewDidLoad are in force for the session configuration.
class CamCoreViewController : public platform::UIViewController,
                              public platform::AVCaptureVideoDataOutputSampleBufferDelegate,
                              public platform::AVCaptureFileOutputRecordingDelegate,
                              public platform::UIGestureRecognizerDelegate,
                              public CamCoreButtonDelegate {
  public:
    using CameraSelection = lumora::CameraSelection;

    // The flash mode of still capture and recording.
    enum class FlashMode { automatic, on, off };
    static platform::AVCaptureDevice::FlashMode AVFlashMode(FlashMode mode);

    // The requested session preset (see videoInputPresetFromVideoQuality).
    enum class VideoQuality {
        high,
        medium,
        low,
        resolution352x288,
        resolution640x480,
        resolution1280x720,
        resolution1920x1080,
        resolution3840x2160,
        iframe960x540,
        iframe1280x720,
    };

    // Outcome of the permission check and the configuration; never goes back to success.
    enum class SessionSetupResult { success, notAuthorized, configurationFailed };

    // Without a layout: the view is an empty screen-sized view.
    CamCoreViewController();
    // The view comes from the layout `nibName` of `bundle`.
    CamCoreViewController(std::optional<std::string> nibName,
                          std::shared_ptr<platform::Bundle> bundle);
    static std::shared_ptr<CamCoreViewController> create(
        std::optional<std::string> nibName = std::nullopt,
        std::shared_ptr<platform::Bundle> bundle = nullptr);
    ~CamCoreViewController() override;

    // ---- Settings: assign them by the end of view loading at the latest ----
    std::atomic<std::weak_ptr<CamCoreViewControllerDelegate>> cameraDelegate;
    std::atomic<double> maximumVideoDuration{0};  // seconds; 0: no limit
    std::atomic<VideoQuality> videoQuality{VideoQuality::high};
    // Observed: assigning it sets flashMode to on or off.
    bool flashEnabled() const { return flashEnabled_; }
    void setFlashEnabled(bool enabled);
    std::atomic<FlashMode> flashMode{FlashMode::off};
    bool pinchToZoom = true;
    platform::CGFloat maxZoomScale = std::numeric_limits<double>::max();
    bool tapToFocus = true;
    std::atomic<bool> lowLightBoost{true};
    bool allowBackgroundAudio = true;
    bool doubleTapCameraSwitch = true;
    bool swipeToZoom = true;
    bool swipeToZoomInverted = false;
    std::atomic<CameraSelection> defaultCamera{CameraSelection::rear};
    // Observed: assigning it copies the value into the orientation tracker.
    bool shouldUseDeviceOrientation() const { return shouldUseDeviceOrientation_; }
    void setShouldUseDeviceOrientation(bool use);
    bool allowAutoRotate = false;

    // ---- State ----
    // Changed only through setVideoGravity.
    ReadOnly<CamCoreVideoGravity, CamCoreViewController> videoGravity{
        CamCoreVideoGravity::resizeAspect};
    std::atomic<bool> audioEnabled{true};
    std::atomic<bool> shouldPrompToAppSettings{true};
    std::string outputFolder;  // the temporary folder at construction
    std::shared_ptr<platform::UIPinchGestureRecognizer> pinchGesture;
    std::shared_ptr<platform::UIPanGestureRecognizer> panGesture;
    std::atomic<bool> isVideoRecording{false};
    // The session's running state, refreshed after the controller's start and stop and at every
    // running-state notification, so that the order in which they land does not matter.
    std::atomic<bool> isSessionRunning{false};
    std::atomic<CameraSelection> currentCamera{CameraSelection::rear};
    const std::shared_ptr<platform::AVCaptureSession> session;
    const std::shared_ptr<platform::DispatchQueue> sessionQueue;
    platform::CGFloat zoomScale = 1.0;
    platform::CGFloat beginZoomScale = 1.0;
    std::atomic<bool> isCameraTorchOn{false};
    std::atomic<SessionSetupResult> setupResult{SessionSetupResult::success};
    // The background task of the latest recording; each recording's own task is ended when its
    // file is finished.
    std::atomic<std::optional<platform::UIBackgroundTaskIdentifier>> backgroundRecordingID{
        std::nullopt};
    std::atomic<std::shared_ptr<platform::AVCaptureDeviceInput>> videoDeviceInput;
    std::atomic<std::shared_ptr<platform::AVCaptureMovieFileOutput>> movieFileOutput;
    std::atomic<std::shared_ptr<platform::AVCaptureStillImageOutput>> photoFileOutput;
    std::atomic<std::shared_ptr<platform::AVCaptureDevice>> videoDevice;
    // The preview view (a view, in spite of its name): setPreviewView or made at view loading.
    std::shared_ptr<PreviewView> previewLayer;
    std::shared_ptr<platform::UIView> flashView;
    platform::CGFloat previousPanTranslation = 0;
    const std::shared_ptr<Orientation> orientation;
    // Follows the session notifications; cleared at disappearance.
    std::atomic<bool> sessionRunning{false};
    std::atomic<bool> shouldRecordVideo{false};
    std::atomic<std::optional<platform::AVVideoCodecType>> videoCodecType{std::nullopt};

    // ---- Preview ----
    // Before the view loads: the view loading adopts this view instead of making one.
    virtual void setPreviewView(std::shared_ptr<PreviewView> view);
    // Needs the preview view (fatal otherwise).
    virtual void setVideoGravity(CamCoreVideoGravity gravity);
    // The preview view's layer. Needs the preview view (fatal otherwise).
    virtual std::shared_ptr<platform::AVCaptureVideoPreviewLayer> getPreviewLayer();

    // ---- Still capture and recording ----
    virtual void takePhoto();
    virtual void startVideoRecording();
    virtual void stopVideoRecording();
    virtual void switchCamera();
    virtual std::shared_ptr<platform::UIImage> getUIImageFrom(
        const platform::CMSampleBufferRef& sampleBuffer);

    // ---- Session configuration (session queue) ----
    virtual void configureSession();
    virtual void addInputs();
    virtual void configureVideoPreset();
    virtual void addVideoInput();
    virtual void addAudioInput();
    virtual void configureVideoOutput();
    virtual void configurePhotoOutput();

    virtual std::shared_ptr<platform::UIImage> processPhoto(const std::vector<std::uint8_t>& data);
    virtual void capturePhotoAsyncronously(std::function<void(bool)> completionHandler);
    // Queues the camera-permission alert on the main queue; any thread.
    virtual void promptToAppSettings();
    // The session preset's raw value ("AVCaptureSessionPresetHigh" ...).
    virtual std::string videoInputPresetFromVideoQuality(VideoQuality quality);
    // The default wide-angle camera for a media type's raw value at a position, or null.
    static std::shared_ptr<platform::AVCaptureDevice> deviceWithMediaType(
        const std::string& mediaType, platform::AVCaptureDevice::Position position);

    // ---- Flash and torch ----
    virtual void changeFlashSettings(const std::shared_ptr<platform::AVCaptureDevice>& device,
                                     FlashMode mode);
    virtual void enableFlash();
    virtual void disableFlash();
    virtual void toggleFlash();
    virtual void forceFlashState(platform::AVCaptureDevice::TorchMode state);

    // ---- Audio session and running state ----
    virtual void setBackgroundAudioPreference();
    // Handlers of the session start and stop notifications, on the posting thread.
    virtual void captureSessionDidStartRunning();
    virtual void captureSessionDidStopRunning();

    // ---- Capture button: a tap takes a photo, a long press records ----
    void buttonWasTapped() override;
    void buttonDidBeginLongPress() override;
    void buttonDidEndLongPress() override;
    void longPressDidReachMaximumDuration() override;
    double setMaxiumVideoDuration() override;

    // The movie output finished a file (with an error or not); on the platform's queue.
    void fileOutput(const std::shared_ptr<platform::AVCaptureOutput>& output,
                    const platform::URL& outputFileURL,
                    const std::vector<std::shared_ptr<platform::AVCaptureConnection>>& connections,
                    const std::optional<platform::NSError>& error) override;

    // ---- Gestures (main thread) ----
    void zoomGesture(platform::UIPinchGestureRecognizer& pinch);
    void singleTapGesture(platform::UITapGestureRecognizer& tap);
    void doubleTapGesture(platform::UITapGestureRecognizer& tap);
    bool gestureRecognizerShouldBegin(platform::UIGestureRecognizer& recognizer) override;

    // ---- Platform overrides ----
    bool shouldAutorotate() const override;
    void viewDidLoad() override;
    void viewDidLayoutSubviews() override;
    void viewWillAppear(bool animated) override;
    void viewDidAppear(bool animated) override;
    void viewDidDisappear(bool animated) override;

  protected:
    // Sets the preview connection's orientation: `orientation` when autorotating, else portrait.
    virtual void updatePreviewLayer(const std::shared_ptr<platform::AVCaptureConnection>& layer,
                                    platform::AVCaptureVideoOrientation orientation);

    // A weak reference to this controller (null before it is shared).
    std::weak_ptr<CamCoreViewController> weakSelf_();
    // The delegate when present and alive.
    std::shared_ptr<CamCoreViewControllerDelegate> delegate_() const;

  private:
    void addGestureRecognizers_();
    // The pan recognizer's action (the field of that name holds the recognizer).
    void panGesture_(platform::UIPanGestureRecognizer& pan);
    void askCameraPermission_();
    void queueConfiguration_();
    void queueStart_();
    // The start block's work on the session queue; `lock` holds startMutex_.
    void startSession_(std::unique_lock<std::mutex>& lock);
    // Sets isSessionRunning to what the session says, one writer at a time.
    void refreshSessionRunning_();
    // The reconfiguration of a camera switch asked for before `appearance` disappearances, on the
    // session queue.
    void reconfigureForSwitch_(std::uint64_t appearance);
    // Puts `previous`, the camera input a failed switch removed, back into the session; false
    // when the session refuses it too.
    bool restorePreviousInput_(const std::shared_ptr<platform::AVCaptureDeviceInput>& previous);
    // The recording variant of configureVideoOutput.
    void configureMovieOutput_();
    // Queues `report` to the delegate on the main queue, keeping the controller alive until then.
    void queueReport_(std::function<void(CamCoreViewControllerDelegate&)> report);
    // Switches the default camera's torch on (`switchOn` true) or off, rear camera only.
    void setTorch_(const std::function<bool(const platform::AVCaptureDevice&)>& switchOn);
    // Runs `zoom` on the camera of the session's input, locked for configuration.
    void withZoomDevice_(const std::function<void(platform::AVCaptureDevice&)>& zoom);
    // Clamps `target` into zoomScale, applies it to `device` and reports it.
    void applyZoom_(platform::AVCaptureDevice& device, platform::CGFloat target);
    // The queued part of startVideoRecording, on the session queue; does nothing when a stop
    // cancelled it (`cancellations` no longer current).
    void beginRecording_(const std::shared_ptr<platform::AVCaptureMovieFileOutput>& output,
                         platform::AVCaptureVideoOrientation previewOrientation,
                         std::uint64_t cancellations);
    // Ends the background task of the recording into `file`, if it has one.
    void endRecordingTask_(const platform::URL& file);
    // Fades out and removes the screen flash of a front-camera recording.
    void fadeScreenFlash_();

    std::atomic<bool> flashEnabled_{false};
    std::atomic<bool> shouldUseDeviceOrientation_{false};
    // Counts disappearances, so that a start or a camera switch asked for before one of them does
    // not start the session. Both check it and start the session under the mutex that
    // disappearance takes to count, so a disappearance either sees the start done or keeps it from
    // happening.
    std::atomic<std::uint64_t> disappearances_{0};
    std::mutex startMutex_;
    std::mutex runningStateMutex_;
    // Recording starts queued on the session queue, and how many times a stop cancelled the
    // queued ones; a start and a stop decide under the mutex, so a stop either finds the
    // recording running or keeps it from starting.
    std::mutex recordingMutex_;
    int queuedRecordingStarts_ = 0;
    std::uint64_t recordingCancellations_ = 0;
    // The background task of each recording whose file is not finished yet, by the file's path.
    std::map<std::string, platform::UIBackgroundTaskIdentifier> recordingTasks_;
};

}  // namespace lumora
