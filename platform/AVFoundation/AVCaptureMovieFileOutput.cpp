#include "platform/AVFoundation/AVCaptureMovieFileOutput.h"

#include <algorithm>

#include "platform/Foundation/Print.h"

namespace platform {

void AVCaptureMovieFileOutput::setOutputSettings(
    const AVOutputSettings& settings, const std::shared_ptr<AVCaptureConnection>& connection) {
    if (!connection || connection != this->connection(AVMediaType::video)) {
        fatalError("AVCaptureMovieFileOutput: settings for a connection it does not have");
    }
    if (auto codec = settings.find(AVVideoCodecKey); codec != settings.end()) {
        auto offered = availableVideoCodecTypes();
        auto type = videoCodecTypeFromRawValue(codec->second);
        if (!type || std::find(offered.begin(), offered.end(), *type) == offered.end()) {
            fatalError("AVCaptureMovieFileOutput: codec " + codec->second + " is not offered");
        }
    }
    std::lock_guard lock(mutex_);
    settings_[connection.get()] = settings;
}

AVOutputSettings AVCaptureMovieFileOutput::outputSettings(
    const std::shared_ptr<AVCaptureConnection>& connection) const {
    std::lock_guard lock(mutex_);
    auto found = settings_.find(connection.get());
    return found == settings_.end() ? AVOutputSettings{} : found->second;
}

}  // namespace platform
