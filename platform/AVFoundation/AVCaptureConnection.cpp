/*
 * Answers a connection's questions about its camera by following a weak link to the session.
 * device() resolves the session's current video device on each call, and both mirroring and
 * stabilization support are worked out from that camera on demand rather than stored. The preview
 * layer can replace the session link through setSession_, under the same mutex that device() uses
 * to read it.
 */
#include "platform/AVFoundation/AVCaptureConnection.h"

#include "platform/AVFoundation/AVCaptureDevice.h"
#include "platform/AVFoundation/AVCaptureSession.h"
#include "platform/AVFoundation/CaptureDeviceHardware.h"

namespace platform {

AVCaptureConnection::AVCaptureConnection(std::weak_ptr<AVCaptureSession> session,
                                         bool mirrorsFrontCamera,
                                         AVCaptureVideoOrientation orientation)
    : videoOrientation(orientation),
      session_(std::move(session)),
      mirrorsFrontCamera_(mirrorsFrontCamera) {}

void AVCaptureConnection::setSession_(std::weak_ptr<AVCaptureSession> session) {
    std::lock_guard lock(mutex_);
    session_ = std::move(session);
}

std::shared_ptr<AVCaptureDevice> AVCaptureConnection::device() const {
    std::shared_ptr<AVCaptureSession> session;
    {
        std::lock_guard lock(mutex_);
        // Only the weak pointer is copied under the lock, so the connection's mutex is not held
        // during the call into the session.
        session = session_.lock();
    }
    return session ? session->videoDevice() : nullptr;
}

bool AVCaptureConnection::isVideoMirrored() const {
    // With automatic mirroring on a front-mirroring connection, the stored flag is ignored: a
    // front camera gives true, and a back camera or no camera gives false.
    if (mirrorsFrontCamera_ && automaticallyAdjustsVideoMirroring) {
        auto camera = device();
        return camera && camera->position() == AVCaptureDevice::Position::front;
    }
    return videoMirrored_;
}

bool AVCaptureConnection::isVideoStabilizationSupported() const {
    auto camera = device();
    // No camera behind the connection means no stabilization support.
    return camera && camera->hardware().videoStabilizationSupported;
}

}  // namespace platform
