#pragma once

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "platform/AVFoundation/FrameSource.h"
#include "platform/CameraInput/VideoFrameConverter.h"
#include "platform/CameraInput/VideoInput.h"

namespace platform {

// A camera that films through a webcam (a V4L2 device, /dev/video*), for the real runtime: a
// thread of its own reads the device all the time, and each frame a session takes shows the
// latest picture, as the front camera of a phone held upright would see what the webcam films
// (like VideoFileFrameSource). Once the device stops giving pictures (or gives none for the stall
// limit) there are no more frames. Destroying it interrupts a read that waits. Thread-safe.
class WebcamFrameSource : public FrameSource {
  public:
    // Opens the device and starts reading it; throws VideoInputError naming it when it is missing
    // or gives no video. `options` go to FFmpeg's input (for V4L2 e.g. "video_size" = "1280x720",
    // "framerate" = "30", "input_format" = "mjpeg"); `inputFormat` is FFmpeg's name of the input.
    // A device that gives no picture for `stallLimit` seconds has stopped.
    explicit WebcamFrameSource(const std::string& device = "/dev/video0",
                               const VideoInput::Options& options = {},
                               const std::string& inputFormat = "v4l2",
                               double stallLimit = kStallLimit);
    // Stops reading and closes the device.
    ~WebcamFrameSource() override;
    WebcamFrameSource(const WebcamFrameSource&) = delete;
    WebcamFrameSource& operator=(const WebcamFrameSource&) = delete;

    double frameRate() const override { return frameRate_; }
    CMVideoDimensions nativeDimensions() const override { return nativeDimensions_; }
    // None once the device has stopped.
    std::optional<double> frameTime(double sessionStart, long index) override;
    CMSampleBufferRef sampleBuffer(double captureTime, CMVideoDimensions dimensions) override;

    // Why `device` is no camera device to open (missing, a file, a folder, a device of another
    // kind than video4linux's), in a message naming it; nothing when it may be one.
    static std::optional<std::string> deviceFault(const std::string& device);

    // Waits until the device has given a picture: false when it stopped first or `seconds`
    // passed.
    bool waitForPicture(double seconds);

    // How many frames the cameras have taken.
    std::atomic<long> framesTaken{0};

    // Far longer than a webcam takes between two pictures, even in the dark.
    static constexpr double kStallLimit = 5;

  private:
    void read_();

    std::unique_ptr<VideoInput> input_;
    double frameRate_ = 30;
    CMVideoDimensions nativeDimensions_{};

    std::mutex mutex_;
    std::condition_variable pictureArrived_;
    AVFramePtr latest_;  // the device's latest picture
    long pictureNumber_ = -1;
    bool stopped_ = false;
    std::unique_ptr<VideoFrameConverter> converter_;

    std::atomic<bool> closing_{false};
    std::thread reader_;  // last: it starts once everything else is there
};

}  // namespace platform
