#include "platform/Rendering/ScreenRenderer.h"

#include <cairo.h>
#include <libyuv/planar_functions.h>

#include <algorithm>
#include <cmath>
#include <numbers>

#include "platform/AVFoundation/AVLayerVideoGravity.h"
#include "platform/Rendering/CameraPicture.h"
#include "platform/Rendering/TextPainter.h"

namespace platform {

namespace {

// Drawing in device pixels (cairo's identity matrix); views are placed in points and their edges
// rounded to whole pixels, so that neighbouring views meet without a seam.
struct Painter {
    cairo_t* cr;
    double scale;
    const TextPainter& text;
    CameraPicture& camera;
    // The picture's pixels, written straight while no clip, mask or group is in force (direct).
    std::uint8_t* pixels;
    int stride;
    bool direct = true;
    // A mask not yet applied: backgrounds are filled as their own shape cut by it, which is far
    // cheaper than clipping the whole view to it; other drawing applies it as a clip first.
    const ViewSnapshot::Mask* mask = nullptr;
    CGPoint maskOrigin;

    double snap(double points) const { return std::round(points * scale); }
    // A thin view keeps at least one pixel.
    CGRect device(const CGRect& rect) const {
        double x0 = snap(rect.origin.x), y0 = snap(rect.origin.y);
        double x1 = snap(rect.origin.x + rect.width()), y1 = snap(rect.origin.y + rect.height());
        if (rect.width() > 0) x1 = std::max(x1, x0 + 1);
        if (rect.height() > 0) y1 = std::max(y1, y0 + 1);
        return {x0, y0, x1 - x0, y1 - y0};
    }
    void setColor(const CGColor& color, double alpha) const {
        cairo_set_source_rgba(cr, color.red, color.green, color.blue, color.alpha * alpha);
    }
    void roundedRect(const CGRect& rect, double radius) const {
        radius = std::min({radius, rect.width() / 2, rect.height() / 2});
        if (radius <= 0) {
            cairo_rectangle(cr, rect.origin.x, rect.origin.y, rect.width(), rect.height());
            return;
        }
        double x0 = rect.minX(), y0 = rect.minY(), x1 = rect.maxX(), y1 = rect.maxY();
        constexpr double pi = std::numbers::pi;
        cairo_new_sub_path(cr);
        cairo_arc(cr, x1 - radius, y0 + radius, radius, -pi / 2, 0);
        cairo_arc(cr, x1 - radius, y1 - radius, radius, 0, pi / 2);
        cairo_arc(cr, x0 + radius, y1 - radius, radius, pi / 2, pi);
        cairo_arc(cr, x0 + radius, y0 + radius, radius, pi, 3 * pi / 2);
        cairo_close_path(cr);
    }
    // A path of the platform, placed at `origin` (points).
    void path(const CGPath& path, CGPoint origin) const {
        for (const auto& sub : path.subpaths) subpath(sub, origin);
    }
    void subpath(const CGPath::Subpath& sub, CGPoint origin) const {
        if (sub.kind == CGPath::Subpath::Kind::rect) {
            cairo_rectangle(cr, (origin.x + sub.rect.rect.origin.x) * scale,
                            (origin.y + sub.rect.rect.origin.y) * scale,
                            sub.rect.rect.width() * scale, sub.rect.rect.height() * scale);
            return;
        }
        const auto& arc = sub.arc;
        double cx = (origin.x + arc.center.x) * scale, cy = (origin.y + arc.center.y) * scale;
        cairo_new_sub_path(cr);
        if (arc.clockwise) {
            cairo_arc(cr, cx, cy, arc.radius * scale, arc.startAngle, arc.endAngle);
        } else {
            cairo_arc_negative(cr, cx, cy, arc.radius * scale, arc.startAngle, arc.endAngle);
        }
        cairo_close_path(cr);
    }
    static cairo_fill_rule_t fillRule(CGPathFillRule rule) {
        return rule == CGPathFillRule::evenOdd ? CAIRO_FILL_RULE_EVEN_ODD : CAIRO_FILL_RULE_WINDING;
    }
    // Clips to the pending mask (inside the caller's save and restore).
    void applyMask() {
        if (!mask) return;
        path(mask->path, maskOrigin);
        cairo_set_fill_rule(cr, fillRule(mask->fillRule));
        cairo_clip(cr);
        cairo_set_fill_rule(cr, CAIRO_FILL_RULE_WINDING);
        mask = nullptr;
    }
    // Whether the pending mask is an even-odd rectangle that holds the rounded rectangle (device
    // pixels) with full circles cut out that lie inside it (a ring's hole): the box cut by the
    // mask is then the box and the circles filled even-odd, one antialiased fill without a clip.
    bool maskCutsHolesInside(const CGRect& rect, double radius) const {
        if (mask->fillRule != CGPathFillRule::evenOdd) return false;
        radius = std::clamp(radius, 0.0, std::min(rect.width(), rect.height()) / 2);
        int rects = 0;
        for (const auto& sub : mask->path.subpaths) {
            if (sub.kind == CGPath::Subpath::Kind::rect) {
                const CGRect& r = sub.rect.rect;
                CGRect outer{(maskOrigin.x + r.origin.x) * scale,
                             (maskOrigin.y + r.origin.y) * scale, r.width() * scale,
                             r.height() * scale};
                if (++rects > 1 || !CGRectContainsRect(outer, rect)) return false;
                continue;
            }
            const auto& arc = sub.arc;
            if (std::abs(arc.endAngle - arc.startAngle) < 2 * std::numbers::pi - 1e-9) {
                return false;
            }
            double r = arc.radius * scale;
            CGPoint c{(maskOrigin.x + arc.center.x) * scale, (maskOrigin.y + arc.center.y) * scale};
            // Inside the box when its centre lies in the box worn away by r: the rectangle inset
            // by r, with corners of radius - r where the corners are the rounder.
            if (r <= 0 || c.x < rect.minX() + r || c.x > rect.maxX() - r || c.y < rect.minY() + r ||
                c.y > rect.maxY() - r) {
                return false;
            }
            if (radius > r) {
                double qx = std::clamp(c.x, rect.minX() + radius, rect.maxX() - radius);
                double qy = std::clamp(c.y, rect.minY() + radius, rect.maxY() - radius);
                if (std::hypot(c.x - qx, c.y - qy) > radius - r) return false;
            }
        }
        return rects == 1;
    }
    // Fills a rounded rectangle (device pixels), cut by the pending mask.
    void fillBox(const CGRect& rect, double radius) const {
        if (!mask) {
            roundedRect(rect, radius);
            cairo_fill(cr);
            return;
        }
        if (radius > 0 && maskCutsHolesInside(rect, radius)) {
            roundedRect(rect, radius);
            for (const auto& sub : mask->path.subpaths) {
                if (sub.kind == CGPath::Subpath::Kind::arc) subpath(sub, maskOrigin);
            }
            cairo_set_fill_rule(cr, CAIRO_FILL_RULE_EVEN_ODD);
            cairo_fill(cr);
            cairo_set_fill_rule(cr, CAIRO_FILL_RULE_WINDING);
            return;
        }
        cairo_save(cr);
        cairo_rectangle(cr, rect.origin.x, rect.origin.y, rect.width(), rect.height());
        cairo_clip(cr);
        if (radius <= 0) {
            path(mask->path, maskOrigin);
            cairo_set_fill_rule(cr, fillRule(mask->fillRule));
            cairo_fill(cr);
        } else {
            path(mask->path, maskOrigin);
            cairo_set_fill_rule(cr, fillRule(mask->fillRule));
            cairo_clip(cr);
            cairo_set_fill_rule(cr, CAIRO_FILL_RULE_WINDING);
            roundedRect(rect, radius);
            cairo_fill(cr);
        }
        cairo_restore(cr);
    }
};

// How many things a view draws itself; a view that draws one thing at most needs no group for its
// opacity (the opacity goes into that thing's colour).
int drawnParts(const ViewSnapshot& view) {
    // A camera picture takes no opacity of its own.
    return int(view.backgroundColor.has_value()) + 2 * int(view.camera.has_value()) +
           int(view.image.has_value()) + int(view.shapes.size()) + int(view.progress.has_value()) +
           int(view.text.has_value()) + int(view.borderWidth > 0 && view.borderColor.has_value()) +
           int(view.subviews.size());
}

// The device pixels the camera picture covers in `box` and the picture; empty when none. A view
// partly outside the picture (sliding in or out) must not have its frame written beyond it.
CGRect cameraArea(const Painter& p, const ViewSnapshot::Camera& camera, const CGRect& box) {
    CGRect shown = p.device(fitPicture(box, CameraPicture::shownSize(camera), camera.gravity));
    CGRect bounds = p.device(box);
    cairo_surface_t* target = cairo_get_target(p.cr);
    double width = cairo_image_surface_get_width(target);
    double height = cairo_image_surface_get_height(target);
    double x0 = std::max({shown.minX(), bounds.minX(), 0.0});
    double y0 = std::max({shown.minY(), bounds.minY(), 0.0});
    double x1 = std::min({shown.maxX(), bounds.maxX(), width});
    double y1 = std::min({shown.maxY(), bounds.maxY(), height});
    if (x1 <= x0 || y1 <= y0) return {};
    return {x0, y0, x1 - x0, y1 - y0};
}

void drawCamera(const Painter& p, const ViewSnapshot::Camera& camera, const CGRect& box) {
    CGRect shown = p.device(fitPicture(box, CameraPicture::shownSize(camera), camera.gravity));
    CGRect visible = cameraArea(p, camera, box);
    if (visible.isEmpty()) return;
    // An opaque frame drawn straight into the picture keeps the picture opaque.
    if (p.direct && camera.frame->data()[3] == 255) {
        cairo_surface_t* target = cairo_get_target(p.cr);
        cairo_surface_flush(target);
        auto pixels = p.camera.make(camera, shown, visible, p.pixels, p.stride);
        cairo_surface_mark_dirty_rectangle(target, pixels.x, pixels.y, pixels.width, pixels.height);
        return;
    }
    auto pixels = p.camera.make(camera, shown, visible);
    if (!pixels.data) return;
    // The frame is opaque: its alpha byte is ignored.
    cairo_surface_t* surface = cairo_image_surface_create_for_data(
        const_cast<unsigned char*>(pixels.data), CAIRO_FORMAT_RGB24, pixels.width, pixels.height,
        pixels.width * 4);
    cairo_set_source_surface(p.cr, surface, pixels.x, pixels.y);
    cairo_rectangle(p.cr, pixels.x, pixels.y, pixels.width, pixels.height);
    cairo_fill(p.cr);
    cairo_surface_destroy(surface);
}

// An image with straight alpha, premultiplied for cairo.
cairo_surface_t* imageSurface(const CGImage& image, std::vector<std::uint8_t>& buffer) {
    buffer.resize(image.pixels().size());
    libyuv::ARGBAttenuate(image.pixels().data(), int(image.bytesPerRow()), buffer.data(),
                          int(image.bytesPerRow()), image.width(), image.height());
    return cairo_image_surface_create_for_data(buffer.data(), CAIRO_FORMAT_ARGB32, image.width(),
                                               image.height(), int(image.bytesPerRow()));
}

CGRect imageRect(const ViewSnapshot::Image& image, const CGRect& box) {
    switch (image.contentMode) {
        case UIViewContentMode::scaleToFill:
            return box;
        case UIViewContentMode::scaleAspectFit:
            return fitPicture(box, image.size, AVLayerVideoGravity::resizeAspect);
        case UIViewContentMode::scaleAspectFill:
            return fitPicture(box, image.size, AVLayerVideoGravity::resizeAspectFill);
        case UIViewContentMode::center:
            break;
    }
    return {box.midX() - image.size.width / 2, box.midY() - image.size.height / 2, image.size.width,
            image.size.height};
}

void drawImage(const Painter& p, const ViewSnapshot::Image& image, const CGRect& box,
               double alpha) {
    CGRect target = p.device(imageRect(image, box));
    if (target.isEmpty()) return;
    std::vector<std::uint8_t> buffer;
    cairo_surface_t* surface = imageSurface(*image.bitmap, buffer);
    cairo_save(p.cr);
    cairo_rectangle(p.cr, target.origin.x, target.origin.y, target.width(), target.height());
    cairo_clip(p.cr);
    cairo_translate(p.cr, target.origin.x, target.origin.y);
    cairo_scale(p.cr, target.width() / image.bitmap->width(),
                target.height() / image.bitmap->height());
    cairo_set_source_surface(p.cr, surface, 0, 0);
    cairo_pattern_set_filter(cairo_get_source(p.cr), CAIRO_FILTER_GOOD);
    cairo_pattern_set_extend(cairo_get_source(p.cr), CAIRO_EXTEND_PAD);
    cairo_paint_with_alpha(p.cr, alpha);
    cairo_restore(p.cr);
    cairo_surface_destroy(surface);
}

// A bar with rounded ends: the track across, the tint from the left to the value.
void drawProgress(const Painter& p, const ViewSnapshot::Progress& progress, const CGRect& box,
                  double alpha) {
    CGRect track = p.device(box);
    double radius = track.height() / 2;
    p.setColor(progress.track, alpha);
    p.roundedRect(track, radius);
    cairo_fill(p.cr);
    double end = p.snap(box.origin.x + box.width() * progress.value);
    if (end <= track.minX()) return;
    p.setColor(progress.tint, alpha);
    p.roundedRect({track.minX(), track.minY(), end - track.minX(), track.height()}, radius);
    cairo_fill(p.cr);
}

void drawShape(const Painter& p, const ViewSnapshot::Shape& shape, CGPoint origin, double alpha) {
    p.path(shape.path, origin);
    cairo_set_fill_rule(p.cr, Painter::fillRule(shape.fillRule));
    if (shape.fillColor) {
        p.setColor(*shape.fillColor, alpha);
        cairo_fill_preserve(p.cr);
    }
    if (shape.strokeColor && shape.lineWidth > 0) {
        p.setColor(*shape.strokeColor, alpha);
        cairo_set_line_width(p.cr, shape.lineWidth * p.scale);
        cairo_stroke_preserve(p.cr);
    }
    cairo_new_path(p.cr);
}

// Text is set under the same transformation (the scale alone) wherever it lies, so that pango
// keeps its fonts and shaping from label to label and picture to picture.
void drawText(const Painter& p, const ViewSnapshot::Text& text, const CGRect& box, double alpha) {
    ViewSnapshot::Text shown = text;
    shown.color.alpha *= alpha;
    CGRect snapped = p.device(box);
    cairo_save(p.cr);
    cairo_scale(p.cr, p.scale, p.scale);
    p.text.draw(
        p.cr, shown,
        {snapped.origin.x / p.scale, snapped.origin.y / p.scale, box.width(), box.height()});
    cairo_restore(p.cr);
}

// Whether the view hides everything beneath it in the picture: opaque, whole, and covering it.
bool coversPicture(const Painter& p, const ViewSnapshot& view, CGPoint superOrigin) {
    if (view.alpha < 1 || !view.backgroundColor || view.backgroundColor->alpha < 1 ||
        view.cornerRadius > 0 || view.mask) {
        return false;
    }
    CGRect area =
        p.device({superOrigin.x + view.frame.origin.x, superOrigin.y + view.frame.origin.y,
                  view.frame.width(), view.frame.height()});
    cairo_surface_t* target = cairo_get_target(p.cr);
    return area.minX() <= 0 && area.minY() <= 0 &&
           area.maxX() >= cairo_image_surface_get_width(target) &&
           area.maxY() >= cairo_image_surface_get_height(target);
}

// The first of the subviews to draw: the last one that covers the picture (none before it
// shows), or the first.
std::size_t firstShown(const Painter& p, const ViewSnapshot& view, CGPoint origin) {
    for (std::size_t i = view.subviews.size(); i-- > 0;) {
        if (coversPicture(p, view.subviews[i], origin)) return i;
    }
    return 0;
}

void drawContent(const Painter& outer, const ViewSnapshot& view, const CGRect& box, double alpha) {
    if (view.backgroundColor) {
        outer.setColor(*view.backgroundColor, alpha);
        CGRect area = outer.device(box);
        if (view.camera && !outer.mask && view.cornerRadius <= 0) {
            // Only the bars beside an opaque camera picture need the background.
            CGRect picture = cameraArea(outer, *view.camera, box);
            cairo_rectangle(outer.cr, area.origin.x, area.origin.y, area.width(), area.height());
            cairo_rectangle(outer.cr, picture.origin.x, picture.origin.y, picture.width(),
                            picture.height());
            cairo_set_fill_rule(outer.cr, CAIRO_FILL_RULE_EVEN_ODD);
            cairo_fill(outer.cr);
            cairo_set_fill_rule(outer.cr, CAIRO_FILL_RULE_WINDING);
        } else {
            outer.fillBox(area, view.cornerRadius * outer.scale);
        }
    }
    if (!view.camera && !view.image && view.shapes.empty() && !view.progress && !view.text) return;
    Painter p = outer;
    cairo_save(p.cr);
    p.applyMask();
    if (view.camera) drawCamera(p, *view.camera, box);
    if (view.image) drawImage(p, *view.image, box, alpha);
    for (const auto& shape : view.shapes) drawShape(p, shape, box.origin, alpha);
    if (view.progress) drawProgress(p, *view.progress, box, alpha);
    if (view.text) drawText(p, *view.text, box, alpha);
    cairo_restore(p.cr);
}

void drawBorder(const Painter& p, const ViewSnapshot& view, const CGRect& box, double alpha) {
    CGRect snapped = p.device(box);
    double width = std::max(1.0, p.snap(view.borderWidth));
    CGRect inset{snapped.origin.x + width / 2, snapped.origin.y + width / 2,
                 snapped.width() - width, snapped.height() - width};
    p.setColor(*view.borderColor, alpha);
    p.roundedRect(inset, view.cornerRadius * p.scale - width / 2);
    cairo_set_line_width(p.cr, width);
    cairo_stroke(p.cr);
}

// `opacity`: what the superviews leave of the view, when they pass it on instead of drawing as a
// group.
void drawView(const Painter& outer, const ViewSnapshot& view, CGPoint superOrigin,
              double opacity = 1) {
    CGRect box{superOrigin.x + view.frame.origin.x, superOrigin.y + view.frame.origin.y,
               view.frame.width(), view.frame.height()};
    Painter p = outer;
    cairo_t* cr = p.cr;
    cairo_save(cr);
    if (view.clipsToBounds) {
        p.roundedRect(p.device(box), view.cornerRadius * p.scale);
        cairo_clip(cr);
        p.direct = false;
    }
    if (view.mask) {
        p.applyMask();  // an outer one
        p.mask = &*view.mask;
        p.maskOrigin = box.origin;
        p.direct = false;
    }
    // A view's opacity applies to it and its subviews as one picture; a view that draws one
    // thing at most (its content or a single subview) passes it on to that thing.
    double shown = view.alpha * opacity;
    bool group = shown < 1 && drawnParts(view) > 1;
    double alpha = group ? 1 : shown;
    if (group) {
        p.applyMask();
        cairo_push_group(cr);
        p.direct = false;
    }
    // A view of zero size draws nothing of its own, its border included; its subviews still
    // show unless it clips them.
    const bool sized = !box.isEmpty();
    std::size_t first = firstShown(p, view, box.origin);
    if (sized && first == 0 &&
        (view.subviews.empty() || !coversPicture(p, view.subviews[0], box.origin))) {
        drawContent(p, view, box, alpha);
    }
    for (std::size_t i = first; i < view.subviews.size(); ++i) {
        drawView(p, view.subviews[i], box.origin, alpha);
    }
    if (sized && view.borderColor && view.borderWidth > 0) {
        p.applyMask();
        drawBorder(p, view, box, alpha);
    }
    if (group) {
        cairo_pop_group_to_source(cr);
        cairo_paint_with_alpha(cr, shown);
    }
    cairo_restore(cr);
}

}  // namespace

ScreenRenderer::ScreenRenderer(double scale)
    : scale_(std::isfinite(scale) && scale > 0 ? scale : 1),
      text_(std::make_shared<TextPainter>()),
      camera_(std::make_shared<CameraPicture>()) {}

ScreenRenderer::~ScreenRenderer() = default;

ScreenPicture ScreenRenderer::draw(const ScreenSnapshot& snapshot) const {
    ScreenPicture picture;
    picture.width = int(std::lround(snapshot.size().width * scale_));
    picture.height = int(std::lround(snapshot.size().height * scale_));
    if (picture.width <= 0 || picture.height <= 0) return {};
    // Cairo draws straight into the picture: ARGB32 is B, G, R, A in memory on little-endian
    // machines, and everything is drawn over an opaque black, so alpha stays 255.
    static_assert(std::endian::native == std::endian::little);
    int stride = picture.width * 4;
    if (cairo_format_stride_for_width(CAIRO_FORMAT_ARGB32, picture.width) != stride) return {};
    picture.bgra.resize(std::size_t(stride) * picture.height);
    cairo_surface_t* surface = cairo_image_surface_create_for_data(
        picture.bgra.data(), CAIRO_FORMAT_ARGB32, picture.width, picture.height, stride);
    cairo_t* cr = cairo_create(surface);
    Painter painter{cr, scale_, *text_, *camera_, picture.bgra.data(), stride, true, nullptr, {}};
    ViewSnapshot screen;  // the window on an opaque black
    screen.frame = {{}, snapshot.size()};
    screen.backgroundColor = CGColor{0, 0, 0, 1};
    screen.subviews.push_back(snapshot.root());
    drawView(painter, screen, {});
    cairo_destroy(cr);
    cairo_surface_finish(surface);
    cairo_surface_destroy(surface);
    return picture;
}

}  // namespace platform
