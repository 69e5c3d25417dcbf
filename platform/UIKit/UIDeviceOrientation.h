#pragma once

#include <optional>

namespace platform {

// The device's physical orientation; raw values as the platform numbers them.
enum class UIDeviceOrientation {
    unknown = 0,
    portrait = 1,
    portraitUpsideDown = 2,
    landscapeLeft = 3,
    landscapeRight = 4,
    faceUp = 5,
    faceDown = 6,
};

// The user interface's orientation; raw values as the platform numbers them.
enum class UIInterfaceOrientation {
    unknown = 0,
    portrait = 1,
    portraitUpsideDown = 2,
    landscapeLeft = 4,
    landscapeRight = 3,
};

inline int rawValue(UIDeviceOrientation o) {
    return static_cast<int>(o);
}
inline int rawValue(UIInterfaceOrientation o) {
    return static_cast<int>(o);
}

inline std::optional<UIDeviceOrientation> deviceOrientationFromRawValue(int raw) {
    if (raw < 0 || raw > 6) return std::nullopt;
    return static_cast<UIDeviceOrientation>(raw);
}

inline std::optional<UIInterfaceOrientation> interfaceOrientationFromRawValue(int raw) {
    if (raw < 0 || raw > 4) return std::nullopt;
    return static_cast<UIInterfaceOrientation>(raw);
}

}  // namespace platform
