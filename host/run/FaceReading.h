#pragma once

#include "host/run/EventLog.h"
#include "platform/FaceDetection/DetectedFace.h"
#include "platform/UIKit/UIImage.h"

namespace host {

// What the program prints of a face the detector answered with, the same on every line that
// shows one (`detect`'s lines, the run's `faces` events): `trackId`, `box` [x, y, width, height]
// and `leftEye`, `rightEye` [x, y] (the person's own) in the pixels of the frame the detector was
// handed, `yaw`, `roll` (degrees), `smile`, `leftEyeOpen`, `rightEyeOpen`. Yaw and roll are the
// person's own, whatever the picture: positive towards the person's right (a turn to their right;
// a lean to their right shoulder, which the front camera's mirror image shows clockwise and an
// ordinary picture anticlockwise), as the capture's checks and its drawn scene read them.
class FaceReading {
  public:
    // `orientation`: how the frame the face was found in was to be read upright.
    static Json of(const platform::DetectedFace& face, platform::UIImage::Orientation orientation);
    // `value` to `digits` decimals, so that a line prints it short.
    static double rounded(double value, int digits);
};

}  // namespace host
