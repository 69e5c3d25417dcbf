#pragma once

namespace platform {

// The orientation of the video a capture connection delivers; raw values as the platform's.
enum class AVCaptureVideoOrientation {
    portrait = 1,
    portraitUpsideDown = 2,
    landscapeRight = 3,
    landscapeLeft = 4,
};

}  // namespace platform
