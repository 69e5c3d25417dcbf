/*
 * Runs dlib's HOG frontal-face detector over a grey plane and returns the face boxes, highest
 * detection score first. The detector is built once per finder and held behind `Detector`, so each
 * `find` reuses it.
 */
#include "platform/FaceDetection/HogFaceFinder.h"

#include <dlib/image_processing/frontal_face_detector.h>

#include <cstring>

namespace platform {

struct HogFaceFinder::Detector {
    dlib::frontal_face_detector detector = dlib::get_frontal_face_detector();
};

HogFaceFinder::HogFaceFinder() : detector_(std::make_unique<Detector>()) {}

HogFaceFinder::~HogFaceFinder() = default;

std::vector<CGRect> HogFaceFinder::find(const GrayPlane& plane, double threshold) {
    // An empty plane gives no boxes without reaching dlib.
    if (plane.width <= 0 || plane.height <= 0) return {};
    dlib::array2d<unsigned char> image(plane.height, plane.width);
    std::memcpy(dlib::image_data(image), plane.pixels.data(), plane.pixels.size());
    std::vector<std::pair<double, dlib::rectangle>> found;
    detector_->detector(image, found, threshold);
    // Highest score first.
    std::sort(found.begin(), found.end(),
              [](const auto& a, const auto& b) { return a.first > b.first; });
    std::vector<CGRect> boxes;
    // dlib's rectangles hold their last row and column.
    for (const auto& [score, r] : found) {
        // A rectangle from column 10 to 19 gives width 10.
        boxes.emplace_back(r.left(), r.top(), r.width(), r.height());
    }
    return boxes;
}

}  // namespace platform
