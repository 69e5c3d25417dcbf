#pragma once

#include <memory>
#include <optional>
#include <vector>

#include "platform/Foundation/NSError.h"
#include "platform/Foundation/URL.h"

namespace platform {

class AVCaptureConnection;
class AVCaptureOutput;

// Told when a file output has finished a movie file, on the output's own queue.
class AVCaptureFileOutputRecordingDelegate {
  public:
    virtual ~AVCaptureFileOutputRecordingDelegate() = default;

    // The file at `outputFileURL` is complete, or, with an error, was not written (no file is
    // left at the URL then, unless one was already there).
    virtual void fileOutput(const std::shared_ptr<AVCaptureOutput>& output,
                            const URL& outputFileURL,
                            const std::vector<std::shared_ptr<AVCaptureConnection>>& connections,
                            const std::optional<NSError>& error) = 0;
};

}  // namespace platform
