#pragma once

namespace platform {

// A source of media for a capture session.
class AVCaptureInput {
  public:
    virtual ~AVCaptureInput() = default;
};

}  // namespace platform
