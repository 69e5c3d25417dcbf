/*
 * Keeps a per-thread stack of bitmap drawing contexts for image drawing and turns the top one into
 * an image. Begin pushes, End pops, and the get calls read only the top entry, so each begin must
 * be paired with an end on the same thread.
 */
#include "platform/UIKit/UIGraphics.h"

#include <cmath>
#include <vector>

namespace platform {

namespace {
struct ImageContext {
    std::shared_ptr<CGContext> context;
    CGFloat scale;
};

std::vector<ImageContext>& contextStack() {
    // Each thread sees only its own stack, so contexts begun on one thread are invisible to
    // others.
    thread_local std::vector<ImageContext> stack;
    return stack;
}

// Pixels for a length in points; the tolerance keeps 480.00000000001 from growing a pixel.
double pixelsFor(CGFloat points, CGFloat scale) {
    // Rounds up to whole pixels: 100.5 points at scale 2 gives 201, 10.2 at scale 1 gives 11, and
    // 480.0000001 stays 480.
    return std::ceil(points * scale - 1e-6);
}
}  // namespace

void UIGraphicsBeginImageContextWithOptions(CGSize size, bool opaque, CGFloat scale) {
    // The negated comparison also sends a NaN scale to the screen scale.
    if (!(scale > 0) || !std::isfinite(scale)) scale = kMainScreenScale;
    double width = pixelsFor(size.width, scale), height = pixelsFor(size.height, scale);
    std::shared_ptr<CGContext> context;
    // NaN sizes fail these comparisons and infinite ones exceed the pixel limit, so neither makes
    // a bitmap.
    if (width >= 1 && height >= 1 && width * height <= double(CGContext::kMaxPixels)) {
        context = CGContext::make(int(width), int(height), opaque);
        // Scaling the transform lets callers draw in points while the bitmap is in pixels.
        context->scaleCTM(scale, scale);
    }
    // A null context is pushed too, so that the matching end call pops this entry and not an outer
    // one.
    contextStack().push_back({std::move(context), scale});
}

std::shared_ptr<CGContext> UIGraphicsGetCurrentContext() {
    auto& stack = contextStack();
    return stack.empty() ? nullptr : stack.back().context;
}

std::shared_ptr<UIImage> UIGraphicsGetImageFromCurrentImageContext() {
    auto& stack = contextStack();
    if (stack.empty() || !stack.back().context) return nullptr;
    auto bitmap = stack.back().context->makeImage();
    // The image carries the context's scale, so its point size equals the size begun with (before
    // rounding).
    return bitmap ? UIImage::make(std::move(bitmap), stack.back().scale) : nullptr;
}

void UIGraphicsEndImageContext() {
    auto& stack = contextStack();
    if (!stack.empty()) stack.pop_back();
}

}  // namespace platform
