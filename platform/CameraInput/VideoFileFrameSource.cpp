/*
 * Plays a video file as a camera. The constructor scans the whole file once for its frame times,
 * then reopens it for decoding and keeps one decoded frame current and the next one ready, all
 * guarded by mutex_. frameTime maps a session's frame index onto the film's time table, offset by
 * an origin fixed on the first call. sampleBuffer maps a capture time to seconds into the film,
 * decodes forward (or reopens from the start for an earlier time) and converts the current frame.
 * A decoding fault waits in unreadable_ until the frame it replaces is due, then ends the film
 * through endLocked_.
 */
#include "platform/CameraInput/VideoFileFrameSource.h"

#include <algorithm>
#include <iostream>

extern "C" {
#include <libavutil/frame.h>
}

#include "platform/CameraInput/VideoInputError.h"
#include "platform/Foundation/RegularFile.h"

namespace platform {

namespace {
// Times closer than this are the same instant (they went through different sums).
constexpr double kTolerance = 1e-6;

// A RegularFile that reports a fault becomes a VideoInputError naming the path, before the
// delegating constructor runs.
std::shared_ptr<const RegularFile> opened(const std::string& path) {
    auto file = std::make_shared<RegularFile>(path);
    if (!file->fault().empty()) throw VideoInputError(path, file->fault());
    return file;
}
}  // namespace

VideoFileFrameSource::VideoFileFrameSource(std::string path,
                                           std::optional<CMVideoDimensions> nativeDimensions,
                                           const FilmCheck& accept)
    : VideoFileFrameSource(opened(path), path, nativeDimensions, accept) {}

VideoFileFrameSource::VideoFileFrameSource(std::shared_ptr<const RegularFile> file,
                                           std::string path,
                                           std::optional<CMVideoDimensions> nativeDimensions,
                                           const FilmCheck& accept)
    : reportFault([](const std::string& fault) { std::cerr << fault << "\n"; }),
      path_(std::move(path)),
      file_(std::move(file)) {
    // The header and per-frame checks pass a frame rate of 0, since no rate is known while they
    // run.
    limits_.maxPixels = kMaxPixels;
    if (accept) {
        limits_.refusal = [accept](int width, int height) { return accept(width, height, 0); };
    }
    // This input reads every packet for timing and is dropped at the end of the constructor;
    // decoding uses input_, opened afresh by openLocked_.
    auto scan = VideoInput::openFile(file_, path_, limits_);
    timing_ = scan->readTiming();
    if (timing_.times.empty()) throw VideoInputError(path_, "it holds no video frames");
    converter_ = std::make_unique<VideoFrameConverter>(
        VideoFrameConverter::frontCameraTurn(scan->displayTurn()));
    // Average rate from count over duration: for example, 300 frames ending at 10 s give 30 fps.
    frameRate_ = double(timing_.times.size()) / timing_.end;
    // Asked a second time, now with the rate: a reason refuses the file.
    if (auto refusal = accept ? accept(scan->width(), scan->height(), frameRate_) : std::nullopt) {
        throw VideoInputError(path_, *refusal);
    }
    std::lock_guard lock(mutex_);
    // Opening decodes the first frame into next_, so a fault there stops construction instead of
    // ending the film later.
    openLocked_();
    if (unreadable_) throw *unreadable_;
    if (!next_) throw VideoInputError(path_, "none of its frames can be decoded");
    // Without a given size, the first decoded picture laid on the sensor decides it: a 1920×1080
    // picture under a turn that swaps axes gives 1080×1920.
    nativeDimensions_ =
        nativeDimensions.value_or(converter_->sensorDimensions(next_->width, next_->height));
    if (nativeDimensions_.width <= 0 || nativeDimensions_.height <= 0) {
        throw VideoInputError(path_, "the camera's frame size must be positive");
    }
}

// Resets the decoding state so that current_ is empty and next_ holds frame 0. The constructor
// uses it, and so does a backward seek in frameAtLocked_; a fault in the reopen itself throws to
// the caller.
void VideoFileFrameSource::openLocked_() {
    input_ = VideoInput::openFile(file_, path_, limits_);
    current_.reset();
    currentNumber_ = -1;
    unreadable_.reset();
    decodeNextLocked_();
}

void VideoFileFrameSource::decodeNextLocked_() {
    // Frames without a timestamp of their own keep the packets' order.
    auto number = std::size_t(currentNumber_ + 1);
    try {
        next_ = input_->nextFrame();
        // A film may change its size on the way.
        auto refusal =
            next_ && limits_.refusal ? limits_.refusal(next_->width, next_->height) : std::nullopt;
        if (refusal) {
            throw VideoInputError(path_, "frame " + std::to_string(number) + ": " + *refusal);
        }
    } catch (const VideoInputError& fault) {
        next_.reset();
        unreadable_ = fault;  // the film ends when this frame is due
    }
    // At the end of the file or after a fault, nextTime_ keeps its old value; callers test next_
    // first.
    if (!next_) return;
    std::int64_t timestamp = VideoInput::timestamp(*next_);
    if (timestamp != VideoInput::kNoTimestamp) {
        // Counted from the earliest packet time readTiming found, so it lines up with
        // timing_.times.
        nextTime_ = input_->seconds(timestamp, timing_.start);
    } else {
        // Falls back to the scanned time of the same index, or to the film's end past the table.
        nextTime_ = number < timing_.times.size() ? timing_.times[number] : timing_.end;
    }
}

void VideoFileFrameSource::advanceLocked_() {
    // The move leaves next_ null until decodeNextLocked_ fills it again.
    current_ = std::move(next_);
    currentTime_ = nextTime_;
    ++currentNumber_;
    decodeNextLocked_();
}

const AVFrame* VideoFileFrameSource::frameAtLocked_(double seconds) {
    // Frames are only decoded forward, so a time earlier than the current frame (beyond tolerance)
    // restarts decoding from the file's start.
    if (current_ && seconds < currentTime_ - kTolerance) openLocked_();
    if (!current_ && next_) advanceLocked_();  // the first frame shows from the film's start
    while (next_ && nextTime_ <= seconds + kTolerance) advanceLocked_();
    return current_.get();
}

void VideoFileFrameSource::endLocked_() {
    ended_ = true;
    // Every caller checks unreadable_ before calling this, which dereferences it.
    if (reportFault) reportFault(unreadable_->what());
}

double VideoFileFrameSource::dueLocked_(long number) const {
    const auto& times = timing_.times;
    // Before or past the table, a frame is due at the film's end.
    return number >= 0 && std::size_t(number) < times.size() ? times[std::size_t(number)]
                                                             : timing_.end;
}

double VideoFileFrameSource::originLocked_(double now) {
    // All sessions share this origin: the first time passed in, by frameTime or sampleBuffer,
    // becomes the film's start.
    if (!origin_) origin_ = now;
    return *origin_;
}

std::optional<double> VideoFileFrameSource::frameTime(double sessionStart, long index) {
    std::lock_guard lock(mutex_);
    if (ended_) return std::nullopt;
    double origin = originLocked_(sessionStart);
    const auto& times = timing_.times;
    // The session's first frame is the first the film shows at or after its start.
    auto first = std::lower_bound(times.begin(), times.end(), sessionStart - origin - kTolerance);
    auto number = (first - times.begin()) + index;
    if (index < 0) return std::nullopt;
    if (number >= std::ssize(times)) {
        // A cut film is known once its last frame is decoded.
        if (unreadable_ && next_ == nullptr && currentNumber_ + 1 == std::ssize(times))
            endLocked_();
        return std::nullopt;
    }
    return origin + times[std::size_t(number)];
}

CMSampleBufferRef VideoFileFrameSource::sampleBuffer(double captureTime,
                                                     CMVideoDimensions dimensions) {
    // Non-positive sizes are refused before the lock is taken.
    if (dimensions.width <= 0 || dimensions.height <= 0) return nullptr;
    std::lock_guard lock(mutex_);
    // Seconds into the film; a first capture that fixes the origin itself gets 0.
    double seconds = captureTime - originLocked_(captureTime);
    // There is no frame outside [0, end); the tolerance lets a time just before 0 count as the
    // start.
    if (ended_ || seconds < -kTolerance || seconds >= timing_.end - kTolerance) return nullptr;
    const AVFrame* frame = nullptr;
    try {
        frame = frameAtLocked_(seconds);
    } catch (const VideoInputError& fault) {
        unreadable_ = fault;  // the file cannot be opened again
    }
    // A held fault ends the film only once the frame it replaces would be due. If frame 5 is
    // current and frame 6 is due at 0.2 s, captures until just under 0.2 s still get frame 5.
    if (unreadable_ && (!frame || seconds + kTolerance >= dueLocked_(currentNumber_ + 1))) {
        endLocked_();
        return nullptr;
    }
    if (!frame) return nullptr;
    // Passing currentNumber_ lets the converter return its cached frame for the same frame at the
    // same size.
    auto pixels = converter_->convert(*frame, currentNumber_, dimensions);
    if (!pixels) return nullptr;
    // Counted only when a buffer is made.
    ++framesTaken;
    return CMSampleBuffer::make(std::move(pixels), captureTime);
}

}  // namespace platform
