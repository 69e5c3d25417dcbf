#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/AVFoundation/AVCaptureFileOutputRecordingDelegate.h"
#include "platform/AVFoundation/AVCaptureOutput.h"
#include "platform/AVFoundation/AVVideoCodecType.h"
#include "platform/CoreMedia/CMSampleBuffer.h"
#include "platform/Foundation/URL.h"

namespace platform {

class DispatchQueue;

// Records the camera frames of its session into a QuickTime movie file (Motion-JPEG), from
// startRecording() until stopRecording(), the session stopping, or the output leaving the session.
// The file's orientation and mirroring are those of the output's video connection when the
// recording starts. Every outcome reaches the recording delegate (held weakly) on a queue of the
// output's own: the finished file, or an error when the recording could not start, no frame
// arrived, or writing failed. Thread-safe.
class AVCaptureMovieFileOutput : public AVCaptureOutput {
  public:
    AVCaptureMovieFileOutput();

    std::vector<AVVideoCodecType> availableVideoCodecTypes() const {
        return {AVVideoCodecType::hevc, AVVideoCodecType::h264};
    }

    // Settings for one of the output's connections; a codec not offered breaks the platform's
    // contract (fatal). They are recorded only: files are Motion-JPEG whatever codec they name.
    void setOutputSettings(const AVOutputSettings& settings,
                           const std::shared_ptr<AVCaptureConnection>& connection);
    AVOutputSettings outputSettings(const std::shared_ptr<AVCaptureConnection>& connection) const;

    // Starts a recording into the file `outputFileURL` names. It fails, with a report to
    // `delegate`, while a recording is running, while the session is not running with a camera,
    // or when the file exists or cannot be made. A URL that is not a file URL, or no delegate,
    // breaks the platform's contract (fatal).
    void startRecording(const URL& outputFileURL,
                        const std::shared_ptr<AVCaptureFileOutputRecordingDelegate>& delegate);
    // Ends the running recording, if any; the file is finished later, on the output's queue.
    void stopRecording();
    bool isRecording() const;

    // Error code of a start while the session does not run with a camera.
    static constexpr long kErrorSessionNotRunning = -11803;

  private:
    friend class AVCaptureSession;
    struct Recording;

    // A frame of the session, recorded when a recording runs.
    void record_(const CMSampleBufferRef& buffer);
    // Reports the end of a recording to its delegate on the output's queue.
    void finish_(std::shared_ptr<Recording> recording);

    mutable std::mutex mutex_;
    std::map<const AVCaptureConnection*, AVOutputSettings> settings_;
    std::shared_ptr<Recording> recording_;
    const std::shared_ptr<DispatchQueue> queue_;
};

}  // namespace platform
