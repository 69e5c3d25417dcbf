#include "host/scenario/SceneFace.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "host/scenario/SceneRenderer.h"

namespace host {
namespace {

using platform::LandmarkKind;

// Positions farther out than this (pixels) are nonsense and not drawn.
constexpr double kFarthest = 1e6;
// Half the head's width in face units, for how much a turn narrows a feature.
constexpr double kHeadHalfWidth = 1.25;
// The ears' angle round the head from the nose, radians.
constexpr double kEarAngle = 100 * std::numbers::pi / 180;

bool usable(double value) {
    return std::isfinite(value) && std::abs(value) <= kFarthest;
}

// A likelihood within [0, 1]; NaN gives 0.
double fraction(double value) {
    return value > 0 ? std::min(value, 1.0) : 0;
}

// Degrees as radians within ±limit degrees; NaN gives 0.
double radians(double degrees, double limit) {
    return std::isfinite(degrees) ? std::clamp(degrees, -limit, limit) * std::numbers::pi / 180 : 0;
}

void setColour(cairo_t* cr, SceneRenderer::Bgra colour) {
    cairo_set_source_rgb(cr, colour.r / 255.0, colour.g / 255.0, colour.b / 255.0);
}

constexpr SceneRenderer::Bgra kSkinShade{105, 135, 190, 255};
constexpr SceneRenderer::Bgra kHair{30, 45, 70, 255};
constexpr SceneRenderer::Bgra kEyeWhite{240, 245, 245, 255};
constexpr SceneRenderer::Bgra kLash{35, 40, 60, 255};
constexpr SceneRenderer::Bgra kLips{70, 70, 170, 255};
constexpr SceneRenderer::Bgra kMouthInside{30, 20, 90, 255};
constexpr SceneRenderer::Bgra kTeeth{245, 250, 250, 255};

void ellipsePath(cairo_t* cr, double cx, double cy, double rx, double ry) {
    cairo_save(cr);
    cairo_translate(cr, cx, cy);
    cairo_scale(cr, rx, ry);
    cairo_new_sub_path(cr);
    cairo_arc(cr, 0, 0, 1, 0, 2 * std::numbers::pi);
    cairo_restore(cr);
}

// A quadratic Bézier from the current point, as cairo's cubic.
void quadraticTo(cairo_t* cr, double cx, double cy, double x, double y) {
    double x0 = 0, y0 = 0;
    cairo_get_current_point(cr, &x0, &y0);
    cairo_curve_to(cr, x0 + 2.0 / 3 * (cx - x0), y0 + 2.0 / 3 * (cy - y0), x + 2.0 / 3 * (cx - x),
                   y + 2.0 / 3 * (cy - y), x, y);
}

}  // namespace

SceneFace::SceneFace(const platform::DetectedFace& face) {
    const platform::CGRect box = face.boundingBox.standardized();
    const bool hasBox = usable(box.minX()) && usable(box.minY()) && usable(box.width()) &&
                        usable(box.height()) && !box.isEmpty();
    auto eye = [&face](LandmarkKind kind) -> std::optional<Point> {
        auto mark = face.landmark(kind);
        if (!mark || !usable(mark->location.x) || !usable(mark->location.y)) return std::nullopt;
        return Point{mark->location.y, mark->location.x};  // upright: transposed
    };
    const auto left = eye(LandmarkKind::leftEye);
    const auto right = eye(LandmarkKind::rightEye);
    const double distance =
        left && right ? std::hypot(right->x - left->x, right->y - left->y) : 0.0;
    if (distance >= 1) {
        anchor_ = {(left->x + right->x) / 2, (left->y + right->y) / 2};
        unit_ = distance;
    } else if (hasBox) {
        anchor_ = {box.midY(), box.midX()};
        unit_ = std::min(box.width(), box.height()) / 3;
    } else if (left || right) {
        anchor_ = left ? *left : *right;
        unit_ = 20;  // a lone eye of a small face
    } else {
        return;
    }
    roll_ = radians(face.roll, 180);
    yaw_ = radians(face.yaw, 90);
    smile_ = fraction(face.smileLikelihood);
    if (hasBox) {
        // A head a little narrower than its box, its outline kept inside.
        head_ = Head{toFace_({box.midY(), box.midX()}), 0.42 * box.height() / unit_,
                     0.49 * box.width() / unit_};
    }
    if (left) eyes_.push_back({toFace_(*left), fraction(face.leftEyeOpenLikelihood)});
    if (right) eyes_.push_back({toFace_(*right), fraction(face.rightEyeOpenLikelihood)});
}

SceneFace::Point SceneFace::toFace_(Point upright) const {
    const double dx = upright.x - anchor_.x, dy = upright.y - anchor_.y;
    const double c = std::cos(roll_), s = std::sin(roll_);
    return {(dx * c + dy * s) / unit_, (-dx * s + dy * c) / unit_};
}

double SceneFace::narrowing_(double across) const {
    // A feature on a round head turned by the yaw shows the cosine of its new angle to the camera
    // (one at the head's very side would divide by nothing).
    const double angle = std::asin(std::clamp(across / kHeadHalfWidth, -0.95, 0.95));
    return std::clamp(std::cos(angle + yaw_) / std::cos(angle), 0.1, 1.15);
}

void SceneFace::draw(cairo_t* cr) const {
    if (!(unit_ > 0)) return;
    cairo_save(cr);
    cairo_matrix_t upright;
    cairo_matrix_init(&upright, 0, 1, 1, 0, 0, 0);  // the frame's (x, y) is the picture's (y, x)
    cairo_transform(cr, &upright);
    cairo_translate(cr, anchor_.x, anchor_.y);
    cairo_rotate(cr, roll_);
    cairo_scale(cr, unit_, unit_);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
    cairo_set_tolerance(cr, 0.5);
    cairo_set_antialias(cr, CAIRO_ANTIALIAS_FAST);
    if (head_) {
        drawEars_(cr, false);
        drawHead_(cr);
        drawHair_(cr);
        drawEars_(cr, true);
        drawNose_(cr);
        drawMouth_(cr);
    }
    for (const auto& eye : eyes_) drawEye_(cr, eye);
    cairo_restore(cr);
}

void SceneFace::drawEars_(cairo_t* cr, bool inFront) const {
    // The ears sit a little behind the head's sides; turned, one comes round to the cheek's edge,
    // the other goes behind the head.
    for (double side : {-1.0, 1.0}) {
        const double angle = side * kEarAngle + yaw_;
        if ((std::cos(angle) > 1e-9) != inFront) continue;
        const double x = head_->centre.x + head_->rx * std::sin(angle);
        ellipsePath(cr, x, 0.3, 0.13, 0.27);
        setColour(cr, SceneRenderer::faceColour);
        cairo_fill_preserve(cr);
        setColour(cr, kSkinShade);
        cairo_set_line_width(cr, 0.03);
        cairo_stroke(cr);
        cairo_move_to(cr, x, 0.15);
        quadraticTo(cr, x + 0.08 * std::sin(angle), 0.3, x, 0.45);
        cairo_stroke(cr);
    }
}

void SceneFace::drawHead_(cairo_t* cr) const {
    ellipsePath(cr, head_->centre.x, head_->centre.y, head_->rx, head_->ry);
    setColour(cr, SceneRenderer::faceColour);
    cairo_fill_preserve(cr);
    setColour(cr, kSkinShade);
    cairo_set_line_width(cr, 0.03);
    cairo_stroke(cr);
}

void SceneFace::drawHair_(cairo_t* cr) const {
    const Head& head = *head_;
    cairo_save(cr);
    ellipsePath(cr, head.centre.x, head.centre.y, head.rx, head.ry);
    cairo_clip(cr);
    // The hairline's peak lies on the face's middle, which the turn moves sideways.
    const double left = head.centre.x - head.rx - 0.2, right = head.centre.x + head.rx + 0.2;
    const double peak = head.centre.x + 0.9 * head.rx * std::sin(yaw_);
    const double top = head.centre.y - head.ry - 0.2;
    cairo_move_to(cr, left, -0.2);
    cairo_curve_to(cr, left, -0.7, peak - 0.6, -0.8, peak, -0.72);
    cairo_curve_to(cr, peak + 0.6, -0.8, right, -0.7, right, -0.2);
    cairo_line_to(cr, right, top);
    cairo_line_to(cr, left, top);
    cairo_close_path(cr);
    setColour(cr, kHair);
    cairo_fill(cr);
    cairo_restore(cr);
}

void SceneFace::drawEye_(cairo_t* cr, const Eye& eye) const {
    const double narrow = narrowing_(eye.at.x);
    const double halfWidth = 0.24 * narrow, halfHeight = 0.13 * eye.open;
    const double x = eye.at.x, y = eye.at.y;
    if (head_) {
        const double browX = x + 0.05 * std::sin(yaw_);
        cairo_move_to(cr, browX - 1.15 * halfWidth, y - 0.33);
        quadraticTo(cr, browX, y - 0.46, browX + 1.15 * halfWidth, y - 0.33);
        setColour(cr, kHair);
        cairo_set_line_width(cr, 0.07);
        cairo_stroke(cr);
    }
    setColour(cr, kLash);
    cairo_set_line_width(cr, 0.04);
    if (eye.open < 0.08) {  // closed: the lid's line
        cairo_move_to(cr, x - halfWidth, y);
        quadraticTo(cr, x, y + 0.08, x + halfWidth, y);
        cairo_stroke(cr);
        return;
    }
    ellipsePath(cr, x, y, halfWidth, halfHeight);
    setColour(cr, kEyeWhite);
    cairo_fill_preserve(cr);
    // The iris looks the way the head turns; the lids cut it as they close. A clip costs a mask
    // as large as the eye, so an iris whose box lies inside the eye (an open eye facing the
    // camera, most frames) is drawn without.
    const double irisX = x + 0.12 * std::sin(yaw_), irisHalfWidth = 0.11 * std::min(narrow, 1.0);
    constexpr double kIrisRadius = 0.11;
    auto insideEye = [&](double cornerX) {
        const double dx = (cornerX - x) / halfWidth, dy = kIrisRadius / halfHeight;
        return dx * dx + dy * dy <= 1;
    };
    const bool clip = !insideEye(irisX - irisHalfWidth) || !insideEye(irisX + irisHalfWidth);
    cairo_save(cr);
    if (clip) {
        cairo_clip(cr);
    } else {
        cairo_new_path(cr);
    }
    ellipsePath(cr, irisX, y, irisHalfWidth, kIrisRadius);
    setColour(cr, SceneRenderer::eyeColour);
    cairo_fill(cr);
    cairo_restore(cr);
    ellipsePath(cr, x, y, halfWidth, halfHeight);
    setColour(cr, kLash);
    cairo_stroke(cr);
}

void SceneFace::drawNose_(cairo_t* cr) const {
    // The tip stands out from the face, so a turn moves it further than the eyes' middle.
    const double c = std::cos(yaw_), s = std::sin(yaw_);
    const double tip = 0.5 * s;
    cairo_move_to(cr, 0.1 * s - 0.07, 0.12);
    quadraticTo(cr, tip - 0.17 * c, 0.45, tip - 0.15 * c, 0.6);
    quadraticTo(cr, tip, 0.76, tip + 0.15 * c, 0.6);
    setColour(cr, kSkinShade);
    cairo_set_line_width(cr, 0.05);
    cairo_stroke(cr);
}

void SceneFace::drawMouth_(cairo_t* cr) const {
    // Closed, the lips are a thin lens; smiling lifts the corners, widens the mouth and opens it
    // between the lips over the upper teeth. The mouth stands out from the eyes' plane, so a turn
    // moves it sideways.
    const double c = std::cos(yaw_), s = std::sin(yaw_);
    const double halfWidth = (0.4 + 0.1 * smile_) * c;
    const double cornerY = 1.05 - 0.16 * smile_;
    const double leftX = 0.2 * s - halfWidth, rightX = 0.2 * s + halfWidth;
    const double middle = 0.3 * s, top = 1.05 + 0.1 * smile_, opening = 0.45 * smile_;
    constexpr double kLipThickness = 0.1;
    // The shape between the corners whose edges bend towards `upper` and `lower` in the middle.
    auto lens = [&](double upper, double lower) {
        cairo_move_to(cr, leftX, cornerY);
        quadraticTo(cr, middle, upper, rightX, cornerY);
        quadraticTo(cr, middle, lower, leftX, cornerY);
        cairo_close_path(cr);
    };
    lens(top, top + 2 * kLipThickness + opening);
    setColour(cr, kLips);
    cairo_fill(cr);
    if (opening <= 0) return;
    lens(top + kLipThickness, top + kLipThickness + opening);
    setColour(cr, kMouthInside);
    cairo_fill_preserve(cr);
    cairo_save(cr);
    cairo_clip(cr);
    lens(top + kLipThickness, top + kLipThickness + 0.3 * opening);
    setColour(cr, kTeeth);
    cairo_fill(cr);
    cairo_restore(cr);
}

}  // namespace host
