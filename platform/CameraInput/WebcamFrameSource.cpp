#include "platform/CameraInput/WebcamFrameSource.h"

#include <sys/stat.h>

#include <chrono>

extern "C" {
#include <libavutil/frame.h>
}

#include "platform/CameraInput/VideoInputError.h"

namespace platform {

namespace {

// V4L2 asks whatever it opens a camera's questions, which a file that is no device cannot answer
// ("Inappropriate ioctl for device"): what the path names is the reason.
const std::string& checkedDevice(const std::string& device, const std::string& inputFormat) {
    struct stat status {};
    if (inputFormat != "v4l2" || ::stat(device.c_str(), &status) != 0 || S_ISCHR(status.st_mode)) {
        return device;
    }
    throw VideoInputError(device, S_ISDIR(status.st_mode)   ? "a folder, not a camera device"
                                  : S_ISREG(status.st_mode) ? "a regular file, not a camera device"
                                                            : "not a camera device");
}

}  // namespace

WebcamFrameSource::WebcamFrameSource(const std::string& device, const VideoInput::Options& options,
                                     const std::string& inputFormat, double stallLimit)
    : input_(std::make_unique<VideoInput>(checkedDevice(device, inputFormat), inputFormat, options,
                                          stallLimit)) {
    if (double rate = input_->frameRate(); rate > 0) frameRate_ = rate;
    converter_ = std::make_unique<VideoFrameConverter>(
        VideoFrameConverter::frontCameraTurn(input_->displayTurn()));
    nativeDimensions_ = converter_->sensorDimensions(input_->width(), input_->height());
    reader_ = std::thread([this] { read_(); });
}

WebcamFrameSource::~WebcamFrameSource() {
    closing_ = true;
    input_->interrupt();
    reader_.join();
}

void WebcamFrameSource::read_() {
    while (!closing_) {
        AVFramePtr picture = input_->nextFrame();
        std::lock_guard lock(mutex_);
        if (!picture) {
            stopped_ = true;
            latest_.reset();
            pictureArrived_.notify_all();
            return;
        }
        latest_ = std::move(picture);
        ++pictureNumber_;
        pictureArrived_.notify_all();
    }
}

bool WebcamFrameSource::waitForPicture(double seconds) {
    std::unique_lock lock(mutex_);
    pictureArrived_.wait_for(lock, std::chrono::duration<double>(seconds),
                             [this] { return latest_ || stopped_; });
    return latest_ != nullptr;
}

std::optional<double> WebcamFrameSource::frameTime(double sessionStart, long index) {
    {
        std::lock_guard lock(mutex_);
        if (stopped_) return std::nullopt;
    }
    return FrameSource::frameTime(sessionStart, index);
}

CMSampleBufferRef WebcamFrameSource::sampleBuffer(double captureTime,
                                                  CMVideoDimensions dimensions) {
    std::lock_guard lock(mutex_);
    if (!latest_) return nullptr;
    auto pixels = converter_->convert(*latest_, pictureNumber_, dimensions);
    if (!pixels) return nullptr;
    ++framesTaken;
    return CMSampleBuffer::make(std::move(pixels), captureTime);
}

}  // namespace platform
