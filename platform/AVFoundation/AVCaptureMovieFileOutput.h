#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/AVFoundation/AVCaptureOutput.h"
#include "platform/AVFoundation/AVVideoCodecType.h"

namespace platform {

// Records its session's media into a movie file. Only its configuration exists so far.
class AVCaptureMovieFileOutput : public AVCaptureOutput {
  public:
    std::vector<AVVideoCodecType> availableVideoCodecTypes() const {
        return {AVVideoCodecType::hevc, AVVideoCodecType::h264};
    }

    // Settings for one of the output's connections; a codec not offered breaks the platform's
    // contract (fatal).
    void setOutputSettings(const AVOutputSettings& settings,
                           const std::shared_ptr<AVCaptureConnection>& connection);
    AVOutputSettings outputSettings(const std::shared_ptr<AVCaptureConnection>& connection) const;

    bool isRecording() const { return false; }

  private:
    mutable std::mutex mutex_;
    std::map<const AVCaptureConnection*, AVOutputSettings> settings_;
};

}  // namespace platform
