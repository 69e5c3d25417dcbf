#pragma once

#include <memory>
#include <optional>
#include <string>

#include "platform/Dispatch/DispatchQueue.h"
#include "platform/FaceDetection/FaceDetector.h"
#include "platform/FaceDetection/FaceTracker.h"
#include "platform/FaceDetection/HogFaceFinder.h"
#include "platform/FaceDetection/LandmarkModel.h"

namespace platform {

class OrientedFrame;

// The face detector backend that finds faces in the frame's pixels: dlib's HOG face detector on a
// grey, upright, downscaled copy of the frame, then dlib's 68-point shape predictor on the face at
// full resolution. Positions are in the frame's bitmap pixels, like the recorded-faces backend's.
// It works on a serial queue of its own and answers on the main queue in submission order.
class LandmarkFaceDetector : public FaceDetector,
                             public std::enable_shared_from_this<LandmarkFaceDetector> {
  public:
    // A detector with the model at `modelPath` (loaded once per process); null with `error`
    // set, naming the path, when the model cannot be loaded.
    static std::shared_ptr<LandmarkFaceDetector> make(
        const FaceDetectorOptions& options, std::string& error,
        const std::string& modelPath = LandmarkModel::kDefaultPath);

    // Loads the model at `modelPath` and makes this backend the one FaceDetector::make builds in
    // the current environment. When the model cannot be loaded, returns the error (naming the
    // path) and leaves the environment's backend as it was.
    static std::optional<std::string> install(
        const std::string& modelPath = LandmarkModel::kDefaultPath);

    // The downscaled copy's shorter side, in pixels: faces of about 75 / 340 of the frame's
    // shorter side and larger are found (160 pixels at 720p).
    static constexpr double kScanSide = 340;
    // Landmarks are fitted on the face at full resolution, or shrunk to this box side when larger.
    static constexpr double kFitSide = 200;

    LandmarkFaceDetector(const FaceDetectorOptions& options,
                         std::shared_ptr<const LandmarkModel> model);

    void detect(const DetectorImage& image, Completion completion) override;

  private:
    struct Answer {
        std::optional<Faces> faces;
        std::shared_ptr<const FaceDetectionError> error;
    };

    Answer answerFor_(const DetectorImage& image);
    Faces facesIn_(const OrientedFrame& frame);
    std::shared_ptr<DetectedFace> faceAt_(const OrientedFrame& frame, const CGRect& box) const;

    const std::shared_ptr<const LandmarkModel> model_;
    const std::shared_ptr<DispatchQueue> queue_;
    const std::shared_ptr<DispatchQueue> mainQueue_;
    // Used on queue_ only.
    HogFaceFinder finder_;
    FaceTracker tracker_;
};

}  // namespace platform
