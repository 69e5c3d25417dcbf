#include "platform/FaceDetection/LandmarkModel.h"

#include <dlib/image_processing/shape_predictor.h>
#include <dlib/image_transforms/interpolation.h>
#include <dlib/serialize.h>

#include <array>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>

#include "platform/FaceDetection/ShapeCascade.h"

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

// Each point's partner in the mirror image of a face (the 68-point scheme's left and right
// swapped; points on the face's middle are their own).
constexpr std::array<int, 68> kMirrorPoint{
    16, 15, 14, 13, 12, 11, 10, 9,  8,  7,  6,  5,  4,  3,  2,  1,  0,  26, 25, 24, 23, 22, 21,
    20, 19, 18, 17, 27, 28, 29, 30, 35, 34, 33, 32, 31, 45, 44, 43, 42, 47, 46, 39, 38, 37, 36,
    41, 40, 54, 53, 52, 51, 50, 49, 48, 59, 58, 57, 56, 55, 64, 63, 62, 61, 60, 67, 66, 65};

// How far the nose's tip (point 30) lies from the middle of the jaw's ends (points 0 and 16), in
// the jaw's width: 0 for a face looking ahead, about 0.1 for one turned 10°, 0.35 at 40°.
double noseOffCentre(double left, double right, double nose) {
    return std::abs((left + right) / 2 - nose) / std::max(std::abs(right - left), 1e-6);
}
double noseOffCentre(const ShapeCascade::Points& shape) {
    return noseOffCentre(shape(0), shape(32), shape(60));
}

// Faces whose nose is further off centre than this (about 10° of turn; faces looking ahead measure
// up to 0.04, faces turned 5° up to 0.08) are also fitted as their mirror image.
constexpr double kTurnedNose = 0.1;

// How much further off centre the nose of a second answer must lie to be taken (about 3°): a face
// looking ahead keeps its first answer, which the second differs from only by noise.
constexpr double kFurtherTurned = 0.03;

// `start` (points of `image`, pixel centres at +0.5) in the unit square of `rect`, as the cascade
// takes a starting shape.
ShapeCascade::Points startIn(const LandmarkModel::Shape& start, const dlib::rectangle& rect) {
    const dlib::point_transform_affine toUnit = dlib::impl::normalizing_tform(rect);
    ShapeCascade::Points points(2 * long(start.size()));
    for (std::size_t i = 0; i < start.size(); ++i) {
        const dlib::dpoint p = toUnit(dlib::dpoint(start[i].x - 0.5, start[i].y - 0.5));
        points(2 * i) = float(p.x());
        points(2 * i + 1) = float(p.y());
    }
    return points;
}

// The points of the face `rect` of `image` holds, as dlib's shape predictor gives them (whole
// pixels), starting from the cascade's mean shape or from `start` (points of `image`). The cascade
// is taught mostly on faces looking ahead and starts from their mean, so its answer can draw a
// turned face as turned far less than it is (a 40° turn read 16° to 30° on some boxes); run again
// from that answer, its first stages, which move a shape furthest, carry the points the rest of
// the way. The answer that shows the face turned clearly further is kept: on some frames the
// second run draws the face back towards looking ahead.
dlib::full_object_detection predicted(const ShapeCascade& cascade, const GrayImage& image,
                                      const dlib::rectangle& rect,
                                      const LandmarkModel::Shape* start) {
    ShapeCascade::Points shape =
        start ? cascade.run(image, rect, startIn(*start, rect)) : cascade.run(image, rect);
    ShapeCascade::Points again = cascade.run(image, rect, shape);
    if (noseOffCentre(again) > noseOffCentre(shape) + kFurtherTurned) shape = std::move(again);
    const dlib::point_transform_affine toImage = dlib::impl::unnormalizing_tform(rect);
    std::vector<dlib::point> parts(shape.size() / 2);
    for (unsigned long i = 0; i < parts.size(); ++i)
        parts[i] = toImage(dlib::impl::location(shape, i));
    return dlib::full_object_detection(rect, parts);
}

// The points (pixels of `image`) of the face `box` holds. A face whose first fit shows its eye
// line turned by 3° or more is fitted again, turned upright by that roll. `start`: as predicted's.
LandmarkModel::Shape fitted(const ShapeCascade& cascade, const GrayImage& image, const CGRect& box,
                            const LandmarkModel::Shape* start) {
    const dlib::rectangle rect = toRectangle(box);
    const dlib::full_object_detection first = predicted(cascade, image, rect, start);
    const double roll = eyeLineAngle(first);
    if (std::abs(roll) < kRefineRoll) return shapeOf(first, dlib::point_transform_affine());

    // The box's surroundings turned by that roll, at the image's own scale.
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
    const dlib::point_transform_affine imageToChip = dlib::get_mapping_to_chip(details);
    LandmarkModel::Shape inChipStart;
    if (start) {
        for (std::size_t i = 0; i < inChipStart.size(); ++i) {
            const dlib::dpoint p =
                imageToChip(dlib::dpoint((*start)[i].x - 0.5, (*start)[i].y - 0.5));
            inChipStart[i] = {p.x() + 0.5, p.y() + 0.5};
        }
    }
    return shapeOf(predicted(cascade, chip, inChip, start ? &inChipStart : nullptr),
                   dlib::inv(imageToChip));
}

// The points of the face `box` of `image` holds; a turned face is fitted as its mirror image too,
// and each point set halfway between the two fits: the predictor reads a face and its mirror image
// differently (up to 25° apart at 40°), and a head turned one way is the mirror image of one
// turned the other. `start`: as predicted's.
LandmarkModel::Shape fitBothWays(const ShapeCascade& cascade, const GrayImage& image,
                                 const CGRect& box, const LandmarkModel::Shape* start) {
    LandmarkModel::Shape shape = fitted(cascade, image, box, start);
    if (!(noseOffCentre(shape[0].x, shape[16].x, shape[30].x) > kTurnedNose)) return shape;

    GrayImage mirrored;
    dlib::flip_image_left_right(image, mirrored);
    const double width = double(image.nc());
    const CGRect mirroredBox(width - box.maxX(), box.minY(), box.width(), box.height());
    LandmarkModel::Shape mirroredStart;
    if (start) {
        for (std::size_t i = 0; i < mirroredStart.size(); ++i) {
            const CGPoint& partner = (*start)[kMirrorPoint[i]];
            mirroredStart[i] = {width - partner.x, partner.y};
        }
    }
    const LandmarkModel::Shape other =
        fitted(cascade, mirrored, mirroredBox, start ? &mirroredStart : nullptr);
    for (std::size_t i = 0; i < shape.size(); ++i) {
        const CGPoint& partner = other[kMirrorPoint[i]];
        shape[i] = {(shape[i].x + width - partner.x) / 2, (shape[i].y + partner.y) / 2};
    }
    return shape;
}

std::mutex& cacheMutex() {
    static std::mutex mutex;
    return mutex;
}

}  // namespace

struct LandmarkModel::Predictor {
    std::unique_ptr<const ShapeCascade> cascade;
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
    std::string fault;
    try {
        std::ifstream in(path, std::ios::binary);
        model->predictor_->cascade = ShapeCascade::read(in, std::tuple_size_v<Shape>, fault);
    } catch (const std::exception& e) {
        fault = e.what();
    }
    if (!model->predictor_->cascade) {
        error = "The face landmark model " + path + " cannot be read: " + fault;
        return nullptr;
    }
    loaded.emplace(path, model);
    return model;
}

LandmarkModel::Shape LandmarkModel::fit(const GrayPlane& plane, const CGRect& box,
                                        const Shape* start) const {
    const ShapeCascade& cascade = *predictor_->cascade;
    GrayImage image;
    copyInto(plane, image);
    return fitBothWays(cascade, image, box, start);
}

}  // namespace platform
