#pragma once

#include <memory>

#include "platform/CoreMedia/CMSampleBuffer.h"

namespace platform {

class AVCaptureOutput;
class AVCaptureConnection;

// Receives the frames of a video-data output, on the queue given with the delegate.
class AVCaptureVideoDataOutputSampleBufferDelegate {
  public:
    virtual ~AVCaptureVideoDataOutputSampleBufferDelegate() = default;

    virtual void captureOutput(const std::shared_ptr<AVCaptureOutput>& /*output*/,
                               const CMSampleBufferRef& /*sampleBuffer*/,
                               const std::shared_ptr<AVCaptureConnection>& /*connection*/) {}
};

}  // namespace platform
