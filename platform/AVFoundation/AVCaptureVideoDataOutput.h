#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/AVFoundation/AVCaptureOutput.h"
#include "platform/AVFoundation/AVCaptureVideoDataOutputSampleBufferDelegate.h"
#include "platform/CoreMedia/CVPixelBuffer.h"

namespace platform {

class DispatchQueue;

// Hands each camera frame of its session to a delegate on a serial queue. Frames are 32-bit BGRA,
// the one pixel format offered.
class AVCaptureVideoDataOutput : public AVCaptureOutput {
  public:
    // Pixel-buffer attributes, such as kCVPixelBufferPixelFormatTypeKey →
    // kCVPixelFormatType_32BGRA.
    using VideoSettings = std::map<std::string, std::uint32_t>;

    // The settings hold one pixel format, which must be one of availableVideoPixelFormatTypes
    // (fatal otherwise); an empty dictionary keeps the default (BGRA).
    void setVideoSettings(const VideoSettings& settings);
    VideoSettings videoSettings() const;
    std::vector<std::uint32_t> availableVideoPixelFormatTypes() const {
        return {kCVPixelFormatType_32BGRA};
    }

    // With true (the default), a frame that arrives while the delegate is still busy with the
    // previous one is dropped instead of queued.
    std::atomic<bool> alwaysDiscardsLateVideoFrames{true};

    // The delegate is held weakly; both null: no delivery.
    void setSampleBufferDelegate(
        const std::shared_ptr<AVCaptureVideoDataOutputSampleBufferDelegate>& delegate,
        std::shared_ptr<DispatchQueue> queue);
    std::shared_ptr<AVCaptureVideoDataOutputSampleBufferDelegate> sampleBufferDelegate() const;
    std::shared_ptr<DispatchQueue> sampleBufferCallbackQueue() const;

  private:
    friend class AVCaptureSession;
    // Queues `buffer` for the delegate; `current` tells, when it is its turn, whether the session
    // still delivers the generation the frame belongs to.
    void deliver_(const CMSampleBufferRef& buffer, std::function<bool()> current);

    mutable std::mutex mutex_;
    VideoSettings videoSettings_{{kCVPixelBufferPixelFormatTypeKey, kCVPixelFormatType_32BGRA}};
    std::weak_ptr<AVCaptureVideoDataOutputSampleBufferDelegate> delegate_;
    std::shared_ptr<DispatchQueue> queue_;
    std::atomic<int> framesInFlight_{0};
};

}  // namespace platform
