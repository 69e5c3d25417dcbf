#include "lumora/CamCore/CamCoreViewController.h"

#include "platform/Foundation/NSTemporaryDirectory.h"
#include "platform/Foundation/Print.h"

namespace lumora {

using platform::AVCaptureDevice;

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

CamCoreViewController::CamCoreViewController() : CamCoreViewController(std::nullopt, nullptr) {}

CamCoreViewController::CamCoreViewController(std::optional<std::string> nibName,
                                             std::shared_ptr<platform::Bundle> bundle)
    : UIViewController(std::move(nibName), std::move(bundle)),
      outputFolder(platform::NSTemporaryDirectory()),
      session(std::make_shared<platform::AVCaptureSession>()),
      sessionQueue(platform::DispatchQueue::make("session queue")),
      orientation(Orientation::create()) {}

std::shared_ptr<CamCoreViewController> CamCoreViewController::create(
    std::optional<std::string> nibName, std::shared_ptr<platform::Bundle> bundle) {
    return std::make_shared<CamCoreViewController>(std::move(nibName), std::move(bundle));
}

CamCoreViewController::~CamCoreViewController() = default;

void CamCoreViewController::setFlashEnabled(bool enabled) {
    flashEnabled_ = enabled;
    flashMode = enabled ? FlashMode::on : FlashMode::off;
}

void CamCoreViewController::setShouldUseDeviceOrientation(bool use) {
    shouldUseDeviceOrientation_ = use;
    orientation->shouldUseDeviceOrientation = use;
}

std::weak_ptr<CamCoreViewController> CamCoreViewController::weakSelf_() {
    return std::static_pointer_cast<CamCoreViewController>(weak_from_this().lock());
}

std::shared_ptr<CamCoreViewControllerDelegate> CamCoreViewController::delegate_() const {
    return cameraDelegate.load().lock();
}

// Preview
void CamCoreViewController::setPreviewView(std::shared_ptr<PreviewView> view) {
    previewLayer = std::move(view);
}
void CamCoreViewController::setVideoGravity(CamCoreVideoGravity gravity) {
    videoGravity = gravity;
}
std::shared_ptr<platform::AVCaptureVideoPreviewLayer> CamCoreViewController::getPreviewLayer() {
    return nullptr;
}
void CamCoreViewController::updatePreviewLayer(
    const std::shared_ptr<platform::AVCaptureConnection>&, platform::AVCaptureVideoOrientation) {}

// Still capture and recording
void CamCoreViewController::takePhoto() {}
void CamCoreViewController::startVideoRecording() {}
void CamCoreViewController::stopVideoRecording() {}
void CamCoreViewController::switchCamera() {}
std::shared_ptr<platform::UIImage> CamCoreViewController::getUIImageFrom(
    const platform::CMSampleBufferRef&) {
    return nullptr;
}
std::shared_ptr<platform::UIImage> CamCoreViewController::processPhoto(
    const std::vector<std::uint8_t>&) {
    return nullptr;
}
void CamCoreViewController::capturePhotoAsyncronously(std::function<void(bool)>) {}

// Session configuration
void CamCoreViewController::configureSession() {}
void CamCoreViewController::addInputs() {}
void CamCoreViewController::configureVideoPreset() {}
void CamCoreViewController::addVideoInput() {}
void CamCoreViewController::addAudioInput() {}
void CamCoreViewController::configureVideoOutput() {}
void CamCoreViewController::configurePhotoOutput() {}
void CamCoreViewController::promptToAppSettings() {}
std::string CamCoreViewController::videoInputPresetFromVideoQuality(VideoQuality) {
    return {};
}
std::shared_ptr<platform::AVCaptureDevice> CamCoreViewController::deviceWithMediaType(
    const std::string&, platform::AVCaptureDevice::Position) {
    return nullptr;
}

// Flash and torch
void CamCoreViewController::changeFlashSettings(const std::shared_ptr<AVCaptureDevice>&,
                                                FlashMode) {}
void CamCoreViewController::enableFlash() {}
void CamCoreViewController::disableFlash() {}
void CamCoreViewController::toggleFlash() {}
void CamCoreViewController::forceFlashState(AVCaptureDevice::TorchMode) {}

// Audio session and running state
void CamCoreViewController::setBackgroundAudioPreference() {}
void CamCoreViewController::captureSessionDidStartRunning() {}
void CamCoreViewController::captureSessionDidStopRunning() {}

// Capture button
void CamCoreViewController::buttonWasTapped() {}
void CamCoreViewController::buttonDidBeginLongPress() {}
void CamCoreViewController::buttonDidEndLongPress() {}
void CamCoreViewController::longPressDidReachMaximumDuration() {}
double CamCoreViewController::setMaxiumVideoDuration() {
    return maximumVideoDuration;
}
void CamCoreViewController::fileOutput(
    const std::shared_ptr<platform::AVCaptureMovieFileOutput>&, const platform::URL&,
    const std::vector<std::shared_ptr<platform::AVCaptureConnection>>&,
    const std::optional<platform::NSError>&) {}

// Gestures
void CamCoreViewController::zoomGesture(platform::UIPinchGestureRecognizer&) {}
void CamCoreViewController::singleTapGesture(platform::UITapGestureRecognizer&) {}
void CamCoreViewController::doubleTapGesture(platform::UITapGestureRecognizer&) {}
void CamCoreViewController::panGesture_(platform::UIPanGestureRecognizer&) {}
bool CamCoreViewController::gestureRecognizerShouldBegin(platform::UIGestureRecognizer&) {
    return true;
}

// Lifecycle
bool CamCoreViewController::shouldAutorotate() const {
    return allowAutoRotate;
}
void CamCoreViewController::viewDidLoad() {
    UIViewController::viewDidLoad();
}
void CamCoreViewController::viewDidLayoutSubviews() {
    UIViewController::viewDidLayoutSubviews();
}
void CamCoreViewController::viewWillAppear(bool animated) {
    UIViewController::viewWillAppear(animated);
}
void CamCoreViewController::viewDidAppear(bool animated) {
    UIViewController::viewDidAppear(animated);
}
void CamCoreViewController::viewDidDisappear(bool animated) {
    UIViewController::viewDidDisappear(animated);
}

void CamCoreViewController::addGestureRecognizers_() {}
void CamCoreViewController::askCameraPermission_() {}
void CamCoreViewController::queueConfiguration_() {}
void CamCoreViewController::queueStart_() {}
void CamCoreViewController::startSession_() {}
void CamCoreViewController::queueReport_(std::function<void(CamCoreViewControllerDelegate&)>) {}

}  // namespace lumora
