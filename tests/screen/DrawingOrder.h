#pragma once

#include <algorithm>
#include <functional>
#include <vector>

#include "platform/UIKit/UIView.h"

namespace lumora::testing {

// Whether `front` is drawn in front of `back` in `root`'s tree: the views are drawn each before
// its subviews, and the subviews back to front.
inline bool drawnInFront(const platform::UIView& root, const platform::UIView* front,
                         const platform::UIView* back) {
    std::vector<const platform::UIView*> order;
    std::function<void(const platform::UIView&)> walk = [&](const platform::UIView& view) {
        order.push_back(&view);
        for (const auto& subview : view.subviews()) walk(*subview);
    };
    walk(root);
    auto position = [&](const platform::UIView* view) {
        return std::find(order.begin(), order.end(), view) - order.begin();
    };
    return position(back) < position(front) && position(front) < std::ssize(order);
}

}  // namespace lumora::testing
