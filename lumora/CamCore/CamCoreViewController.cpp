/*
 * Runs a camera screen's capture session. Loading the view builds the preview and its gestures,
 * asks for camera permission and queues the session's configuration; appearing queues the start,
 * and disappearing stops the session. Work on the session goes through sessionQueue, which stays
 * suspended while a permission answer or the rest of the view-loading pass is pending, so
 * configuration and start see settled settings. setupResult carries the outcome of the permission
 * request and the configuration to the start, which then runs the session, prompts, or tells the
 * delegate. startMutex_ and disappearances_ together keep a start or camera switch that was queued
 * before the screen went from starting the session afterwards.
 */
#include "lumora/CamCore/CamCoreViewController.h"

#include <algorithm>

#include "platform/AVFoundation/AVAudioSession.h"
#include "platform/AVFoundation/AVCaptureVideoDataOutput.h"
#include "platform/AVFoundation/AVMediaType.h"
#include "platform/CoreMedia/CVPixelBuffer.h"
#include "platform/Foundation/NSTemporaryDirectory.h"
#include "platform/Foundation/NotificationCenter.h"
#include "platform/Foundation/Print.h"
#include "platform/UIKit/UIAlertController.h"
#include "platform/UIKit/UIDevice.h"

namespace lumora {

using platform::AVCaptureDevice;
using platform::AVCaptureSession;
using platform::AVCaptureVideoOrientation;
using platform::DispatchQueue;

namespace {

constexpr const char* kLockFailed = "[CamCore]: Error locking configuration";

// Each quality maps to its own preset; a value outside the enum falls through to high.
AVCaptureSession::Preset sessionPreset(CamCoreViewController::VideoQuality quality) {
    using Quality = CamCoreViewController::VideoQuality;
    using Preset = AVCaptureSession::Preset;
    switch (quality) {
        case Quality::high:
            return Preset::high;
        case Quality::medium:
            return Preset::medium;
        case Quality::low:
            return Preset::low;
        case Quality::resolution352x288:
            return Preset::cif352x288;
        case Quality::resolution640x480:
            return Preset::vga640x480;
        case Quality::resolution1280x720:
            return Preset::hd1280x720;
        case Quality::resolution1920x1080:
            return Preset::hd1920x1080;
        case Quality::resolution3840x2160:
            return Preset::hd4K3840x2160;
        case Quality::iframe960x540:
            return Preset::iFrame960x540;
        case Quality::iframe1280x720:
            return Preset::iFrame1280x720;
    }
    return Preset::high;
}

// Continuous focus (smoothly, where offered), exposure and white balance, and low-light boost.
void applyContinuousSettings(AVCaptureDevice& device, bool lowLightBoost) {
    // Each mode is set only where the device reports it supported. The caller holds the device's
    // configuration lock around this.
    if (device.isFocusModeSupported(AVCaptureDevice::FocusMode::continuousAutoFocus)) {
        device.setFocusMode(AVCaptureDevice::FocusMode::continuousAutoFocus);
        if (device.isSmoothAutoFocusSupported()) device.setSmoothAutoFocusEnabled(true);
    }
    if (device.isExposureModeSupported(AVCaptureDevice::ExposureMode::continuousAutoExposure)) {
        device.setExposureMode(AVCaptureDevice::ExposureMode::continuousAutoExposure);
    }
    if (device.isWhiteBalanceModeSupported(
            AVCaptureDevice::WhiteBalanceMode::continuousAutoWhiteBalance)) {
        device.setWhiteBalanceMode(AVCaptureDevice::WhiteBalanceMode::continuousAutoWhiteBalance);
    }
    // Low-light boost is only allowed to turn on automatically, and only when it is both supported
    // and asked for.
    if (device.isLowLightBoostSupported() && lowLightBoost) {
        device.setAutomaticallyEnablesLowLightBoostWhenAvailable(true);
    }
}

}  // namespace

// Automatic and on map to the same modes; off, and any value outside the enum, give off.
platform::AVCaptureDevice::FlashMode CamCoreViewController::AVFlashMode(FlashMode mode) {
    switch (mode) {
        case FlashMode::automatic:
            return AVCaptureDevice::FlashMode::automatic;
        case FlashMode::on:
            return AVCaptureDevice::FlashMode::on;
        case FlashMode::off:
            break;
    }
    return AVCaptureDevice::FlashMode::off;
}

// Delegates to the full constructor with no nib and no bundle.
CamCoreViewController::CamCoreViewController() : CamCoreViewController(std::nullopt, nullptr) {}

// The output folder starts as the temporary directory. The session, its queue and the orientation
// helper are made here, so each one exists before viewDidLoad runs.
CamCoreViewController::CamCoreViewController(std::optional<std::string> nibName,
                                             std::shared_ptr<platform::Bundle> bundle)
    : UIViewController(std::move(nibName), std::move(bundle)),
      outputFolder(platform::NSTemporaryDirectory()),
      session(std::make_shared<platform::AVCaptureSession>()),
      sessionQueue(platform::DispatchQueue::make("session queue")),
      orientation(Orientation::create()) {}

// Made through make_shared because weakSelf_, shared_from_this and the queued blocks all need the
// controller to be owned by a shared_ptr.
std::shared_ptr<CamCoreViewController> CamCoreViewController::create(
    std::optional<std::string> nibName, std::shared_ptr<platform::Bundle> bundle) {
    return std::make_shared<CamCoreViewController>(std::move(nibName), std::move(bundle));
}

CamCoreViewController::~CamCoreViewController() = default;

// Enabling sets flashMode to on and disabling sets it to off, which overwrites an automatic mode.
void CamCoreViewController::setFlashEnabled(bool enabled) {
    flashEnabled_ = enabled;
    flashMode = enabled ? FlashMode::on : FlashMode::off;
}

// The value also goes to the orientation helper. viewDidAppear and viewDidDisappear start and stop
// that helper only while this is set.
void CamCoreViewController::setShouldUseDeviceOrientation(bool use) {
    shouldUseDeviceOrientation_ = use;
    orientation->shouldUseDeviceOrientation = use;
}

// Empty when the controller is not owned by a shared_ptr, or is already being destroyed.
std::weak_ptr<CamCoreViewController> CamCoreViewController::weakSelf_() {
    return std::static_pointer_cast<CamCoreViewController>(weak_from_this().lock());
}

// Read through load(), because both the session queue and the main queue call this; it returns
// null once the delegate has gone.
std::shared_ptr<CamCoreViewControllerDelegate> CamCoreViewController::delegate_() const {
    return cameraDelegate.load().lock();
}

// ---- Preview ----

void CamCoreViewController::setPreviewView(std::shared_ptr<PreviewView> view) {
    previewLayer = std::move(view);
}

void CamCoreViewController::setVideoGravity(CamCoreVideoGravity gravity) {
    // Ends the program when no preview view exists; viewDidLoad makes one first when none was set.
    if (!previewLayer) platform::fatalError("CamCoreViewController: no preview view");
    previewLayer->setVideoGravity(gravity);
    videoGravity = gravity;
}

std::shared_ptr<platform::AVCaptureVideoPreviewLayer> CamCoreViewController::getPreviewLayer() {
    if (!previewLayer) platform::fatalError("CamCoreViewController: no preview view");
    return previewLayer->videoPreviewLayer();
}

void CamCoreViewController::updatePreviewLayer(
    const std::shared_ptr<platform::AVCaptureConnection>& layer,
    AVCaptureVideoOrientation orientation) {
    // The connection follows the given orientation only while autorotation is allowed; otherwise
    // it stays portrait.
    layer->videoOrientation =
        shouldAutorotate() ? orientation : AVCaptureVideoOrientation::portrait;
}

// ---- Lifecycle ----

bool CamCoreViewController::shouldAutorotate() const {
    return allowAutoRotate;
}

void CamCoreViewController::viewDidLoad() {
    UIViewController::viewDidLoad();
    auto root = view();
    // A view given earlier through setPreviewView is kept, and it still gets the current gravity
    // on the next line.
    if (!previewLayer) previewLayer = std::make_shared<PreviewView>(root->frame(), videoGravity);
    setVideoGravity(videoGravity);
    root->addSubview(previewLayer);
    // The preview goes behind every other subview, so the controls laid out over it stay visible.
    root->sendSubviewToBack(previewLayer);
    addGestureRecognizers_();
    previewLayer->setSession(session);
    // Permission is asked before the configuration is queued. A pending answer therefore suspends
    // the queue first, and the configuration waits for both the answer and the end of this pass.
    askCameraPermission_();
    queueConfiguration_();
}

void CamCoreViewController::addGestureRecognizers_() {
    // The actions hold the controller weakly, so the recognizers do not keep it alive.
    auto weak = weakSelf_();
    auto pinch = std::make_shared<platform::UIPinchGestureRecognizer>(
        [weak](platform::UIPinchGestureRecognizer& r) {
            if (auto self = weak.lock()) self->zoomGesture(r);
        });
    auto singleTap = std::make_shared<platform::UITapGestureRecognizer>(
        [weak](platform::UITapGestureRecognizer& r) {
            if (auto self = weak.lock()) self->singleTapGesture(r);
        });
    auto doubleTap = std::make_shared<platform::UITapGestureRecognizer>(
        [weak](platform::UITapGestureRecognizer& r) {
            if (auto self = weak.lock()) self->doubleTapGesture(r);
        });
    doubleTap->numberOfTapsRequired = 2;
    auto pan = std::make_shared<platform::UIPanGestureRecognizer>(
        [weak](platform::UIPanGestureRecognizer& r) {
            if (auto self = weak.lock()) self->panGesture_(r);
        });
    pinchGesture = pinch;
    panGesture = pan;
    using Recognizer = std::shared_ptr<platform::UIGestureRecognizer>;
    for (const Recognizer& recognizer :
         {Recognizer(pinch), Recognizer(singleTap), Recognizer(doubleTap), Recognizer(pan)}) {
        // Each recognizer's delegate is the controller, held weakly; the delegate is empty when
        // the controller is not shared-owned.
        recognizer->delegate = std::weak_ptr<platform::UIGestureRecognizerDelegate>(weak.lock());
        previewLayer->addGestureRecognizer(recognizer);
    }
}

void CamCoreViewController::askCameraPermission_() {
    switch (AVCaptureDevice::authorizationStatus(platform::AVMediaType::video)) {
        case platform::AVAuthorizationStatus::authorized:
            break;
        case platform::AVAuthorizationStatus::notDetermined:
            // Neither the configuration nor a start may run before the answer.
            sessionQueue->suspend();
            AVCaptureDevice::requestAccess(
                platform::AVMediaType::video,
                [weak = weakSelf_(), queue = sessionQueue](bool granted) {
                    // A refusal is recorded before the resume, so the queued configuration sees
                    // notAuthorized and returns. The block holds the queue itself, so the resume
                    // happens even when the controller has gone.
                    if (!granted) {
                        if (auto self = weak.lock()) {
                            self->setupResult = SessionSetupResult::notAuthorized;
                        }
                    }
                    queue->resume();
                });
            break;
        // Restricted and denied record notAuthorized at once, and the start then prompts or tells
        // the delegate.
        case platform::AVAuthorizationStatus::restricted:
        case platform::AVAuthorizationStatus::denied:
            setupResult = SessionSetupResult::notAuthorized;
            break;
    }
}

void CamCoreViewController::queueConfiguration_() {
    // Subclasses assign their settings after this view loading returns; the session queue waits
    // until the main thread has finished the whole pass, so the configuration sees them.
    sessionQueue->suspend();
    sessionQueue->async([weak = weakSelf_()] {
        if (auto self = weak.lock()) self->configureSession();
    });
    // The resume is queued behind whatever the main queue already holds, so it runs after the
    // current pass returns.
    DispatchQueue::main()->async([queue = sessionQueue] { queue->resume(); });
}

void CamCoreViewController::viewDidLayoutSubviews() {
    UIViewController::viewDidLayoutSubviews();
    if (!previewLayer) return;
    auto connection = previewLayer->videoPreviewLayer()->connection();
    // Nothing is rotated until the preview layer has a connection that supports orientation.
    if (!connection || !connection->isVideoOrientationSupported()) return;
    updatePreviewLayer(connection,
                       captureVideoOrientation(platform::UIDevice::current().orientation));
}

void CamCoreViewController::viewWillAppear(bool animated) {
    UIViewController::viewWillAppear(animated);
    auto& center = platform::NotificationCenter::defaultCenter();
    auto weak = weakSelf_();
    // Both observers are keyed to the controller and removed in viewDidDisappear, so each
    // appearance registers them anew.
    center.addObserver(weak_from_this(), platform::AVCaptureSessionDidStartRunningNotification,
                       nullptr, [weak](const platform::Notification&) {
                           if (auto self = weak.lock()) self->captureSessionDidStartRunning();
                       });
    center.addObserver(weak_from_this(), platform::AVCaptureSessionDidStopRunningNotification,
                       nullptr, [weak](const platform::Notification&) {
                           if (auto self = weak.lock()) self->captureSessionDidStopRunning();
                       });
}

void CamCoreViewController::viewDidAppear(bool animated) {
    UIViewController::viewDidAppear(animated);
    if (shouldUseDeviceOrientation_) orientation->start();
    setBackgroundAudioPreference();
    // The start is queued behind the configuration on the session queue.
    queueStart_();
}

void CamCoreViewController::queueStart_() {
    auto self = std::static_pointer_cast<CamCoreViewController>(shared_from_this());
    // The block captures the disappearance count at the time of asking, and holding self keeps the
    // controller alive until the block runs.
    sessionQueue->async([self, appearance = disappearances_.load()] {
        // A screen that has gone since the start was asked for never starts the camera.
        std::unique_lock lock(self->startMutex_);
        if (self->disappearances_ != appearance) return;
        self->startSession_(lock);
    });
}

// Called with startMutex_ held. The lock is released only after the start and the refresh of
// isSessionRunning, so viewDidDisappear cannot raise its count and stop the session between the
// check and the start.
void CamCoreViewController::startSession_(std::unique_lock<std::mutex>& lock) {
    switch (setupResult.load()) {
        case SessionSetupResult::success: {
            session->startRunning();
            refreshSessionRunning_();
            lock.unlock();
            auto self = std::static_pointer_cast<CamCoreViewController>(shared_from_this());
            // The preview connection's orientation is set on the main queue once the session runs.
            DispatchQueue::main()->async([self] {
                if (auto connection = self->getPreviewLayer()->connection()) {
                    connection->videoOrientation = self->orientation->getPreviewLayerOrientation();
                }
            });
            break;
        }
        case SessionSetupResult::notAuthorized:
            lock.unlock();
            // Either the settings alert or the delegate's call runs, never both. Here the delegate
            // is called directly on the session queue, not through queueReport_.
            if (shouldPrompToAppSettings) {
                promptToAppSettings();
            } else if (auto delegate = delegate_()) {
                delegate->camCoreNotAuthorized(*this);
            }
            break;
        case SessionSetupResult::configurationFailed:
            lock.unlock();
            // A configuration failure reaches the delegate on the main queue.
            queueReport_(
                [this](CamCoreViewControllerDelegate& d) { d.camCoreDidFailToConfigure(*this); });
            break;
    }
}

void CamCoreViewController::viewDidDisappear(bool animated) {
    UIViewController::viewDidDisappear(animated);
    platform::NotificationCenter::defaultCenter().removeObserver(weak_from_this());
    sessionRunning = false;
    {
        // From here on no queued start or camera switch starts the session.
        std::lock_guard lock(startMutex_);
        ++disappearances_;
    }
    // The application's leaving and return stop and restart the session behind the controller's
    // back, so a running session is stopped whatever the flag says; the stop also keeps the
    // platform from resuming a session it paused while the application was away.
    bool running = isSessionRunning || session->isRunning();
    session->stopRunning();
    refreshSessionRunning_();
    // The delegate hears of the stop only when the flag or the session itself said it was running.
    if (running) {
        if (auto delegate = delegate_()) delegate->camCoreSessionDidStopRunning(*this);
    }
    // The flash is turned off and orientation updates stop only after the session has stopped.
    disableFlash();
    if (shouldUseDeviceOrientation_) orientation->stop();
}

void CamCoreViewController::refreshSessionRunning_() {
    // Each writer reads the session under the lock, and every start or stop is followed by such a
    // write, so the last one leaves the session's actual state.
    std::lock_guard lock(runningStateMutex_);
    isSessionRunning = session->isRunning();
}

void CamCoreViewController::queueReport_(
    std::function<void(CamCoreViewControllerDelegate&)> report) {
    // Holds the controller until the main queue runs the report; the report is dropped when no
    // delegate is set at that point.
    auto self = std::static_pointer_cast<CamCoreViewController>(shared_from_this());
    DispatchQueue::main()->async([self, report = std::move(report)] {
        if (auto delegate = self->delegate_()) report(*delegate);
    });
}

// ---- Settings alert ----

void CamCoreViewController::promptToAppSettings() {
    // Built and shown on the main queue; nothing happens when the controller has gone before the
    // block runs.
    DispatchQueue::main()->async([weak = weakSelf_()] {
        auto self = weak.lock();
        if (!self) return;
        using platform::NSLocalizedString;
        auto alert = platform::UIAlertController::make(
            "ZODer",
            NSLocalizedString(
                "ZODer doesn't have permission to use the camera, please change privacy settings",
                "Alert message when the user has denied access to the camera"),
            platform::UIAlertController::Style::alert);
        alert->addAction(platform::UIAlertAction::make(NSLocalizedString("OK", "Alert OK button"),
                                                       platform::UIAlertAction::Style::cancel));
        alert->addAction(platform::UIAlertAction::make(
            NSLocalizedString("Settings", "Alert button to open Settings"),
            platform::UIAlertAction::Style::defaultStyle, [](platform::UIAlertAction&) {
                auto& application = platform::UIApplication::shared();
                // The Settings button opens the platform's settings link when it parses as a URL.
                if (auto url = platform::URL::fromString(application.openSettingsURLString)) {
                    application.open(*url);
                }
            }));
        self->present(alert, true);
    });
}

// ---- Audio session and running state ----

void CamCoreViewController::setBackgroundAudioPreference() {
    // Runs only when both background audio and audio are allowed.
    if (!allowBackgroundAudio || !audioEnabled) return;
    using Audio = platform::AVAudioSession;
    auto& audio = Audio::sharedInstance();
    auto options = Audio::CategoryOptions::mixWithOthers | Audio::CategoryOptions::allowBluetooth |
                   Audio::CategoryOptions::allowAirPlay |
                   Audio::CategoryOptions::allowBluetoothA2DP;
    // A failure of either call is printed and leaves the session's automatic audio configuration
    // on. On success the session is told not to change the audio session, so the category and
    // options set here stay in place.
    if (audio.setCategory(Audio::Category::playAndRecord, Audio::Mode::defaultMode, options) ||
        audio.setActive(true)) {
        platform::print("[CamCore]: Failed to set background audio preference");
        return;
    }
    session->automaticallyConfiguresApplicationAudioSession = false;
}

// Runs when the session-start notification arrives. The torch is turned back on if it was on, and
// the delegate hears on the main queue.
void CamCoreViewController::captureSessionDidStartRunning() {
    sessionRunning = true;
    refreshSessionRunning_();
    if (isCameraTorchOn) forceFlashState(AVCaptureDevice::TorchMode::on);
    queueReport_(
        [this](CamCoreViewControllerDelegate& d) { d.camCoreSessionDidStartRunning(*this); });
}

void CamCoreViewController::captureSessionDidStopRunning() {
    sessionRunning = false;
    refreshSessionRunning_();
    queueReport_(
        [this](CamCoreViewControllerDelegate& d) { d.camCoreSessionDidStopRunning(*this); });
}

// ---- Session configuration (session queue) ----

void CamCoreViewController::configureSession() {
    // Returns at once when permission was refused. A failure partway through still commits the
    // configuration and leaves setupResult failed for the start to report.
    if (setupResult != SessionSetupResult::success) return;
    // currentCamera starts again from defaultCamera on each configuration.
    currentCamera = defaultCamera.load();
    session->beginConfiguration();
    configureVideoPreset();
    addVideoInput();
    configureVideoOutput();
    configurePhotoOutput();
    session->commitConfiguration();
    // The torch is set after the commit, once the video device is in place.
    if (isCameraTorchOn) forceFlashState(AVCaptureDevice::TorchMode::on);
}

// Used by the camera switch: only the preset and the video input are rebuilt, and the outputs are
// kept.
void CamCoreViewController::addInputs() {
    session->beginConfiguration();
    configureVideoPreset();
    addVideoInput();
    session->commitConfiguration();
}

void CamCoreViewController::configureVideoPreset() {
    // The front camera always gets the high preset. The back camera gets the quality's preset when
    // the session accepts it, and high otherwise.
    if (currentCamera == CameraSelection::front) {
        session->setSessionPreset(AVCaptureSession::Preset::high);
        return;
    }
    auto preset =
        AVCaptureSession::presetFromRawValue(videoInputPresetFromVideoQuality(videoQuality));
    session->setSessionPreset(
        preset && session->canSetSessionPreset(*preset) ? *preset : AVCaptureSession::Preset::high);
}

void CamCoreViewController::addVideoInput() {
    auto position = currentCamera == CameraSelection::front ? AVCaptureDevice::Position::front
                                                            : AVCaptureDevice::Position::back;
    auto device = deviceWithMediaType(platform::rawValue(platform::AVMediaType::video), position);
    // videoDevice is set even when it is null. A missing device leaves the session without video
    // input and setupResult unchanged.
    videoDevice = device;
    if (!device) return;
    // A truthy lock result is treated as failure, and the device is then added with its current
    // modes.
    if (device->lockForConfiguration()) {
        platform::print(kLockFailed);
    } else {
        applyContinuousSettings(*device, lowLightBoost);
        device->unlockForConfiguration();
    }
    std::optional<platform::NSError> error;
    auto input = platform::AVCaptureDeviceInput::make(device, error);
    if (!input) {
        platform::print("[CamCore]: Could not create video device input: " +
                        (error ? error->localizedDescription() : std::string()));
        setupResult = SessionSetupResult::configurationFailed;
        return;
    }
    // The input is kept in videoDeviceInput only once it has been added; the camera switch
    // restores the input from there.
    if (session->canAddInput(input)) {
        session->addInput(input);
        videoDeviceInput = input;
        return;
    }
    platform::print("[CamCore]: Could not add video device input to the session");
    auto wanted =
        AVCaptureSession::presetFromRawValue(videoInputPresetFromVideoQuality(videoQuality));
    // Prints true or false for whether the session could take the quality's preset.
    platform::print(wanted && session->canSetSessionPreset(*wanted) ? "true" : "false");
    setupResult = SessionSetupResult::configurationFailed;
    session->commitConfiguration();
}

void CamCoreViewController::addAudioInput() {
    // Every failure below is only printed; setupResult is left as it was.
    if (!audioEnabled) return;
    auto device = AVCaptureDevice::defaultDevice(platform::AVMediaType::audio);
    if (!device) {
        platform::print("[CamCore]: Could not find an audio device");
        return;
    }
    std::optional<platform::NSError> error;
    auto input = platform::AVCaptureDeviceInput::make(device, error);
    if (!input) {
        platform::print("[CamCore]: Could not create audio device input: " +
                        (error ? error->localizedDescription() : std::string()));
        return;
    }
    if (session->canAddInput(input)) {
        session->addInput(input);
    } else {
        platform::print("[CamCore]: Could not add audio device input to the session");
    }
}

void CamCoreViewController::configureVideoOutput() {
    // With shouldRecordVideo the movie file output takes the place of the frame output. Otherwise
    // frames arrive as 32-bit BGRA on a queue of their own, with the controller as their delegate.
    if (shouldRecordVideo) {
        configureMovieOutput_();
        return;
    }
    auto output = std::make_shared<platform::AVCaptureVideoDataOutput>();
    output->setVideoSettings(
        {{platform::kCVPixelBufferPixelFormatTypeKey, platform::kCVPixelFormatType_32BGRA}});
    // Each configuration makes a new frame queue.
    auto frameQueue = DispatchQueue::make("com.lumora.camcore.AVCaptureVideoDataOutput");
    output->setSampleBufferDelegate(
        std::static_pointer_cast<CamCoreViewController>(shared_from_this()), frameQueue);
    if (session->canAddOutput(output)) {
        session->addOutput(output);
    } else {
        platform::print("Failed to add capture session output.");
    }
}

void CamCoreViewController::configureMovieOutput_() {
    auto output = std::make_shared<platform::AVCaptureMovieFileOutput>();
    if (session->canAddOutput(output)) {
        session->addOutput(output);
        if (auto connection = output->connection(platform::AVMediaType::video)) {
            if (connection->isVideoStabilizationSupported()) {
                connection->preferredVideoStabilizationMode =
                    platform::AVCaptureVideoStabilizationMode::automatic;
            }
            auto codec = videoCodecType.load();
            auto available = output->availableVideoCodecTypes();
            // The chosen codec is applied only when one is set and the output offers it; otherwise
            // the output keeps its own codec.
            if (codec && std::find(available.begin(), available.end(), *codec) != available.end()) {
                output->setOutputSettings({{platform::AVVideoCodecKey, platform::rawValue(*codec)}},
                                          connection);
            }
        }
    }
    // movieFileOutput is set even when the session refused the output.
    movieFileOutput = output;
}

void CamCoreViewController::configurePhotoOutput() {
    auto output = std::make_shared<platform::AVCaptureStillImageOutput>();
    // photoFileOutput keeps its earlier value when the session refuses the JPEG output.
    if (!session->canAddOutput(output)) return;
    output->setOutputSettings({{platform::AVVideoCodecKey, platform::AVVideoCodecJPEG}});
    session->addOutput(output);
    photoFileOutput = output;
}

std::string CamCoreViewController::videoInputPresetFromVideoQuality(VideoQuality quality) {
    // The raw preset string is read back through presetFromRawValue in configureVideoPreset and
    // addVideoInput.
    return AVCaptureSession::rawValue(sessionPreset(quality));
}

std::shared_ptr<AVCaptureDevice> CamCoreViewController::deviceWithMediaType(
    const std::string& mediaType, AVCaptureDevice::Position position) {
    // A media type string that does not parse gives no device; otherwise the result is the
    // built-in wide-angle camera at the given position.
    auto media = platform::mediaTypeFromRawValue(mediaType);
    if (!media) return nullptr;
    return AVCaptureDevice::defaultDevice(AVCaptureDevice::DeviceType::builtInWideAngleCamera,
                                          *media, position);
}

// ---- Camera switch ----

void CamCoreViewController::switchCamera() {
    // Refused while recording or while the session is not running. Otherwise the choice flips at
    // once on the calling thread, the session stops, and the reconfiguration runs on the session
    // queue.
    if (isVideoRecording) {
        platform::print(
            "[CamCore]: Switching between cameras while recording video is not supported");
        return;
    }
    if (!session->isRunning()) return;
    currentCamera = otherCamera(currentCamera);
    session->stopRunning();
    // Keeps the controller alive until the reconfiguration has run.
    auto self = std::static_pointer_cast<CamCoreViewController>(shared_from_this());
    sessionQueue->async(
        [self, appearance = disappearances_.load()] { self->reconfigureForSwitch_(appearance); });
    disableFlash();
}

void CamCoreViewController::reconfigureForSwitch_(std::uint64_t appearance) {
    auto previous = videoDeviceInput.load();
    // A failure is detected by comparing setupResult before and after addInputs, because
    // addVideoInput changes it only to configurationFailed.
    auto resultBefore = setupResult.load();
    // Every input is removed, audio included, and addInputs adds back only the video input.
    for (auto& input : session->inputs()) session->removeInput(input);
    addInputs();
    if (setupResult == resultBefore) {
        queueReport_([this](CamCoreViewControllerDelegate& d) {
            d.camCoreDidSwitchCameras(*this, currentCamera);
        });
    } else {
        // The new camera's input failed: the previous camera stays in use.
        CameraSelection wanted = currentCamera;
        // currentCamera goes back to the camera that was in use before the switch.
        currentCamera = otherCamera(wanted);
        platform::print("[CamCore]: Could not switch to the " + std::string(rawValue(wanted)) +
                        " camera");
        if (!restorePreviousInput_(previous)) {
            // With neither camera usable, setupResult stays failed and the session is not
            // restarted.
            queueReport_(
                [this](CamCoreViewControllerDelegate& d) { d.camCoreDidFailToConfigure(*this); });
            return;
        }
        // setupResult returns to its earlier value once the old input is back, so later starts
        // still run.
        setupResult = resultBefore;
    }
    std::lock_guard lock(startMutex_);
    // A screen that has gone since the switch was asked for never starts the camera again.
    if (disappearances_ != appearance) return;
    // The restart runs under startMutex_, so a disappearance waits for it and then stops the
    // session.
    session->startRunning();
    refreshSessionRunning_();
}

bool CamCoreViewController::restorePreviousInput_(
    const std::shared_ptr<platform::AVCaptureDeviceInput>& previous) {
    // Sets the preset for the restored currentCamera and adds the old input back when the session
    // accepts it. On failure both videoDevice and videoDeviceInput are cleared, and no video input
    // is left.
    session->beginConfiguration();
    configureVideoPreset();
    bool restored = previous && session->canAddInput(previous);
    if (restored) session->addInput(previous);
    session->commitConfiguration();
    videoDevice = restored ? previous->device : nullptr;
    if (!restored) videoDeviceInput = std::shared_ptr<platform::AVCaptureDeviceInput>();
    return restored;
}

}  // namespace lumora
