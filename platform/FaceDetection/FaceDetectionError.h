#pragma once

#include <string>

namespace platform {

// Why the face detector could not answer for a frame.
struct FaceDetectionError {
    std::string localizedDescription;
};

}  // namespace platform
