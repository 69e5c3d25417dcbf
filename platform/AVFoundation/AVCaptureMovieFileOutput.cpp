/*
 * Records the session's video into a movie file, one recording at a time. startRecording either
 * opens a MovieFileWriter and keeps the recording as current, or keeps its error. record_ hands
 * frames to the output's queue, and stopRecording detaches the recording and passes it to finish_.
 * finish_ completes the writer and tells the delegate on the queue, so a start refused at once and
 * a stopped recording both reach the delegate, unless it is gone. mutex_ guards the current
 * recording and the per-connection settings.
 */
#include "platform/AVFoundation/AVCaptureMovieFileOutput.h"

#include <algorithm>
#include <atomic>
#include <utility>

#include "platform/AVFoundation/AVCaptureSession.h"
#include "platform/AVFoundation/CameraHardware.h"
#include "platform/AVFoundation/MovieFileWriter.h"
#include "platform/Dispatch/DispatchQueue.h"
#include "platform/Foundation/Print.h"

namespace platform {

namespace {
constexpr const char* kDomain = "AVFoundationErrorDomain";
// Frames waiting for the writer beyond this many are dropped, as a camera drops late frames.
constexpr int kMaxPendingFrames = 30;
}  // namespace

// One recording: where it goes, who hears of it, and its writer (none when it could not start).
// The writer is used on the output's queue only.
struct AVCaptureMovieFileOutput::Recording {
    Recording(URL url, std::weak_ptr<AVCaptureFileOutputRecordingDelegate> delegate)
        : url(std::move(url)), delegate(std::move(delegate)) {}

    const URL url;
    const std::weak_ptr<AVCaptureFileOutputRecordingDelegate> delegate;
    std::unique_ptr<MovieFileWriter> writer;
    std::optional<NSError> error;
    // Frames queued for the writer and not yet appended; record_ compares this with
    // kMaxPendingFrames.
    std::atomic<int> pendingFrames{0};
};

AVCaptureMovieFileOutput::AVCaptureMovieFileOutput()
    : queue_(DispatchQueue::make("com.lumora.avfoundation.moviefile")) {}

void AVCaptureMovieFileOutput::setOutputSettings(
    const AVOutputSettings& settings, const std::shared_ptr<AVCaptureConnection>& connection) {
    // Settings are accepted only for this output's own video connection; any other connection, or
    // null, is fatal.
    if (!connection || connection != this->connection(AVMediaType::video)) {
        fatalError("AVCaptureMovieFileOutput: settings for a connection it does not have");
    }
    if (auto codec = settings.find(AVVideoCodecKey); codec != settings.end()) {
        auto offered = availableVideoCodecTypes();
        auto type = videoCodecTypeFromRawValue(codec->second);
        // A codec key must name a known codec type that availableVideoCodecTypes offers; other
        // keys are stored without checks.
        if (!type || std::find(offered.begin(), offered.end(), *type) == offered.end()) {
            fatalError("AVCaptureMovieFileOutput: codec " + codec->second + " is not offered");
        }
    }
    std::lock_guard lock(mutex_);
    // Keyed by raw connection pointer; a later call for the same connection replaces the earlier
    // settings.
    settings_[connection.get()] = settings;
}

AVOutputSettings AVCaptureMovieFileOutput::outputSettings(
    const std::shared_ptr<AVCaptureConnection>& connection) const {
    std::lock_guard lock(mutex_);
    auto found = settings_.find(connection.get());
    // A connection with no stored settings gets an empty dictionary.
    return found == settings_.end() ? AVOutputSettings{} : found->second;
}

void AVCaptureMovieFileOutput::startRecording(
    const URL& outputFileURL,
    const std::shared_ptr<AVCaptureFileOutputRecordingDelegate>& delegate) {
    if (!outputFileURL.isFileURL()) fatalError("AVCaptureMovieFileOutput: not a file URL");
    if (!delegate) fatalError("AVCaptureMovieFileOutput: a recording needs a delegate");
    // The recording is built before any check, so even a refused start has a URL and a delegate to
    // report to.
    auto recording = std::make_shared<Recording>(outputFileURL, delegate);
    // Asked before taking the lock: the session calls into the output while holding its own.
    auto session = owningSession_();
    auto video = connection(AVMediaType::video);
    bool running = session && session->isRunning() && video;

    std::lock_guard lock(mutex_);
    // A second start leaves the running recording alone: the new one fails with kErrorUnknown and
    // is reported separately.
    if (recording_) {
        recording->error = NSError{kDomain, MovieFileWriter::kErrorUnknown,
                                   "Cannot Record: a recording is already running"};
    } else if (!running) {
        recording->error = NSError{kDomain, kErrorSessionNotRunning,
                                   "Cannot Record: the capture session is not running"};
    } else {
        // The writer gets the connection's orientation and mirroring as they are at start. A null
        // writer marks a failed start, and recording->error is what the delegate will receive.
        recording->writer =
            MovieFileWriter::create(outputFileURL.path(), video->videoOrientation.load(),
                                    video->isVideoMirrored(), recording->error);
    }
    if (recording->writer) {
        recording_ = std::move(recording);
    } else {
        // A failed start is finished at once, and the delegate still hears of it through the queue
        // in finish_.
        finish_(std::move(recording));
    }
}

void AVCaptureMovieFileOutput::stopRecording() {
    std::lock_guard lock(mutex_);
    // Detaching under the lock means frames that arrive afterwards find no recording and are
    // dropped. A stop with nothing recording does nothing, and no delegate is told.
    if (recording_) finish_(std::exchange(recording_, nullptr));
}

bool AVCaptureMovieFileOutput::isRecording() const {
    std::lock_guard lock(mutex_);
    return recording_ != nullptr;
}

void AVCaptureMovieFileOutput::record_(const CMSampleBufferRef& buffer) {
    if (!buffer || !buffer->imageBuffer()) return;
    std::lock_guard lock(mutex_);  // queued under the lock, so a stop comes after its frames
    // With 30 frames already waiting, a new frame is dropped rather than queued until the writer
    // catches up.
    if (!recording_ || recording_->pendingFrames >= kMaxPendingFrames) return;
    ++recording_->pendingFrames;
    // The block holds the recording by shared pointer, so its writer lives past stopRecording
    // until the queued frames are appended.
    queue_->async([recording = recording_, buffer] {
        recording->writer->append(*buffer->imageBuffer(), buffer->presentationTime());
        --recording->pendingFrames;
    });
}

void AVCaptureMovieFileOutput::finish_(std::shared_ptr<Recording> recording) {
    // Captured by the report so the output stays alive until the delegate has been told.
    auto self = std::static_pointer_cast<AVCaptureMovieFileOutput>(shared_from_this());
    auto report = [self, recording = std::move(recording)] {
        // The writer's finish() supplies the result; a recording that never got a writer reports
        // the error from startRecording.
        auto error = recording->writer ? recording->writer->finish() : recording->error;
        // With the delegate gone, the file is still finished but nobody is told.
        if (auto delegate = recording->delegate.lock()) {
            delegate->fileOutput(self, recording->url, self->connections(), error);
        }
    };
    double delay = CameraHardware::current().movieFileFinishDelay;
    // A positive movieFileFinishDelay postpones the report; zero or a negative delay queues it
    // straight away.
    if (delay > 0) {
        queue_->asyncAfter(delay, std::move(report));
    } else {
        queue_->async(std::move(report));
    }
}

}  // namespace platform
