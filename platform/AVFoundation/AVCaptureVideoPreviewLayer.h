#pragma once

#include <memory>

#include "platform/AVFoundation/AVCaptureConnection.h"
#include "platform/AVFoundation/AVCaptureSession.h"
#include "platform/AVFoundation/AVLayerVideoGravity.h"
#include "platform/CoreGraphics/CGGeometry.h"
#include "platform/QuartzCore/CALayer.h"

namespace platform {

// A layer that shows a capture session's camera picture, fitted into its bounds by its gravity.
// It holds its session. Main thread only.
class AVCaptureVideoPreviewLayer : public CALayer {
  public:
    AVCaptureVideoPreviewLayer();
    explicit AVCaptureVideoPreviewLayer(std::shared_ptr<AVCaptureSession> session);

    // Null: the layer shows nothing.
    std::shared_ptr<AVCaptureSession> session;
    AVLayerVideoGravity videoGravity = AVLayerVideoGravity::resizeAspect;

    // The layer's link to its session's camera: present while the session has a camera input.
    // Portrait at first; with automatic mirroring it mirrors a front camera.
    std::shared_ptr<AVCaptureConnection> connection() const;

    // The layer rectangle that shows `metadataRect`, a rectangle of the camera's frames in
    // normalized coordinates ((0, 0) top left, (1, 1) bottom right of the frame as delivered),
    // after the connection's orientation and mirroring and the gravity. Without a camera the
    // frames are taken to fill the bounds.
    CGRect rectForMetadataOutputRect(const CGRect& metadataRect) const;

  private:
    const std::shared_ptr<AVCaptureConnection> connection_;
};

}  // namespace platform
