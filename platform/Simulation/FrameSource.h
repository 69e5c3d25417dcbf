#pragma once

#include "platform/CoreMedia/CMSampleBuffer.h"
#include "platform/CoreMedia/CMVideoDimensions.h"

namespace platform {

// Where a simulated camera's pictures come from. A running capture session takes frame k at its
// start + k / frameRate(); a still capture takes one at the moment it is asked for.
class FrameSource {
  public:
    virtual ~FrameSource() = default;

    // Frames per second.
    virtual double frameRate() const = 0;

    // The size of the source's own pictures (what the high preset delivers).
    virtual CMVideoDimensions nativeDimensions() const = 0;

    // The BGRA frame captured at `captureTime` (the runtime's monotonic clock) at `dimensions`,
    // with that time as its presentation time and whatever attachments the source adds (face
    // records ...); null when the source has no frame. Called on a session's capture thread and,
    // for still pictures, on a still-image output's queue, possibly at the same time.
    virtual CMSampleBufferRef sampleBuffer(double captureTime, CMVideoDimensions dimensions) = 0;
};

}  // namespace platform
