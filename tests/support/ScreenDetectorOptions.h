#pragma once

#include "platform/FaceDetection/FaceDetectorOptions.h"

namespace test_support {

// The face detector options the capture screen asks for.
inline platform::FaceDetectorOptions screenDetectorOptions() {
    platform::FaceDetectorOptions options;
    options.landmarkDetection = platform::FaceDetectorOptions::LandmarkDetection::all;
    options.classification = platform::FaceDetectorOptions::Classification::all;
    options.tracking = true;
    return options;
}

}  // namespace test_support
