#include "platform/Rendering/ScreenRenderer.h"

#include <cairo.h>

#include <cmath>
#include <cstring>

namespace platform {

namespace {

void setColor(cairo_t* cr, const CGColor& color, double alpha = 1) {
    cairo_set_source_rgba(cr, color.red, color.green, color.blue, color.alpha * alpha);
}

void drawView(cairo_t* cr, const ViewSnapshot& view) {
    cairo_save(cr);
    cairo_translate(cr, view.frame.origin.x, view.frame.origin.y);
    bool group = view.alpha < 1;
    if (group) cairo_push_group(cr);
    if (view.clipsToBounds) {
        cairo_rectangle(cr, 0, 0, view.frame.size.width, view.frame.size.height);
        cairo_clip(cr);
    }
    if (view.backgroundColor) {
        setColor(cr, *view.backgroundColor);
        cairo_rectangle(cr, 0, 0, view.frame.size.width, view.frame.size.height);
        cairo_fill(cr);
    }
    for (const auto& subview : view.subviews) drawView(cr, subview);
    if (group) {
        cairo_pop_group_to_source(cr);
        cairo_paint_with_alpha(cr, view.alpha);
    }
    cairo_restore(cr);
}

}  // namespace

ScreenRenderer::ScreenRenderer(double scale) : scale_(scale > 0 ? scale : 1) {}

ScreenPicture ScreenRenderer::draw(const ScreenSnapshot& snapshot) const {
    ScreenPicture picture;
    picture.width = int(std::lround(snapshot.size().width * scale_));
    picture.height = int(std::lround(snapshot.size().height * scale_));
    if (picture.width <= 0 || picture.height <= 0) return {};
    cairo_surface_t* surface =
        cairo_image_surface_create(CAIRO_FORMAT_RGB24, picture.width, picture.height);
    cairo_t* cr = cairo_create(surface);
    cairo_set_source_rgb(cr, 0, 0, 0);
    cairo_paint(cr);
    cairo_scale(cr, scale_, scale_);
    drawView(cr, snapshot.root());
    cairo_destroy(cr);
    cairo_surface_flush(surface);
    // RGB24 is one 32-bit word per pixel with an unused top byte: BGRX in memory on little-endian
    // machines. Rows may be padded; the picture's are not, and its alpha is opaque.
    int stride = cairo_image_surface_get_stride(surface);
    const unsigned char* data = cairo_image_surface_get_data(surface);
    picture.bgra.resize(std::size_t(picture.width) * picture.height * 4);
    for (int y = 0; y < picture.height; ++y) {
        const std::uint32_t* row = reinterpret_cast<const std::uint32_t*>(data + y * stride);
        std::uint8_t* out = picture.bgra.data() + std::size_t(y) * picture.width * 4;
        for (int x = 0; x < picture.width; ++x) {
            std::uint32_t pixel = row[x];
            out[x * 4 + 0] = std::uint8_t(pixel);
            out[x * 4 + 1] = std::uint8_t(pixel >> 8);
            out[x * 4 + 2] = std::uint8_t(pixel >> 16);
            out[x * 4 + 3] = 255;
        }
    }
    cairo_surface_destroy(surface);
    return picture;
}

}  // namespace platform
