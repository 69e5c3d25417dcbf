#include "host/scenario/SceneRenderer.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace host {
namespace {

// `value` rounded towards negative infinity and kept within [lowest, highest]; NaN gives lowest.
int clampedFloor(double value, int lowest, int highest) {
    if (!(value >= lowest)) return lowest;
    if (value >= highest) return highest;
    return int(std::floor(value));
}

void fillSpan(std::uint8_t* row, int x0, int x1, SceneRenderer::Bgra colour) {
    const std::uint8_t pixel[4] = {colour.b, colour.g, colour.r, colour.a};
    for (std::uint8_t* p = row + 4 * std::size_t(x0); p < row + 4 * std::size_t(x1); p += 4) {
        std::memcpy(p, pixel, 4);
    }
}

SceneRenderer::Bgra backgroundColour(int y, int height) {
    // From a grey blue at the top to a darker one at the bottom.
    double f = height > 1 ? double(y) / (height - 1) : 0;
    auto shade = [f](double top, double bottom) {
        return std::uint8_t(std::lround(top + (bottom - top) * f));
    };
    return {shade(120, 55), shade(90, 40), shade(70, 30), 255};
}

}  // namespace

SceneRenderer::SceneRenderer(int width, int height)
    : width_(std::max(width, 0)), height_(std::max(height, 0)) {
    if (width_ == 0 || height_ == 0) return;
    background_.resize(std::size_t(width_) * height_ * 4);
    for (int y = 0; y < height_; ++y) {
        fillSpan(background_.data() + std::size_t(y) * width_ * 4, 0, width_,
                 backgroundColour(y, height_));
    }
}

std::shared_ptr<const platform::CVPixelBuffer> SceneRenderer::render(
    const std::vector<platform::DetectedFace>& faces) const {
    if (background_.empty()) return nullptr;
    std::vector<std::uint8_t> bytes = background_;
    for (const auto& face : faces) drawFace_(bytes, face);
    return platform::CVPixelBuffer::make(width_, height_, std::size_t(width_) * 4,
                                         std::move(bytes));
}

void SceneRenderer::drawFace_(std::vector<std::uint8_t>& bytes,
                              const platform::DetectedFace& face) const {
    platform::CGRect box = face.boundingBox.standardized();
    if (!box.isEmpty()) {
        fillEllipse_(bytes, box.midX(), box.midY(), box.width() / 2, box.height() / 2, faceColour);
    }
    auto left = face.landmark(platform::LandmarkKind::leftEye);
    auto right = face.landmark(platform::LandmarkKind::rightEye);
    // Eyes scale with the face: a tenth of the eye distance, or of the box when an eye is missing.
    double size = left && right ? std::hypot(right->location.x - left->location.x,
                                             right->location.y - left->location.y)
                                : std::min(box.width(), box.height()) / 3;
    auto drawEye = [&](const std::optional<platform::FaceLandmark>& eye, double open) {
        if (!eye) return;
        // A closing eye shrinks to a narrow dot.
        double radius = std::max(2.0, size / 10) * (0.4 + 0.6 * std::clamp(open, 0.0, 1.0));
        fillEllipse_(bytes, eye->location.x, eye->location.y, radius, radius, eyeColour);
    };
    drawEye(left, face.leftEyeOpenLikelihood);
    drawEye(right, face.rightEyeOpenLikelihood);
}

void SceneRenderer::fillEllipse_(std::vector<std::uint8_t>& bytes, double cx, double cy, double rx,
                                 double ry, Bgra colour) const {
    if (!(rx > 0 && ry > 0)) return;
    int top = clampedFloor(cy - ry, 0, height_);
    int bottom = clampedFloor(cy + ry + 1, 0, height_);
    for (int y = top; y < bottom; ++y) {
        double dy = (y + 0.5 - cy) / ry;
        if (dy * dy > 1) continue;
        double half = rx * std::sqrt(1 - dy * dy);
        // Pixels whose centres x + 0.5 lie within [cx - half, cx + half].
        int x0 = clampedFloor(std::ceil(cx - half - 0.5), 0, width_);
        int x1 = clampedFloor(std::floor(cx + half - 0.5) + 1, 0, width_);
        if (x0 < x1) fillSpan(bytes.data() + std::size_t(y) * width_ * 4, x0, x1, colour);
    }
}

}  // namespace host
