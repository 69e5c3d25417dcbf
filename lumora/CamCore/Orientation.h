#pragma once

#include <atomic>
#include <memory>
#include <optional>

#include "lumora/CamCore/CameraSelection.h"
#include "platform/AVFoundation/AVCaptureVideoOrientation.h"
#include "platform/CoreMotion/CMMotionManager.h"
#include "platform/UIKit/UIDeviceOrientation.h"
#include "platform/UIKit/UIImage.h"

namespace lumora {

// The camera controller's orientation answers: for a still photo, for the preview layer's
// connection and for a movie recording's connection. While tracking, it follows the device's
// physical orientation by reading the accelerometer itself; the preview answer always follows the
// user interface.
//
// Made, started and stopped on the main thread, where the readings also arrive. The two fields are
// read on other threads too (still capture, recording start), hence atomic.
class Orientation {
  public:
    static std::shared_ptr<Orientation> create();
    virtual ~Orientation() = default;

    // Whether the tracked orientation is used for photos and recordings.
    std::atomic<bool> shouldUseDeviceOrientation{false};
    // The last orientation found; absent while not tracking.
    std::atomic<std::optional<platform::UIDeviceOrientation>> deviceOrientation{std::nullopt};
    const std::shared_ptr<platform::CMMotionManager> coreMotionManager;

    // Begins tracking from the device's current orientation; starting again restarts.
    virtual void start();
    virtual void stop();

    virtual platform::UIImage::Orientation getImageOrientation(CameraSelection camera) const;
    virtual platform::AVCaptureVideoOrientation getPreviewLayerOrientation() const;
    // Absent unless tracking is in use.
    virtual std::optional<platform::AVCaptureVideoOrientation> getVideoOrientation() const;

  protected:
    Orientation();

  private:
    virtual void handleAccelerometerUpdate(const platform::CMAccelerometerData& data);

    // The tracked orientation when it is in use.
    std::optional<platform::UIDeviceOrientation> trackedOrientation_() const;

    std::weak_ptr<Orientation> weakSelf_;
};

// A capture connection's orientation for a device orientation (portrait for the flat and unknown
// ones); the landscape sides cross over.
platform::AVCaptureVideoOrientation captureVideoOrientation(platform::UIDeviceOrientation device);

}  // namespace lumora
