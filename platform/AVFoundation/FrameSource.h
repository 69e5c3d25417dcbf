#pragma once

#include <optional>

#include "platform/CoreMedia/CMSampleBuffer.h"
#include "platform/CoreMedia/CMVideoDimensions.h"

namespace platform {

// Where a camera's pictures come from. A running capture session takes its frame k at
// frameTime(start, k), by default its start + k / frameRate(), and stops taking frames when the
// source has no more; a still capture takes one at the moment it is asked for.
class FrameSource {
  public:
    virtual ~FrameSource() = default;

    // Frames per second (on average, for a source with frame times of its own).
    virtual double frameRate() const = 0;

    // When a session started at `sessionStart` (seconds since 1970) takes its frame `index`;
    // absent when the source has no such frame (it has ended). Called on the session's capture
    // thread; indexes count from 0 at each start.
    virtual std::optional<double> frameTime(double sessionStart, long index) {
        return sessionStart + double(index) / frameRate();
    }

    // The size of the source's own pictures (what the high preset delivers).
    virtual CMVideoDimensions nativeDimensions() const = 0;

    // The BGRA frame captured at `captureTime` (the runtime's monotonic clock) at `dimensions`,
    // with that time as its presentation time and whatever attachments the source adds (face
    // records ...); null when the source has no frame. Called on a session's capture thread and,
    // for still pictures, on a still-image output's queue, possibly at the same time.
    virtual CMSampleBufferRef sampleBuffer(double captureTime, CMVideoDimensions dimensions) = 0;
};

}  // namespace platform
