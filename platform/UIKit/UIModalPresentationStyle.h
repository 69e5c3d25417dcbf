#pragma once

namespace platform {

// How a presented controller covers its presenter. Only `fullScreen` takes the presenter's view
// off the screen (its disappearance callbacks run); the other styles leave it beneath. Every
// presented view fills the window here.
enum class UIModalPresentationStyle { fullScreen, pageSheet, formSheet, overFullScreen, automatic };

// How an animated presentation brings its screen in (and its dismissal takes it out): sliding up
// from the bottom edge, or fading in.
enum class UIModalTransitionStyle { coverVertical, crossDissolve };

}  // namespace platform
