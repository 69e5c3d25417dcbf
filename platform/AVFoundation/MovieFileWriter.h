#pragma once

#include <memory>
#include <optional>
#include <string>

#include "platform/AVFoundation/AVCaptureVideoOrientation.h"
#include "platform/Foundation/NSError.h"

namespace platform {

class CVPixelBuffer;

// Writes BGRA frames into a QuickTime movie of Motion-JPEG frames, sized like its first frame
// (later frames of another size are scaled to it). Frames are timed by their presentation times;
// the orientation and mirroring are recorded as the track's display matrix, as the platform does,
// and the pixels stay as the camera gave them. Not thread-safe: one thread (or serial queue) at a
// time.
class MovieFileWriter {
  public:
    // Creates the file at `path`; nothing (and `error`) when a file is already there or the file
    // cannot be made.
    static std::unique_ptr<MovieFileWriter> create(const std::string& path,
                                                   AVCaptureVideoOrientation orientation,
                                                   bool mirrored, std::optional<NSError>& error);
    // A writer dropped before finish() removes its file.
    ~MovieFileWriter();
    MovieFileWriter(const MovieFileWriter&) = delete;
    MovieFileWriter& operator=(const MovieFileWriter&) = delete;

    // Adds a frame; once a write has failed, frames are ignored and finish() reports the failure.
    void append(const CVPixelBuffer& pixels, double presentationTime);
    // Completes the movie; on an error (nothing written, a failed write) the file is removed.
    std::optional<NSError> finish();

    int frameCount() const { return frames_; }

    // Error codes, as the platform's.
    static constexpr long kErrorUnknown = -11800;
    static constexpr long kErrorNoDataCaptured = -11805;
    static constexpr long kErrorFileAlreadyExists = -11823;

  private:
    struct Codec;
    MovieFileWriter(std::string path, AVCaptureVideoOrientation orientation, bool mirrored);

    bool open_(int width, int height);
    bool encode_();
    // Records the first failure; always false.
    bool fail_(const std::string& what, int code = 0);
    void discard_();

    const std::string path_;
    const AVCaptureVideoOrientation orientation_;
    const bool mirrored_;
    std::unique_ptr<Codec> codec_;
    std::optional<NSError> error_;
    int frames_ = 0;
    double firstTime_ = 0;
    long long lastPts_ = -1;
    long long lastStep_ = 0;
    bool finished_ = false;
};

}  // namespace platform
