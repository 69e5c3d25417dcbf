#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "platform/FaceDetection/DetectedFace.h"
#include "platform/FaceDetection/DetectorImage.h"
#include "platform/FaceDetection/FaceDetectionError.h"
#include "platform/FaceDetection/FaceDetectorOptions.h"

namespace platform {

// A face detector: finds the faces of submitted frames, asynchronously. Backends derive from it.
// Every backend answers each submitted image exactly once, on the main queue, in submission order,
// with either a list of faces (possibly empty) or an error. `detect` may be called from any thread.
class FaceDetector {
  public:
    using Faces = std::vector<DetectedFaceRef>;
    // Exactly one of the two is present.
    using Completion = std::function<void(std::optional<Faces> faces,
                                          std::shared_ptr<const FaceDetectionError> error)>;
    using Factory = std::function<std::shared_ptr<FaceDetector>(const FaceDetectorOptions&)>;

    explicit FaceDetector(FaceDetectorOptions options) : options(options) {}
    virtual ~FaceDetector() = default;
    FaceDetector(const FaceDetector&) = delete;
    FaceDetector& operator=(const FaceDetector&) = delete;

    // A detector of the current environment's backend (the recorded-faces one unless a test or
    // the host chose another with setFactory).
    static std::shared_ptr<FaceDetector> make(const FaceDetectorOptions& options);

    // Chooses the backend that make() builds in the current environment; an empty factory
    // restores the recorded-faces backend.
    static void setFactory(Factory factory);
    // What make() builds with in the current environment, so that another factory can wrap it.
    static Factory factory();

    virtual void detect(const DetectorImage& image, Completion completion) = 0;

    const FaceDetectorOptions options;
};

}  // namespace platform
