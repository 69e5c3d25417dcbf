#pragma once

namespace platform {

// How an image view fits its image into its bounds: stretched, whole inside (aspect kept),
// covering the bounds (aspect kept, cropped), or at its own size in the middle.
enum class UIViewContentMode { scaleToFill, scaleAspectFit, scaleAspectFill, center };

}  // namespace platform
