#include "platform/FaceDetection/LandmarkModel.h"

#include <dlib/image_processing/shape_predictor.h>
#include <dlib/image_transforms/interpolation.h>
#include <dlib/serialize.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <map>
#include <mutex>

namespace platform {

namespace {

using GrayImage = dlib::array2d<unsigned char>;

void copyInto(const GrayPlane& plane, GrayImage& image) {
    image.set_size(plane.height, plane.width);
    std::memcpy(dlib::image_data(image), plane.pixels.data(), plane.pixels.size());
}

// The angle (radians) of the line from the centre of the eye on the picture's left (points
// 36–41) to that of the other (points 42–47).
double eyeLineAngle(const dlib::full_object_detection& shape) {
    dlib::dpoint first, second;
    for (unsigned i = 0; i < 6; ++i) {
        first += shape.part(36 + i);
        second += shape.part(42 + i);
    }
    const dlib::dpoint d = (second - first) / 6;
    return std::atan2(d.y(), d.x());
}

// Faces whose eye line is turned less than this (radians, 3°) are fitted once: the predictor is
// as good on them as on upright ones.
constexpr double kRefineRoll = 3 * 3.14159265358979323846 / 180;

// The shape's points carried into the plane by `toPlane`. dlib's points are pixel indices; ours
// have pixel centres at +0.5.
LandmarkModel::Shape shapeOf(const dlib::full_object_detection& found,
                             const dlib::point_transform_affine& toPlane) {
    LandmarkModel::Shape shape;
    for (unsigned i = 0; i < shape.size(); ++i) {
        const dlib::dpoint p = toPlane(dlib::dpoint(found.part(i)));
        shape[i] = {p.x() + 0.5, p.y() + 0.5};
    }
    return shape;
}

// A plane box (pixel edges) as dlib's rectangle (pixel indices, last row and column included).
dlib::rectangle toRectangle(const CGRect& box) {
    return dlib::rectangle(std::lround(box.minX()), std::lround(box.minY()),
                           std::lround(box.maxX()) - 1, std::lround(box.maxY()) - 1);
}

std::mutex& cacheMutex() {
    static std::mutex mutex;
    return mutex;
}

}  // namespace

struct LandmarkModel::Predictor {
    dlib::shape_predictor predictor;
};

LandmarkModel::LandmarkModel() : predictor_(std::make_unique<Predictor>()) {}

LandmarkModel::~LandmarkModel() = default;

std::shared_ptr<const LandmarkModel> LandmarkModel::load(const std::string& path,
                                                         std::string& error) {
    // Held for the whole load, so two detectors made at once read the file once.
    std::lock_guard lock(cacheMutex());
    static std::map<std::string, std::shared_ptr<const LandmarkModel>> loaded;
    if (auto found = loaded.find(path); found != loaded.end()) return found->second;
    std::error_code code;
    if (!std::filesystem::is_regular_file(path, code)) {
        error = "The face landmark model " + path +
                " does not exist (Debian's libdlib-data installs it).";
        return nullptr;
    }
    auto model = std::make_shared<LandmarkModel>();
    try {
        dlib::deserialize(path) >> model->predictor_->predictor;
    } catch (const std::exception& e) {
        error = "The face landmark model " + path + " cannot be read: " + e.what();
        return nullptr;
    }
    if (model->predictor_->predictor.num_parts() != std::tuple_size_v<Shape>) {
        error = "The face landmark model " + path + " does not give 68 points.";
        return nullptr;
    }
    loaded.emplace(path, model);
    return model;
}

LandmarkModel::Shape LandmarkModel::fit(const GrayPlane& plane, const CGRect& box) const {
    const auto& predictor = predictor_->predictor;
    GrayImage image;
    copyInto(plane, image);
    const dlib::rectangle rect = toRectangle(box);
    const dlib::full_object_detection first = predictor(image, rect);
    const double roll = eyeLineAngle(first);
    if (std::abs(roll) < kRefineRoll) return shapeOf(first, dlib::point_transform_affine());

    // The box's surroundings turned by that roll, at the plane's own scale.
    const double side = 2 * std::max(box.width(), box.height());
    const auto pixels = static_cast<unsigned long>(std::ceil(side));
    const dlib::chip_details details(
        dlib::centered_drect(dlib::center(dlib::drectangle(rect)), side, side),
        dlib::chip_dims(pixels, pixels), roll);
    GrayImage chip;
    dlib::extract_image_chip(image, details, chip);
    const double toChip = pixels / side;
    const dlib::rectangle inChip = dlib::centered_rect(
        dlib::point(long(pixels / 2), long(pixels / 2)), std::lround(rect.width() * toChip),
        std::lround(rect.height() * toChip));
    return shapeOf(predictor(chip, inChip), dlib::inv(dlib::get_mapping_to_chip(details)));
}

}  // namespace platform
