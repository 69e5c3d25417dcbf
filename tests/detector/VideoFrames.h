#pragma once

#include <memory>
#include <string>

#include "platform/CoreMedia/CVPixelBuffer.h"

namespace detector_test {

// The frames of a video file in order, decoded with FFmpeg and converted to BGRA.
class VideoFrames {
  public:
    // Fails the test (and yields no frames) when the file cannot be opened.
    explicit VideoFrames(const std::string& path);
    ~VideoFrames();
    VideoFrames(const VideoFrames&) = delete;
    VideoFrames& operator=(const VideoFrames&) = delete;

    // The next frame, or null after the last one.
    std::shared_ptr<const platform::CVPixelBuffer> next();
    // Seconds per frame.
    double frameDuration() const;
    // When the frame next() gave last is shown, in seconds of the stream's clock.
    double lastTime() const;

  private:
    struct Decoder;
    std::unique_ptr<Decoder> decoder_;
};

}  // namespace detector_test
