#include "platform/CameraInput/WebcamFrameSource.h"

#include <chrono>

extern "C" {
#include <libavutil/frame.h>
}

namespace platform {

WebcamFrameSource::WebcamFrameSource(const std::string& device, const VideoInput::Options& options,
                                     const std::string& inputFormat, double stallLimit)
    : input_(std::make_unique<VideoInput>(device, inputFormat, options, stallLimit)) {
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
