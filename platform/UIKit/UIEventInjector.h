#pragma once

#include <memory>
#include <optional>
#include <vector>

#include "platform/CoreGraphics/CGGeometry.h"

namespace platform {

class UIView;

// Touches as a user makes them, for tests and the host. Each lands where the user would touch:
// the point (in `view`'s coordinates, by default its centre) is hit-tested in the view's window,
// and the touch goes to the deepest visible, touchable view there and to the recognizers of that
// view and its superviews. It lands nowhere when the window is hidden or in a transition. A touch
// on a button goes to the button and its own recognizers only.
//
// Each call answers whether the touch landed on `view` or inside it: false when the view is not in
// a window, hidden (or inside a hidden view), transparent, ignoring touches, or covered by another
// view such as a presented controller's.
class UIEventInjector {
  public:
    enum class End { ended, cancelled };

    // `numberOfTaps` taps in a row at one point.
    static bool tap(const std::shared_ptr<UIView>& view, std::optional<CGPoint> location = {},
                    int numberOfTaps = 1);
    // A pinch through the given scales: began at the first, changed at each further one, then
    // ended (or cancelled); all at once.
    static bool pinch(const std::shared_ptr<UIView>& view, const std::vector<double>& scales,
                      End end = End::ended, std::optional<CGPoint> location = {});
    // A drag through the given translations from its start, like pinch().
    static bool pan(const std::shared_ptr<UIView>& view, const std::vector<CGPoint>& translations,
                    End end = End::ended, std::optional<CGPoint> start = {});
    // A press held for `duration` seconds of run-loop time: it begins once held for a
    // recognizer's minimum duration and ends (or is cancelled) when released.
    static bool longPress(const std::shared_ptr<UIView>& view, double duration,
                          End end = End::ended, std::optional<CGPoint> location = {});
};

}  // namespace platform
