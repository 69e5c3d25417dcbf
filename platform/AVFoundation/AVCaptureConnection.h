#pragma once

#include <atomic>
#include <memory>
#include <mutex>

#include "platform/AVFoundation/AVCaptureVideoOrientation.h"

namespace platform {

class AVCaptureDevice;
class AVCaptureSession;

// Video stabilization modes; raw values as the platform's (`automatic` is its "auto").
enum class AVCaptureVideoStabilizationMode {
    off = 0,
    standard = 1,
    cinematic = 2,
    cinematicExtended = 3,
    automatic = -1,
};

// The link between a session's camera and one output or preview layer, with the video settings
// of that link. The settings are recorded, not applied: frames keep the sensor's orientation and
// are never mirrored. Thread-safe.
class AVCaptureConnection {
  public:
    // `mirrorsFrontCamera`: with automatic mirroring, the connection mirrors exactly when the
    // session's camera is a front camera (as a preview layer's connection does).
    AVCaptureConnection(std::weak_ptr<AVCaptureSession> session, bool mirrorsFrontCamera,
                        AVCaptureVideoOrientation orientation);

    bool isVideoOrientationSupported() const { return true; }
    std::atomic<AVCaptureVideoOrientation> videoOrientation;

    bool isVideoMirroringSupported() const { return true; }
    std::atomic<bool> automaticallyAdjustsVideoMirroring{true};
    bool isVideoMirrored() const;
    void setVideoMirrored(bool mirrored) { videoMirrored_ = mirrored; }

    // Whether the session's camera can stabilize video.
    bool isVideoStabilizationSupported() const;
    std::atomic<AVCaptureVideoStabilizationMode> preferredVideoStabilizationMode{
        AVCaptureVideoStabilizationMode::off};

    // The camera behind the connection, or null while the session has none.
    std::shared_ptr<AVCaptureDevice> device() const;

  private:
    friend class AVCaptureVideoPreviewLayer;
    void setSession_(std::weak_ptr<AVCaptureSession> session);

    mutable std::mutex mutex_;
    std::weak_ptr<AVCaptureSession> session_;
    const bool mirrorsFrontCamera_;
    std::atomic<bool> videoMirrored_{false};
};

}  // namespace platform
