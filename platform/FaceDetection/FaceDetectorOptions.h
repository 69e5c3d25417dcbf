#pragma once

namespace platform {

// How a face detector is to work. Every member starts at the detector's default; the capture screen
// asks for all landmarks, all classifications and tracking.
struct FaceDetectorOptions {
    enum class LandmarkDetection { none, all };
    enum class Classification { none, all };  // all: smiling and eyes-open likelihoods
    enum class PerformanceMode { fast, accurate };
    enum class ContourDetection { none, all };

    LandmarkDetection landmarkDetection = LandmarkDetection::none;
    Classification classification = Classification::none;
    PerformanceMode performanceMode = PerformanceMode::fast;
    ContourDetection contourDetection = ContourDetection::none;
    // The smallest face to look for, as a fraction of the image's width.
    double minFaceSize = 0.1;
    // Whether a face keeps its trackId from frame to frame while it stays in view.
    bool tracking = false;
    // How many times the picture is enlarged, beyond what the detector chooses, before it is
    // scanned for faces: faces that many times smaller are found, at about its square in time
    // (the landmark detector's own option; others ignore it). At least 1.
    double upsample = 1;

    bool operator==(const FaceDetectorOptions&) const = default;
};

}  // namespace platform
