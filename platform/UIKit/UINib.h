#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/UIKit/UIButton.h"
#include "platform/UIKit/UIView.h"

namespace platform {

class Bundle;

// An interface layout: a JSON file <name>.json of a bundle holding one view object, the root.
// A view object has a "class" (a name of UIViewRegistry) and optionally "subviews" (view objects,
// back to front), "outlet" (a name unique in the layout), "action" (on buttons only) and the
// attributes its class decodes — for every view "frame" [x, y, w, h], "backgroundColor"
// [r, g, b(, a)], "alpha", "hidden", "userInteractionEnabled", "clipsToBounds", "cornerRadius",
// "borderWidth", "borderColor"; "text", "fontSize", "fontWeight", "textColor", "textAlignment",
// "numberOfLines" (UILabel); "image" (UIImageView; a PNG of the bundle, without its extension),
// "contentMode"; "progress", "progressTintColor", "trackTintColor" (UIProgressView); "title",
// "enabled", "titleColor", "fontSize", "fontWeight", "image" (UIButton).
class UINib {
  public:
    // Views nest at most this deep below the root.
    static constexpr int kMaxDepth = 32;

    // Loads a layout. A missing or malformed one prints one line naming the file and the fault
    // and gives an empty root view without outlets or actions; loading never fails otherwise.
    static UINib load(const std::shared_ptr<Bundle>& bundle, const std::string& name);

    // Parses layout text; images come from `bundle` (none without one). Gives nothing, with the
    // fault in `fault`, when the text is malformed.
    static std::optional<UINib> parse(std::string_view text, const Bundle* bundle,
                                      std::string& fault);

    std::shared_ptr<UIView> root;
    std::map<std::string, std::shared_ptr<UIView>> outlets;
    // Each button and the action it names.
    std::vector<std::pair<std::shared_ptr<UIButton>, std::string>> actions;
};

}  // namespace platform
