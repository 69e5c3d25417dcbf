#pragma once

#include <any>
#include <map>
#include <memory>
#include <string>

#include "platform/CoreMedia/CVPixelBuffer.h"

namespace platform {

// One camera frame: an optional pixel buffer, its presentation time (seconds) and attachments
// (named values that the frame's source adds, such as the face records a recorded-faces detector
// answers with). Immutable once made; frames are passed around as shared pointers.
class CMSampleBuffer {
public:
    using Attachments = std::map<std::string, std::any>;

    explicit CMSampleBuffer(std::shared_ptr<const CVPixelBuffer> imageBuffer,
                            double presentationTime = 0, Attachments attachments = {})
        : imageBuffer_(std::move(imageBuffer)),
          presentationTime_(presentationTime),
          attachments_(std::move(attachments)) {}

    static std::shared_ptr<const CMSampleBuffer> make(
        std::shared_ptr<const CVPixelBuffer> imageBuffer, double presentationTime = 0,
        Attachments attachments = {}) {
        return std::make_shared<const CMSampleBuffer>(std::move(imageBuffer), presentationTime,
                                                      std::move(attachments));
    }

    const std::shared_ptr<const CVPixelBuffer>& imageBuffer() const { return imageBuffer_; }
    double presentationTime() const { return presentationTime_; }

    // The attachment under `key`, or null.
    const std::any* attachment(const std::string& key) const {
        auto found = attachments_.find(key);
        return found == attachments_.end() ? nullptr : &found->second;
    }

private:
    std::shared_ptr<const CVPixelBuffer> imageBuffer_;
    double presentationTime_;
    Attachments attachments_;
};

using CMSampleBufferRef = std::shared_ptr<const CMSampleBuffer>;

// The frame's pixel buffer, or null (the platform's CMSampleBufferGetImageBuffer).
inline std::shared_ptr<const CVPixelBuffer> CMSampleBufferGetImageBuffer(const CMSampleBuffer& b) {
    return b.imageBuffer();
}

}  // namespace platform
