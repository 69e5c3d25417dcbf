#pragma once

#include <memory>

#include "platform/CoreMedia/CMSampleBuffer.h"
#include "platform/UIKit/UIImage.h"

namespace lumora {

// The frame as an image: its pixel buffer rendered into a new bitmap, at scale 1 with orientation
// `right`, so the image's reported size is the frame's width and height exchanged. Absent (with a
// printed line) when the frame has no pixel buffer.
std::shared_ptr<platform::UIImage> getImage(const platform::CMSampleBuffer& sampleBuffer);

}  // namespace lumora
