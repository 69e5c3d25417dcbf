/*
 * Renders scripted faces into BGRA frames. The constructor computes a vertical gradient background
 * once, and each face is drawn with cairo over a copy of it. A render with no faces returns the
 * background. A render whose faces compare equal to the last set drawn returns the stored picture;
 * otherwise it draws and stores the new picture. The lock is held only to read or replace the
 * cache, so concurrent renders may each draw.
 */
#include "host/scenario/SceneRenderer.h"

#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <mutex>

#include "host/scenario/SceneFace.h"

namespace host {
namespace {

// Writes the colour in B, G, R, A byte order to pixels [x0, x1) of a row of 4-byte pixels.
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

// The faces last drawn and their picture (one frame's memory), for the frames that repeat them.
struct SceneRenderer::LastPicture {
    std::mutex mutex;
    std::vector<SceneFace> faces;
    std::vector<std::uint8_t> bytes;
};

SceneRenderer::SceneRenderer(int width, int height)
    : width_(std::max(width, 0)),
      height_(std::max(height, 0)),
      last_(std::make_unique<LastPicture>()) {
    // Negative sizes were clamped to 0; an empty background makes every render return nullptr.
    if (width_ == 0 || height_ == 0) return;
    background_.resize(std::size_t(width_) * height_ * 4);
    for (int y = 0; y < height_; ++y) {
        fillSpan(background_.data() + std::size_t(y) * width_ * 4, 0, width_,
                 backgroundColour(y, height_));
    }
}

SceneRenderer::~SceneRenderer() = default;

std::shared_ptr<const platform::CVPixelBuffer> SceneRenderer::render(
    const std::vector<platform::DetectedFace>& faces) const {
    if (background_.empty()) return nullptr;
    auto make = [this](std::vector<std::uint8_t> bytes) {
        return platform::CVPixelBuffer::make(width_, height_, std::size_t(width_) * 4,
                                             std::move(bytes));
    };
    if (faces.empty()) return make(background_);
    // Comparing SceneFaces rather than raw records lets records that draw the same picture reuse
    // the cache.
    const std::vector<SceneFace> scene(faces.begin(), faces.end());
    {
        std::lock_guard lock(last_->mutex);
        if (last_->faces == scene) return make(last_->bytes);
    }
    // Drawing happens outside the lock, on this call's own copy of the background.
    std::vector<std::uint8_t> bytes = background_;
    // Opaque pixels, so cairo's premultiplied ARGB is the frame's BGRA as it stands.
    cairo_surface_t* surface = cairo_image_surface_create_for_data(
        bytes.data(), CAIRO_FORMAT_ARGB32, width_, height_, width_ * 4);
    cairo_t* cr = cairo_create(surface);
    for (const auto& face : scene) face.draw(cr);
    cairo_destroy(cr);
    cairo_surface_destroy(surface);
    {
        std::lock_guard lock(last_->mutex);
        last_->faces = scene;
        // The cache keeps a copy, so the drawn bytes can still be moved into the returned buffer.
        last_->bytes = bytes;
    }
    return make(std::move(bytes));
}

}  // namespace host
