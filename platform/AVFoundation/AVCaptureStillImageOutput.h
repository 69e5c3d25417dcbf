#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "platform/AVFoundation/AVCaptureOutput.h"
#include "platform/AVFoundation/AVVideoCodecType.h"
#include "platform/CoreMedia/CMSampleBuffer.h"
#include "platform/Foundation/NSError.h"

namespace platform {

class DispatchQueue;

// Takes still pictures of its session's camera, encoded as JPEG.
class AVCaptureStillImageOutput : public AVCaptureOutput {
  public:
    using CompletionHandler =
        std::function<void(CMSampleBufferRef sampleBuffer, std::optional<NSError> error)>;

    AVCaptureStillImageOutput();

    // Codec settings; JPEG (the default) is the only codec offered (fatal otherwise).
    void setOutputSettings(const AVOutputSettings& settings);
    AVOutputSettings outputSettings() const;

    // Captures the camera's current picture at the session's frame size and hands the handler,
    // on a queue of the output's own, a sample buffer holding its JPEG bytes; or no buffer and an
    // error when `connection` is not this output's live video connection, the session is not
    // running, or the hardware fails the capture.
    void captureStillImageAsynchronously(const std::shared_ptr<AVCaptureConnection>& connection,
                                         CompletionHandler handler);

    // The JPEG bytes of a still sample buffer, or none for any other buffer.
    static std::optional<std::vector<std::uint8_t>> jpegStillImageNSDataRepresentation(
        const CMSampleBuffer& sampleBuffer);

    static constexpr int kJPEGQuality = 90;

  private:
    // The captured buffer, or the error that replaces it.
    CMSampleBufferRef capture_(const std::shared_ptr<AVCaptureConnection>& connection,
                               std::optional<NSError>& error);

    mutable std::mutex mutex_;
    AVOutputSettings outputSettings_{{AVVideoCodecKey, AVVideoCodecJPEG}};
    const std::shared_ptr<DispatchQueue> queue_;
};

}  // namespace platform
