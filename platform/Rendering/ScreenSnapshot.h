#pragma once

#include <memory>

#include "platform/CoreGraphics/CGGeometry.h"
#include "platform/Rendering/ViewSnapshot.h"

namespace platform {

class UIWindow;

// The window's view tree as it shows at one moment (presentation values), as an immutable value:
// taken on the main thread, drawn on any thread. Camera pixels are held by shared pointer, not
// copied.
class ScreenSnapshot {
  public:
    // On the main thread, at the runtime's current monotonic time. Includes whatever the window
    // shows: the presented controllers (capture screen, photo review, alerts) and their
    // transitions.
    static std::shared_ptr<const ScreenSnapshot> take(UIWindow& window);
    // The same at `time` (monotonic seconds): what the running animations show then.
    static std::shared_ptr<const ScreenSnapshot> take(UIWindow& window, double time);

    // The window's size in points (390 x 844).
    CGSize size() const { return root_.frame.size; }
    // The window itself, its views in front of its background.
    const ViewSnapshot& root() const { return root_; }
    // The monotonic time the snapshot shows.
    double time() const { return time_; }

    ScreenSnapshot(ViewSnapshot root, double time) : root_(std::move(root)), time_(time) {}

  private:
    ViewSnapshot root_;
    double time_;
};

}  // namespace platform
