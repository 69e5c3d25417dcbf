#pragma once

#include <string_view>

#include "platform/CoreGraphics/CGGeometry.h"
#include "platform/UIKit/UIFont.h"

namespace platform {

// Measures text without a font library, for the views that size themselves to their text: the
// advance widths of DejaVu Sans (the typeface the renderer draws with) for printable ASCII, a
// wide advance for other characters, greedy wrapping at spaces. The renderer's own layout may
// differ by kerning only; the estimate errs on the wide side.
class TextMetrics {
  public:
    // The height of one line, in ems.
    static constexpr double kLineHeight = 1.1641;

    // The size `text` takes wrapped to `maxWidth` points (0: not wrapped), at most
    // `numberOfLines` lines (0: any).
    static CGSize size(std::string_view text, const UIFont& font, CGFloat maxWidth,
                       int numberOfLines = 0);
    // The width of one unwrapped line.
    static CGFloat width(std::string_view text, const UIFont& font);
};

}  // namespace platform
