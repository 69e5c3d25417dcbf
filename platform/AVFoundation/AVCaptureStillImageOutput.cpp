/*
 * Captures single JPEG stills. Each request runs on the output's serial queue and checks the
 * connection and the session. It then takes one frame from the camera's frame source at the
 * current time and at the session's size, and encodes it. The JPEG bytes travel as an attachment
 * of a sample buffer that has no image, and jpegStillImageNSDataRepresentation reads them back.
 */
#include "platform/AVFoundation/AVCaptureStillImageOutput.h"

#include "platform/AVFoundation/AVCaptureDevice.h"
#include "platform/AVFoundation/AVCaptureSession.h"
#include "platform/AVFoundation/CameraHardware.h"
#include "platform/AVFoundation/FrameSource.h"
#include "platform/CoreGraphics/JPEGCoding.h"
#include "platform/Dispatch/DispatchQueue.h"
#include "platform/Foundation/Environment.h"
#include "platform/Foundation/Print.h"

namespace platform {

namespace {
constexpr const char* kJPEGAttachment = "com.lumora.still.jpeg";
using JPEGBytes = std::shared_ptr<const std::vector<std::uint8_t>>;

// Builds errors in the AVFoundation error domain with the given code and text.
NSError captureError(long code, const std::string& text) {
    return NSError{"AVFoundationErrorDomain", code, text};
}
}  // namespace

AVCaptureStillImageOutput::AVCaptureStillImageOutput()
    : queue_(DispatchQueue::make("com.lumora.avfoundation.stillimage")) {}

void AVCaptureStillImageOutput::setOutputSettings(const AVOutputSettings& settings) {
    // Settings without a codec key are accepted, and any other keys are stored unchecked.
    auto codec = settings.find(AVVideoCodecKey);
    if (codec != settings.end() && codec->second != AVVideoCodecJPEG) {
        fatalError("AVCaptureStillImageOutput: only JPEG is offered");
    }
    std::lock_guard lock(mutex_);
    outputSettings_ = settings;
}

AVOutputSettings AVCaptureStillImageOutput::outputSettings() const {
    std::lock_guard lock(mutex_);
    return outputSettings_;
}

void AVCaptureStillImageOutput::captureStillImageAsynchronously(
    const std::shared_ptr<AVCaptureConnection>& connection, CompletionHandler handler) {
    auto self = std::static_pointer_cast<AVCaptureStillImageOutput>(shared_from_this());
    // The task keeps the output alive until the handler has run; with a null handler the capture
    // still happens.
    queue_->async([self, connection, handler = std::move(handler)] {
        std::optional<NSError> error;
        auto buffer = self->capture_(connection, error);
        if (handler) handler(buffer, error);
    });
}

CMSampleBufferRef AVCaptureStillImageOutput::capture_(
    const std::shared_ptr<AVCaptureConnection>& connection, std::optional<NSError>& error) {
    auto session = owningSession_();
    // The connection must be the one this output has now, and one from before a re-attach differs.
    // The checks run in order, so the first one that fails picks the code.
    if (!connection || connection != this->connection(AVMediaType::video) || !session) {
        error = captureError(-11866, "The connection is not an active video connection");
        return nullptr;
    }
    if (!session->isRunning()) {
        // Same code as AVCaptureMovieFileOutput::kErrorSessionNotRunning.
        error = captureError(-11803, "The capture session is not running");
        return nullptr;
    }
    auto camera = session->videoDevice();
    auto source = camera ? camera->frameSource() : nullptr;
    auto dimensions = session->videoDimensions();
    // A missing camera, source or size leaves no frame, which the next check reports.
    auto frame =
        source && dimensions
            ? source->sampleBuffer(Environment::current().runtime().monotonicNow(), *dimensions)
            : nullptr;
    if (CameraHardware::current().stillCaptureFails || !frame || !frame->imageBuffer()) {
        error = captureError(-11800, "The still image could not be captured");
        return nullptr;
    }
    auto jpeg = std::make_shared<const std::vector<std::uint8_t>>(
        JPEGRepresentation(*frame->imageBuffer(), kJPEGQuality));
    // A still buffer carries the compressed picture only, as the platform's do.
    return CMSampleBuffer::make(nullptr, frame->presentationTime(), {{kJPEGAttachment, jpeg}});
}

std::optional<std::vector<std::uint8_t>>
AVCaptureStillImageOutput::jpegStillImageNSDataRepresentation(const CMSampleBuffer& sampleBuffer) {
    const std::any* attachment = sampleBuffer.attachment(kJPEGAttachment);
    // any_cast on a pointer gives null when the attachment holds another type.
    const JPEGBytes* bytes = attachment ? std::any_cast<JPEGBytes>(attachment) : nullptr;
    if (!bytes || !*bytes) return std::nullopt;
    // Copies the shared bytes into the returned vector.
    return **bytes;
}

}  // namespace platform
