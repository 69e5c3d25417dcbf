#pragma once

#include <memory>

#include "platform/CoreGraphics/CGGeometry.h"
#include "platform/Rendering/ViewSnapshot.h"

typedef struct _cairo cairo_t;

namespace platform {

// Lays out and draws text with pango in one typeface, DejaVu Sans (regular and bold), loaded from
// its files through a fontconfig configuration of its own, without hinting: the same text gives
// the same pixels on every machine, whatever fonts and settings the machine has. One painter per
// thread.
class TextPainter {
  public:
    // The font files (Debian's fonts-dejavu-core); stops the program when one is missing.
    static constexpr const char* kRegularFontFile =
        "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
    static constexpr const char* kBoldFontFile =
        "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf";

    TextPainter();
    ~TextPainter();
    TextPainter(const TextPainter&) = delete;
    TextPainter& operator=(const TextPainter&) = delete;

    // Draws `text` in `box` (points, in the user space of `cr`): wrapped at words to the box's
    // width, at most its line count (the last one cut with an ellipsis), aligned across and
    // centred down the box.
    void draw(cairo_t* cr, const ViewSnapshot::Text& text, const CGRect& box) const;
    // The size the text takes when wrapped to `width` points.
    CGSize measure(const ViewSnapshot::Text& text, CGFloat width) const;

  private:
    struct Fonts;
    std::unique_ptr<Fonts> fonts_;
};

}  // namespace platform
