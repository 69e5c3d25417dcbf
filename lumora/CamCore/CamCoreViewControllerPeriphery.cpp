// The camera controller's flash and torch, its touch gestures on the preview, still capture and
// movie recording (with the capture-button callbacks and the frame-to-image conversion).

#include <algorithm>

#include "lumora/CamCore/CamCoreViewController.h"
#include "lumora/Utilities/SampleBufferImage.h"
#include "platform/AVFoundation/AVMediaType.h"
#include "platform/CoreGraphics/JPEGCoding.h"
#include "platform/Foundation/Print.h"
#include "platform/Foundation/UUID.h"
#include "platform/UIKit/UIColor.h"
#include "platform/UIKit/UIDevice.h"

namespace lumora {

using platform::AVCaptureDevice;
using platform::CGFloat;

namespace {

// Printed when a zoom gesture cannot lock the camera; the lock's own error text is not shown in
// that case.
constexpr const char* kLockFailed = "[CamCore]: Error locking configuration";
// The torch is always switched on at full brightness.
constexpr float kTorchLevel = 1.0f;
// Vertical points of pan that change the zoom factor by 1.
constexpr CGFloat kPanPointsPerZoomStep = 75.0;

// Prefixes the controller's tag to the error's localized description and prints it.
void printFailure(const platform::NSError& error) {
    platform::print("[CamCore]: " + error.localizedDescription());
}

}  // namespace

// ---- Flash and torch ----

void CamCoreViewController::changeFlashSettings(const std::shared_ptr<AVCaptureDevice>& device,
                                                FlashMode mode) {
    // lockForConfiguration returns an error only on failure. The flash is then left as it was, and
    // no unlock is due.
    if (auto error = device->lockForConfiguration()) {
        printFailure(*error);
        return;
    }
    device->setFlashMode(AVFlashMode(mode));
    device->unlockForConfiguration();
}

// Acts only when the recorded flag says the torch is off; whether toggleFlash then switches it on
// is decided by the torch's real mode.
void CamCoreViewController::enableFlash() {
    if (!isCameraTorchOn) toggleFlash();
}

void CamCoreViewController::disableFlash() {
    if (isCameraTorchOn) toggleFlash();
}

void CamCoreViewController::toggleFlash() {
    // Decided by the torch's actual mode, which may have been changed outside the controller.
    setTorch_([](const AVCaptureDevice& torch) {
        return torch.torchMode() != AVCaptureDevice::TorchMode::on;
    });
}

void CamCoreViewController::forceFlashState(AVCaptureDevice::TorchMode state) {
    // Any state but off, auto included, switches the torch on at full level.
    setTorch_([state](const AVCaptureDevice&) { return state != AVCaptureDevice::TorchMode::off; });
}

void CamCoreViewController::setTorch_(const std::function<bool(const AVCaptureDevice&)>& switchOn) {
    // With the front camera selected, every torch call returns here without effect.
    if (currentCamera != CameraSelection::rear) return;
    // The platform's default camera, not necessarily the session's.
    auto device = AVCaptureDevice::defaultDevice(platform::AVMediaType::video);
    if (!device || !device->hasTorch()) return;
    if (auto error = device->lockForConfiguration()) {
        printFailure(*error);
        return;
    }
    // switchOn is asked while the device is locked. A failed switch-on prints the error and keeps
    // isCameraTorchOn as it was, so the flag changes only on success.
    if (!switchOn(*device)) {
        device->setTorchMode(AVCaptureDevice::TorchMode::off);
        isCameraTorchOn = false;
    } else if (auto error = device->setTorchModeOn(kTorchLevel)) {
        printFailure(*error);
    } else {
        isCameraTorchOn = true;
    }
    // Reached on every path after a successful lock.
    device->unlockForConfiguration();
}

// ---- Gestures (main thread) ----

bool CamCoreViewController::gestureRecognizerShouldBegin(
    platform::UIGestureRecognizer& recognizer) {
    // Remembers the zoom at the start of each pinch for zoomGesture; every recognizer is allowed
    // to begin.
    if (dynamic_cast<platform::UIPinchGestureRecognizer*>(&recognizer)) beginZoomScale = zoomScale;
    return true;
}

void CamCoreViewController::singleTapGesture(platform::UITapGestureRecognizer& tap) {
    if (!tapToFocus || !previewLayer) return;
    auto size = previewLayer->bounds().size;
    auto location = tap.location(previewLayer.get());
    // The camera's coordinates are the sensor's: landscape, turned a quarter from the portrait
    // preview.
    platform::CGPoint pointOfInterest{location.y / size.height, 1.0 - location.x / size.width};
    auto device = videoDevice.load();
    // A lock failure returns silently, with no report.
    if (!device || device->lockForConfiguration()) return;
    if (device->isFocusPointOfInterestSupported()) {
        device->setFocusPointOfInterest(pointOfInterest);
        device->setFocusMode(AVCaptureDevice::FocusMode::autoFocus);
    }
    // Cameras that cannot meter at a point keep their exposure; the focus report still follows.
    if (device->isExposurePointOfInterestSupported()) {
        device->setExposurePointOfInterest(pointOfInterest);
    }
    if (device->isExposureModeSupported(AVCaptureDevice::ExposureMode::continuousAutoExposure)) {
        device->setExposureMode(AVCaptureDevice::ExposureMode::continuousAutoExposure);
    }
    device->unlockForConfiguration();
    // The report carries the tap in the preview layer's coordinates, not the sensor point.
    queueReport_([this, location](CamCoreViewControllerDelegate& d) {
        d.camCoreDidFocusAtPoint(*this, location);
    });
}

void CamCoreViewController::zoomGesture(platform::UIPinchGestureRecognizer& pinch) {
    // Zoom gestures act only on the rear camera.
    if (!pinchToZoom || currentCamera != CameraSelection::rear) return;
    // The pinch's scale is cumulative, so the zoom is relative to the zoom when it began.
    withZoomDevice_(
        [&](AVCaptureDevice& device) { applyZoom_(device, beginZoomScale * pinch.scale); });
}

void CamCoreViewController::panGesture_(platform::UIPanGestureRecognizer& pan) {
    if (!swipeToZoom || currentCamera != CameraSelection::rear) return;
    // The translation is cumulative since the pan began, so only the change since the last
    // callback is applied.
    CGFloat translation = pan.translation(view().get()).y;
    CGFloat difference = translation - previousPanTranslation;
    withZoomDevice_([&](AVCaptureDevice& device) {
        // Example: 150 more points between two callbacks gives a step of 2, so a zoom factor of
        // 1.5 becomes 3.5, or 1 after clamping when inverted. The base is the device's current
        // factor.
        CGFloat step = difference / kPanPointsPerZoomStep;
        applyZoom_(device, device.videoZoomFactor() + (swipeToZoomInverted ? -step : step));
    });
    using State = platform::UIGestureRecognizer::State;
    bool over = pan.state() == State::ended || pan.state() == State::failed ||
                pan.state() == State::cancelled;
    // Reset when the pan is over, so the next pan starts from zero rather than from the last
    // translation.
    previousPanTranslation = over ? 0 : translation;
}

void CamCoreViewController::withZoomDevice_(const std::function<void(AVCaptureDevice&)>& zoom) {
    // Zoom goes to the device of the session's current input; a missing input or device does
    // nothing.
    auto input = videoDeviceInput.load();
    if (!input || !input->device) return;
    auto& device = *input->device;
    // A non-empty result is a lock error, and the zoom is skipped.
    if (device.lockForConfiguration()) {
        platform::print(kLockFailed);
        return;
    }
    zoom(device);
    device.unlockForConfiguration();
}

void CamCoreViewController::applyZoom_(AVCaptureDevice& device, CGFloat target) {
    CGFloat deviceLimit = device.activeFormat().videoMaxZoomFactor;
    // The floor comes last: a camera refuses a zoom below 1, whatever the limits say.
    zoomScale = std::max(1.0, std::min(maxZoomScale, std::min(target, deviceLimit)));
    // zoomScale keeps the applied value, which later pinches start from.
    device.setVideoZoomFactor(zoomScale);
    // The report reads zoomScale when it is delivered, not when it is queued.
    queueReport_([this](CamCoreViewControllerDelegate& d) {
        d.camCoreDidChangeZoomLevel(*this, zoomScale);
    });
}

void CamCoreViewController::doubleTapGesture(platform::UITapGestureRecognizer&) {
    if (doubleTapCameraSwitch) switchCamera();
}

// ---- Still capture ----

void CamCoreViewController::takePhoto() {
    auto device = videoDevice.load();
    if (!device) return;
    // The mode is written when a flash is wanted, or when the flash is active, so that a mode of
    // off also reaches the device.
    bool setFlash = device->hasFlash() && flashMode != FlashMode::off;
    if (setFlash || device->isFlashActive()) changeFlashSettings(device, flashMode);
    // The completion result is not used; the photo arrives through camCoreDidTake.
    capturePhotoAsyncronously([](bool) {});
}

void CamCoreViewController::capturePhotoAsyncronously(std::function<void(bool)> completionHandler) {
    // In this case the completion handler is never called.
    if (!sessionRunning) {
        platform::print("[CamCore]: Cannot take photo. Capture session is not running");
        return;
    }
    // Wraps the handler so that an empty std::function is never invoked; each later exit path
    // calls done once.
    auto done = [handler = std::move(completionHandler)](bool taken) {
        if (handler) handler(taken);
    };
    auto output = photoFileOutput.load();
    auto connection = output ? output->connection(platform::AVMediaType::video) : nullptr;
    if (!connection) {
        done(false);
        return;
    }
    // The capture callback holds a strong reference, keeping the controller alive until the
    // capture ends.
    auto self = std::static_pointer_cast<CamCoreViewController>(shared_from_this());
    output->captureStillImageAsynchronously(connection, [self, done](
                                                            platform::CMSampleBufferRef buffer,
                                                            std::optional<platform::NSError>) {
        // The callback's error argument is not read; only the buffer and its JPEG bytes decide.
        auto jpeg =
            buffer
                ? platform::AVCaptureStillImageOutput::jpegStillImageNSDataRepresentation(*buffer)
                : std::nullopt;
        auto photo = jpeg ? self->processPhoto(*jpeg) : nullptr;
        // Bytes that are missing or do not decode make no photo: nothing to report.
        if (!photo) {
            done(false);
            return;
        }
        self->queueReport_(
            [self, photo](CamCoreViewControllerDelegate& d) { d.camCoreDidTake(*self, photo); });
        done(true);
    });
}

std::shared_ptr<platform::UIImage> CamCoreViewController::processPhoto(
    const std::vector<std::uint8_t>& data) {
    auto picture = platform::CGImageCreateWithJPEGData(data);
    if (!picture) return nullptr;
    // Scale 1, with the tracker's orientation for the camera in use when the bytes are decoded.
    return platform::UIImage::make(picture, 1, orientation->getImageOrientation(currentCamera));
}

std::shared_ptr<platform::UIImage> CamCoreViewController::getUIImageFrom(
    const platform::CMSampleBufferRef& sampleBuffer) {
    if (!sampleBuffer) return nullptr;
    auto image = getImage(*sampleBuffer);
    // Null images and rear-camera images come back as getImage made them.
    if (!image || currentCamera != CameraSelection::front) return image;
    if (!image->cgImage) return nullptr;
    // Front-camera frames are re-wrapped left-mirrored; one without a CGImage gives null.
    return platform::UIImage::make(image->cgImage, 1, platform::UIImage::Orientation::leftMirrored);
}

// ---- Movie recording ----

namespace {

// Whether `session` took `output` in (the configuration keeps the output either way).
bool holds(const platform::AVCaptureSession& session, const platform::AVCaptureOutput& output) {
    // Compares outputs by identity, not by value.
    auto outputs = session.outputs();
    return std::any_of(outputs.begin(), outputs.end(),
                       [&](const auto& held) { return held.get() == &output; });
}

}  // namespace

void CamCoreViewController::startVideoRecording() {
    if (!sessionRunning) {
        platform::print("[CamCore]: Cannot start video recoding. Capture session is not running");
        return;
    }
    auto output = movieFileOutput.load();
    // A missing output, or one the session did not take in, ends the call with no flash and no
    // report.
    if (!output || !holds(*session, *output)) return;
    bool flash = flashMode == FlashMode::on;
    // With the flash on and the rear camera in use, the torch is lit.
    if (flash && currentCamera == CameraSelection::rear) enableFlash();
    if (flash && currentCamera == CameraSelection::front && previewLayer) {
        // A light left by an earlier start goes, so that the stop fades the only one there is.
        if (flashView) flashView->removeFromSuperview();
        // For the front camera, the light is a white view sized to the controller's view and 85%
        // opaque, laid over the preview; fadeScreenFlash_ removes it on stop.
        flashView = std::make_shared<platform::UIView>(view()->frame());
        flashView->backgroundColor = platform::UIColor::whiteColor();
        flashView->alpha = 0.85;
        previewLayer->addSubview(flashView);
    }
    // Read here on the main thread, as the fallback for when the tracker gives no orientation.
    auto connection = previewLayer ? previewLayer->videoPreviewLayer()->connection() : nullptr;
    auto previewOrientation = connection ? connection->videoOrientation.load()
                                         : platform::AVCaptureVideoOrientation::portrait;
    std::uint64_t cancellations;
    {
        // The count marks a start as pending, so a stop that arrives first can cancel it; the
        // snapshot of cancellations lets the queued start detect that.
        std::lock_guard lock(recordingMutex_);
        ++queuedRecordingStarts_;
        cancellations = recordingCancellations_;
    }
    // The capture is weak, so a controller gone before the queue runs starts nothing.
    sessionQueue->async([weak = weakSelf_(), output, previewOrientation, cancellations] {
        if (auto self = weak.lock())
            self->beginRecording_(output, previewOrientation, cancellations);
    });
}

void CamCoreViewController::beginRecording_(
    const std::shared_ptr<platform::AVCaptureMovieFileOutput>& output,
    platform::AVCaptureVideoOrientation previewOrientation, std::uint64_t cancellations) {
    std::unique_lock lock(recordingMutex_);
    --queuedRecordingStarts_;
    // A stop came after this start was queued, so the start is dropped; the pending count was
    // still decremented.
    if (cancellations != recordingCancellations_) return;
    // If the output is already recording, this start stops that recording instead of beginning
    // another.
    if (output->isRecording()) {
        output->stopRecording();
        return;
    }
    // Each recording gets a new file in outputFolder, named by a UUID, with the extension mov.
    auto url = platform::URL::fileURLWithPath(outputFolder)
                   .appendingPathComponent(platform::UUID().uuidString)
                   .appendingPathExtension("mov");
    if (platform::UIDevice::current().isMultitaskingSupported) {
        // A recording may start before the previous file is finished: each keeps its own task.
        auto task = platform::UIApplication::shared().beginBackgroundTask({});
        recordingTasks_[url.path()] = task;
        // backgroundRecordingID tracks only the latest task; endRecordingTask_ clears it only for
        // that task.
        backgroundRecordingID = task;
    }
    if (auto connection = output->connection(platform::AVMediaType::video)) {
        if (currentCamera == CameraSelection::front) connection->setVideoMirrored(true);
        // The tracked orientation wins; otherwise the preview orientation read on the main thread
        // is used.
        connection->videoOrientation =
            orientation->getVideoOrientation().value_or(previewOrientation);
    }
    // The controller is the recording delegate, so fileOutput receives the finished file.
    output->startRecording(url,
                           std::static_pointer_cast<CamCoreViewController>(shared_from_this()));
    isVideoRecording = true;
    // The lock is released before dispatching, and the report reads currentCamera when it runs on
    // the main queue.
    lock.unlock();
    platform::DispatchQueue::main()->async([weak = weakSelf_()] {
        auto self = weak.lock();
        auto delegate = self ? self->delegate_() : nullptr;
        if (delegate) delegate->camCoreDidBeginRecordingVideo(*self, self->currentCamera);
    });
}

void CamCoreViewController::stopVideoRecording() {
    bool recording;
    {
        std::lock_guard lock(recordingMutex_);
        // The flag is cleared as it is read, so a second stop finds no recording to end.
        recording = isVideoRecording.exchange(false);
        bool startsQueued = queuedRecordingStarts_ > 0;
        // With nothing recording and nothing pending, there is no flash change and no report.
        if (!recording && !startsQueued) return;
        // Starts still waiting on the session queue never begin.
        if (startsQueued) ++recordingCancellations_;
    }
    // stopRecording is called only for a recording that began; a cancelled start needs none.
    if (auto output = movieFileOutput.load(); recording && output) output->stopRecording();
    // The torch and the screen light go out even when only a pending start was cancelled.
    disableFlash();
    fadeScreenFlash_();
    if (!recording) return;
    queueReport_([this](CamCoreViewControllerDelegate& d) {
        d.camCoreDidFinishRecordingVideo(*this, currentCamera);
    });
}

void CamCoreViewController::fadeScreenFlash_() {
    if (currentCamera != CameraSelection::front || flashMode != FlashMode::on || !flashView) return;
    // The copy keeps the fading view alive and targeted even if flashView is replaced before the
    // animation ends; flashView itself still points at it.
    auto light = flashView;
    platform::UIView::animate(
        0.1, [light] { light->alpha = 0; }, [light](bool) { light->removeFromSuperview(); });
}

void CamCoreViewController::endRecordingTask_(const platform::URL& file) {
    platform::UIBackgroundTaskIdentifier task;
    {
        std::lock_guard lock(recordingMutex_);
        auto found = recordingTasks_.find(file.path());
        // No task was kept for this file, for instance when multitasking is not supported.
        if (found == recordingTasks_.end()) return;
        task = found->second;
        recordingTasks_.erase(found);
        // A newer recording's id is left in place.
        if (backgroundRecordingID.load() == task) {
            backgroundRecordingID = platform::UIBackgroundTaskInvalid;
        }
    }
    // The task is ended outside the lock.
    platform::UIApplication::shared().endBackgroundTask(task);
}

void CamCoreViewController::fileOutput(
    const std::shared_ptr<platform::AVCaptureOutput>&, const platform::URL& outputFileURL,
    const std::vector<std::shared_ptr<platform::AVCaptureConnection>>&,
    const std::optional<platform::NSError>& error) {
    // The background task ends whether the file finished or failed.
    endRecordingTask_(outputFileURL);
    if (error) {
        platform::print("[CamCore]: Movie file finishing error: " + error->localizedDescription());
        queueReport_([this, error = *error](CamCoreViewControllerDelegate& d) {
            d.camCoreDidFailToRecordVideo(*this, error);
        });
        return;
    }
    queueReport_([this, outputFileURL](CamCoreViewControllerDelegate& d) {
        d.camCoreDidFinishProcessVideoAt(*this, outputFileURL);
    });
}

// ---- Capture button ----

void CamCoreViewController::buttonWasTapped() {
    // A tap takes a photo; a long press records while it lasts, and reaching the maximum duration
    // stops the recording just as releasing does.
    takePhoto();
}
void CamCoreViewController::buttonDidBeginLongPress() {
    startVideoRecording();
}
void CamCoreViewController::buttonDidEndLongPress() {
    stopVideoRecording();
}
void CamCoreViewController::longPressDidReachMaximumDuration() {
    stopVideoRecording();
}
double CamCoreViewController::setMaxiumVideoDuration() {
    // Returns maximumVideoDuration and sets nothing.
    return maximumVideoDuration;
}

}  // namespace lumora
