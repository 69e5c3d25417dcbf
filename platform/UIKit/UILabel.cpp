/*
 * Builds a label from a layout: the view's own attributes first through the UIView initialiser,
 * then text, font, colour, alignment and line count. Each one keeps its default when the layout
 * leaves it out or gives a value the coder rejects.
 */
#include "platform/UIKit/UILabel.h"

#include "platform/UIKit/NSCoder.h"

namespace platform {

UILabel::UILabel(NSCoder& coder) : UIView(coder), text(coder.decodeString("text")) {
    font = decodeFont(coder, font);
    if (auto color = coder.decodeColor("textColor")) textColor = *color;
    if (auto alignment = coder.decodeChoice<NSTextAlignment>(
            "textAlignment", {{"left", NSTextAlignment::left},
                              {"center", NSTextAlignment::center},
                              {"right", NSTextAlignment::right},
                              {"natural", NSTextAlignment::natural}})) {
        textAlignment = *alignment;
    }
    // A fractional count is truncated, so 2.7 gives 2 lines.
    if (auto lines = coder.decodeDouble("numberOfLines", 0, 1000)) numberOfLines = int(*lines);
}

UIFont decodeFont(NSCoder& coder, UIFont font) {
    if (auto size = coder.decodeDouble("fontSize", 1, 500)) font.pointSize = *size;
    if (auto weight = coder.decodeChoice<UIFont::Weight>(
            "fontWeight", {{"regular", UIFont::Weight::regular}, {"bold", UIFont::Weight::bold}})) {
        font.weight = *weight;
    }
    return font;
}

}  // namespace platform
