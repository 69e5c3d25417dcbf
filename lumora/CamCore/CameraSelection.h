#pragma once

#include <optional>
#include <string_view>

namespace lumora {

// Which camera the camera controller uses; the raw value of each case is its name.
enum class CameraSelection { rear, front };

inline std::string_view rawValue(CameraSelection camera) {
    return camera == CameraSelection::rear ? "rear" : "front";
}

// The camera on the other side of the device.
inline CameraSelection otherCamera(CameraSelection camera) {
    return camera == CameraSelection::front ? CameraSelection::rear : CameraSelection::front;
}

inline std::optional<CameraSelection> cameraSelectionFromRawValue(std::string_view raw) {
    if (raw == "rear") return CameraSelection::rear;
    if (raw == "front") return CameraSelection::front;
    return std::nullopt;
}

}  // namespace lumora
