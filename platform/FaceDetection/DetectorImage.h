#pragma once

#include <memory>

#include "platform/CoreMedia/CMSampleBuffer.h"
#include "platform/UIKit/UIImage.h"

namespace platform {

// A camera frame handed to the face detector, with the orientation in which its pixels are to be
// read. Holds the frame (never copies its pixels) until the detector has answered.
class DetectorImage {
  public:
    explicit DetectorImage(std::shared_ptr<const CMSampleBuffer> sampleBuffer)
        : sampleBuffer(std::move(sampleBuffer)) {}

    std::shared_ptr<const CMSampleBuffer> sampleBuffer;
    UIImage::Orientation imageOrientation = UIImage::Orientation::up;
};

}  // namespace platform
