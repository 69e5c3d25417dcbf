#pragma once

#include <array>
#include <memory>
#include <string>

#include "platform/CoreGraphics/CGGeometry.h"
#include "platform/FaceDetection/GrayPlane.h"

namespace platform {

// dlib's 68-point face shape predictor (the iBUG 300-W point scheme), read from its model file.
// Loaded once per process for each path and shared; fitting is safe from several threads.
class LandmarkModel {
  public:
    using Shape = std::array<CGPoint, 68>;

    // Where Debian's libdlib-data installs the model.
    static constexpr const char* kDefaultPath =
        "/usr/share/dlib/shape_predictor_68_face_landmarks.dat";

    // The model in the file at `path`; null with `error` set (naming the path) when the file is
    // missing or is no such model. A failed load is not remembered: a later call tries again.
    static std::shared_ptr<const LandmarkModel> load(const std::string& path, std::string& error);

    // The 68 points (plane pixels) of the face that `box` (plane pixels, as the HOG face finder
    // reports it) holds. A face whose first fit shows its eye line turned by 3° or more is
    // fitted again, turned upright by that roll: the predictor was trained on upright faces. A
    // face turned about 10° or more is also fitted as its mirror image and the two fits meet
    // halfway, so that a turned face and its mirror image give mirrored points. The predictor
    // starts from the mean shape of the faces it was taught on placed in the box, or from `start`
    // (plane pixels) when given: the points a followed face had in the last frame, moved with its
    // box.
    Shape fit(const GrayPlane& plane, const CGRect& box, const Shape* start = nullptr) const;

    LandmarkModel();
    ~LandmarkModel();
    LandmarkModel(const LandmarkModel&) = delete;
    LandmarkModel& operator=(const LandmarkModel&) = delete;

  private:
    struct Predictor;
    std::unique_ptr<Predictor> predictor_;
};

}  // namespace platform
