/*
 * Hands session frames to a data output's delegate. The delegate is held weakly together with its
 * queue, and each frame is posted to that queue. A frame is dropped when the delegate is gone,
 * when the frame's session generation is no longer current, or, with late frames discarded, while
 * an earlier frame is still pending.
 */
#include "platform/AVFoundation/AVCaptureVideoDataOutput.h"

#include <algorithm>

#include "platform/Dispatch/DispatchQueue.h"
#include "platform/Foundation/Print.h"

namespace platform {

void AVCaptureVideoDataOutput::setVideoSettings(const VideoSettings& settings) {
    // Only the pixel-format key is checked against the offered formats, and other keys pass. An
    // empty dictionary restores the 32BGRA default.
    auto formats = availableVideoPixelFormatTypes();
    for (auto& [key, value] : settings) {
        if (key == kCVPixelBufferPixelFormatTypeKey &&
            std::find(formats.begin(), formats.end(), value) == formats.end()) {
            fatalError("AVCaptureVideoDataOutput: unsupported pixel format");
        }
    }
    std::lock_guard lock(mutex_);
    videoSettings_ =
        settings.empty()
            ? VideoSettings{{kCVPixelBufferPixelFormatTypeKey, kCVPixelFormatType_32BGRA}}
            : settings;
}

AVCaptureVideoDataOutput::VideoSettings AVCaptureVideoDataOutput::videoSettings() const {
    std::lock_guard lock(mutex_);
    return videoSettings_;
}

void AVCaptureVideoDataOutput::setSampleBufferDelegate(
    const std::shared_ptr<AVCaptureVideoDataOutputSampleBufferDelegate>& delegate,
    std::shared_ptr<DispatchQueue> queue) {
    if (delegate && !queue) fatalError("AVCaptureVideoDataOutput: a delegate needs a queue");
    std::lock_guard lock(mutex_);
    delegate_ = delegate;
    // Clearing the delegate also drops the queue.
    queue_ = delegate ? std::move(queue) : nullptr;
}

std::shared_ptr<AVCaptureVideoDataOutputSampleBufferDelegate>
AVCaptureVideoDataOutput::sampleBufferDelegate() const {
    std::lock_guard lock(mutex_);
    return delegate_.lock();
}

std::shared_ptr<DispatchQueue> AVCaptureVideoDataOutput::sampleBufferCallbackQueue() const {
    std::lock_guard lock(mutex_);
    return queue_;
}

void AVCaptureVideoDataOutput::deliver_(const CMSampleBufferRef& buffer,
                                        std::function<bool()> current) {
    std::weak_ptr<AVCaptureVideoDataOutputSampleBufferDelegate> delegate;
    std::shared_ptr<DispatchQueue> queue;
    {
        std::lock_guard lock(mutex_);
        delegate = delegate_;
        queue = queue_;
    }
    // With no queue or a delegate already gone, the frame is neither counted nor posted.
    if (!queue || delegate.expired()) return;
    // With discarding on, a frame is dropped while an earlier one still waits in, or runs on, the
    // queue.
    if (alwaysDiscardsLateVideoFrames && framesInFlight_ > 0) return;
    ++framesInFlight_;
    auto self = std::static_pointer_cast<AVCaptureVideoDataOutput>(shared_from_this());
    queue->async([self, buffer, delegate, current = std::move(current)] {
        if (current()) {
            if (auto receiver = delegate.lock()) {
                receiver->captureOutput(self, buffer, self->connection(AVMediaType::video));
            }
        }
        // The count drops after every posted frame, delivered or not, so later frames can pass
        // again.
        --self->framesInFlight_;
    });
}

}  // namespace platform
