/*
 * Ties an output to its session: the session attaches it, and the video connection is reported
 * only while that session still lives and has a camera input; otherwise the result is null.
 */
#include "platform/AVFoundation/AVCaptureOutput.h"

#include "platform/AVFoundation/AVCaptureSession.h"

namespace platform {

void AVCaptureOutput::attach_(const std::shared_ptr<AVCaptureSession>& session) {
    std::lock_guard lock(mutex_);
    // Every attach, including a detach with null, makes a new connection object, so a connection
    // kept from an earlier attach no longer equals connection(video).
    session_ = session;
    // Outputs receive frames in the sensor's orientation.
    videoConnection_ = std::make_shared<AVCaptureConnection>(
        session, /*mirrorsFrontCamera=*/false, AVCaptureVideoOrientation::landscapeRight);
}

std::shared_ptr<AVCaptureSession> AVCaptureOutput::owningSession_() const {
    std::lock_guard lock(mutex_);
    return session_.lock();
}

std::shared_ptr<AVCaptureConnection> AVCaptureOutput::connection(AVMediaType mediaType) const {
    if (mediaType != AVMediaType::video) return nullptr;
    auto session = owningSession_();
    if (!session || !session->videoDevice()) return nullptr;
    std::lock_guard lock(mutex_);
    return videoConnection_;
}

std::vector<std::shared_ptr<AVCaptureConnection>> AVCaptureOutput::connections() const {
    if (auto video = connection(AVMediaType::video)) return {video};
    return {};
}

}  // namespace platform
