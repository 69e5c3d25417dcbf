#pragma once

namespace platform {

// How a presented controller covers its presenter. Only `fullScreen` takes the presenter's view
// off the screen (its disappearance callbacks run); the other styles leave it beneath. Every
// presented view fills the window here.
enum class UIModalPresentationStyle { fullScreen, pageSheet, formSheet, overFullScreen, automatic };

}  // namespace platform
