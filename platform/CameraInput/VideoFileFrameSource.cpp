#include "platform/CameraInput/VideoFileFrameSource.h"

#include <algorithm>

extern "C" {
#include <libavutil/frame.h>
}

#include "platform/CameraInput/VideoInputError.h"

namespace platform {

namespace {
// Times closer than this are the same instant (they went through different sums).
constexpr double kTolerance = 1e-6;
}  // namespace

VideoFileFrameSource::VideoFileFrameSource(std::string path,
                                           std::optional<CMVideoDimensions> nativeDimensions,
                                           const FilmCheck& accept)
    : path_(std::move(path)) {
    auto scan = VideoInput::openFile(path_);
    timing_ = scan->readTiming();
    if (timing_.times.empty()) throw VideoInputError(path_, "it holds no video frames");
    converter_ = std::make_unique<VideoFrameConverter>(
        VideoFrameConverter::frontCameraTurn(scan->displayTurn()));
    frameRate_ = double(timing_.times.size()) / timing_.end;
    if (auto refusal = accept ? accept(scan->width(), scan->height(), frameRate_) : std::nullopt) {
        throw VideoInputError(path_, *refusal);
    }
    std::lock_guard lock(mutex_);
    openLocked_();
    if (!next_) throw VideoInputError(path_, "none of its frames can be decoded");
    nativeDimensions_ =
        nativeDimensions.value_or(converter_->sensorDimensions(next_->width, next_->height));
    if (nativeDimensions_.width <= 0 || nativeDimensions_.height <= 0) {
        throw VideoInputError(path_, "the camera's frame size must be positive");
    }
}

void VideoFileFrameSource::openLocked_() {
    input_ = VideoInput::openFile(path_);
    current_.reset();
    currentNumber_ = -1;
    decodeNextLocked_();
}

void VideoFileFrameSource::decodeNextLocked_() {
    next_ = input_->nextFrame();
    if (!next_) return;
    // Frames without a timestamp of their own keep the packets' order.
    auto number = std::size_t(currentNumber_ + 1);
    std::int64_t timestamp = VideoInput::timestamp(*next_);
    if (timestamp != VideoInput::kNoTimestamp) {
        nextTime_ = input_->seconds(timestamp, timing_.start);
    } else {
        nextTime_ = number < timing_.times.size() ? timing_.times[number] : timing_.end;
    }
}

void VideoFileFrameSource::advanceLocked_() {
    current_ = std::move(next_);
    currentTime_ = nextTime_;
    ++currentNumber_;
    decodeNextLocked_();
}

const AVFrame* VideoFileFrameSource::frameAtLocked_(double seconds) {
    if (current_ && seconds < currentTime_ - kTolerance) openLocked_();
    if (!current_ && next_) advanceLocked_();  // the first frame shows from the film's start
    while (next_ && nextTime_ <= seconds + kTolerance) advanceLocked_();
    return current_.get();
}

double VideoFileFrameSource::originLocked_(double now) {
    if (!origin_) origin_ = now;
    return *origin_;
}

std::optional<double> VideoFileFrameSource::frameTime(double sessionStart, long index) {
    std::lock_guard lock(mutex_);
    double origin = originLocked_(sessionStart);
    const auto& times = timing_.times;
    // The session's first frame is the first the film shows at or after its start.
    auto first = std::lower_bound(times.begin(), times.end(), sessionStart - origin - kTolerance);
    auto number = (first - times.begin()) + index;
    if (index < 0 || number >= std::ssize(times)) return std::nullopt;
    return origin + times[std::size_t(number)];
}

CMSampleBufferRef VideoFileFrameSource::sampleBuffer(double captureTime,
                                                     CMVideoDimensions dimensions) {
    if (dimensions.width <= 0 || dimensions.height <= 0) return nullptr;
    std::lock_guard lock(mutex_);
    double seconds = captureTime - originLocked_(captureTime);
    if (seconds < -kTolerance || seconds >= timing_.end - kTolerance) return nullptr;
    const AVFrame* frame = nullptr;
    try {
        frame = frameAtLocked_(seconds);
    } catch (const VideoInputError&) {
        return nullptr;  // the file went away since it was opened
    }
    if (!frame) return nullptr;
    auto pixels = converter_->convert(*frame, currentNumber_, dimensions);
    if (!pixels) return nullptr;
    ++framesTaken;
    return CMSampleBuffer::make(std::move(pixels), captureTime);
}

}  // namespace platform
