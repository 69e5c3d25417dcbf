/*
 * Follows the device's physical orientation from accelerometer readings and turns it into
 * orientations for still photos, the preview connection and recording connections. create stores a
 * weak pointer to the new tracker, which start's handler uses to reach it. start seeds
 * deviceOrientation from UIDevice, and main-queue readings then overwrite it; stop clears it.
 * Photos and recordings use the tracked value only while shouldUseDeviceOrientation is set: photos
 * then fall back to portrait, while recordings get no answer.
 */
#include "lumora/CamCore/Orientation.h"

#include <cmath>

#include "platform/Dispatch/DispatchQueue.h"
#include "platform/UIKit/UIApplication.h"
#include "platform/UIKit/UIDevice.h"

namespace lumora {

using platform::AVCaptureVideoOrientation;
using platform::UIDeviceOrientation;
using ImageOrientation = platform::UIImage::Orientation;

namespace {
constexpr double kAccelerometerUpdateInterval = 0.1;
}

// weakSelf_ is set here, before any start, so the accelerometer handler can reach the tracker
// without owning it.
std::shared_ptr<Orientation> Orientation::create() {
    std::shared_ptr<Orientation> orientation(new Orientation());
    orientation->weakSelf_ = orientation;
    return orientation;
}

// An interval of 0.1 seconds asks for ten readings a second.
Orientation::Orientation() : coreMotionManager(std::make_shared<platform::CMMotionManager>()) {
    coreMotionManager->accelerometerUpdateInterval = kAccelerometerUpdateInterval;
}

void Orientation::start() {
    // Seeded from UIDevice so that answers exist before the first reading arrives.
    deviceOrientation = platform::UIDevice::current().orientation.load();
    // The handler must not keep the tracker alive; deliveries that carry an error are dropped.
    coreMotionManager->startAccelerometerUpdates(
        platform::DispatchQueue::main(),
        [weak = weakSelf_](std::shared_ptr<const platform::CMAccelerometerData> data,
                           std::shared_ptr<const platform::NSError>) {
            if (!data) return;
            if (auto self = weak.lock()) self->handleAccelerometerUpdate(*data);
        });
}

void Orientation::stop() {
    coreMotionManager->stopAccelerometerUpdates();
    // Once cleared, getVideoOrientation gives no answer and photos fall back to portrait until the
    // next start.
    deviceOrientation = std::nullopt;
}

// The axis with the larger gravity wins. Example: (0.9, -0.2) gives landscapeRight and (0.1,
// -0.95) gives portrait. Equal magnitudes take the portrait branch, and z is ignored, so a flat
// device still gets one of the four.
void Orientation::handleAccelerometerUpdate(const platform::CMAccelerometerData& data) {
    const auto& a = data.acceleration;
    if (std::abs(a.y) < std::abs(a.x)) {
        deviceOrientation =
            a.x > 0 ? UIDeviceOrientation::landscapeRight : UIDeviceOrientation::landscapeLeft;
    } else {
        deviceOrientation =
            a.y > 0 ? UIDeviceOrientation::portraitUpsideDown : UIDeviceOrientation::portrait;
    }
}

std::optional<UIDeviceOrientation> Orientation::trackedOrientation_() const {
    // With the flag off the answer is absent, even while readings arrive; with it on but not
    // tracking, deviceOrientation is already absent.
    if (!shouldUseDeviceOrientation) return std::nullopt;
    return deviceOrientation.load();
}

ImageOrientation Orientation::getImageOrientation(CameraSelection camera) const {
    const bool rear = camera == CameraSelection::rear;
    // An untracked orientation counts as portrait: right for the rear camera, leftMirrored for the
    // front. Every front-camera answer is mirrored.
    switch (trackedOrientation_().value_or(UIDeviceOrientation::portrait)) {
        case UIDeviceOrientation::portraitUpsideDown:
            return rear ? ImageOrientation::left : ImageOrientation::rightMirrored;
        case UIDeviceOrientation::landscapeLeft:
            return rear ? ImageOrientation::up : ImageOrientation::downMirrored;
        case UIDeviceOrientation::landscapeRight:
            return rear ? ImageOrientation::down : ImageOrientation::upMirrored;
        default:
            return rear ? ImageOrientation::right : ImageOrientation::leftMirrored;
    }
}

AVCaptureVideoOrientation Orientation::getPreviewLayerOrientation() const {
    // Follows the status bar, not the accelerometer; unknown interface orientations give portrait.
    switch (platform::UIApplication::shared().statusBarOrientation.load()) {
        case platform::UIInterfaceOrientation::portraitUpsideDown:
            return AVCaptureVideoOrientation::portraitUpsideDown;
        case platform::UIInterfaceOrientation::landscapeLeft:
            return AVCaptureVideoOrientation::landscapeLeft;
        case platform::UIInterfaceOrientation::landscapeRight:
            return AVCaptureVideoOrientation::landscapeRight;
        default:
            return AVCaptureVideoOrientation::portrait;
    }
}

std::optional<AVCaptureVideoOrientation> Orientation::getVideoOrientation() const {
    auto tracked = trackedOrientation_();
    // No answer is given, so the caller chooses its own fallback.
    if (!tracked) return std::nullopt;
    return captureVideoOrientation(*tracked);
}

AVCaptureVideoOrientation captureVideoOrientation(UIDeviceOrientation device) {
    switch (device) {
        case UIDeviceOrientation::portraitUpsideDown:
            return AVCaptureVideoOrientation::portraitUpsideDown;
        // The device's and the connection's landscape names are crossed.
        case UIDeviceOrientation::landscapeLeft:
            return AVCaptureVideoOrientation::landscapeRight;
        case UIDeviceOrientation::landscapeRight:
            return AVCaptureVideoOrientation::landscapeLeft;
        default:
            return AVCaptureVideoOrientation::portrait;
    }
}

}  // namespace lumora
