#pragma once

namespace platform {

// The orientation of the video a capture connection delivers; raw values as the platform's.
enum class AVCaptureVideoOrientation {
    portrait = 1,
    portraitUpsideDown = 2,
    landscapeRight = 3,
    landscapeLeft = 4,
};

// Whether video in this orientation stands upright, the sensor's frames turned a quarter.
inline bool isPortrait(AVCaptureVideoOrientation orientation) {
    return orientation == AVCaptureVideoOrientation::portrait ||
           orientation == AVCaptureVideoOrientation::portraitUpsideDown;
}

}  // namespace platform
