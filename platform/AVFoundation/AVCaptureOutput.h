#pragma once

#include <memory>
#include <mutex>
#include <vector>

#include "platform/AVFoundation/AVCaptureConnection.h"
#include "platform/AVFoundation/AVMediaType.h"

namespace platform {

class AVCaptureSession;

// Where a capture session sends media. Once in a session, an output has a video connection while
// the session has a camera input; the connection object stays the same across camera changes.
class AVCaptureOutput : public std::enable_shared_from_this<AVCaptureOutput> {
  public:
    virtual ~AVCaptureOutput() = default;

    // The connection carrying `mediaType`, or null (only video is connected).
    std::shared_ptr<AVCaptureConnection> connection(AVMediaType mediaType) const;
    std::vector<std::shared_ptr<AVCaptureConnection>> connections() const;

  protected:
    AVCaptureOutput() = default;

    // The session the output was added to, or null.
    std::shared_ptr<AVCaptureSession> owningSession_() const;

  private:
    friend class AVCaptureSession;
    void attach_(const std::shared_ptr<AVCaptureSession>& session);

    mutable std::mutex mutex_;
    std::weak_ptr<AVCaptureSession> session_;
    std::shared_ptr<AVCaptureConnection> videoConnection_;
};

}  // namespace platform
