/*
 * Builds an input for a device, or gives an NSError and null when there is no device or its
 * hardware entry refuses input creation.
 */
#include "platform/AVFoundation/AVCaptureDeviceInput.h"

#include "platform/AVFoundation/CaptureDeviceHardware.h"

namespace platform {

std::shared_ptr<AVCaptureDeviceInput> AVCaptureDeviceInput::make(
    std::shared_ptr<AVCaptureDevice> device, std::optional<NSError>& error) {
    // Cleared first, so an error left by an earlier call never survives a success.
    error.reset();
    if (!device) {
        error = NSError{"AVFoundationErrorDomain", -11814, "Cannot open a missing device"};
        return nullptr;
    }
    if (device->hardware().inputCreationFails) {
        error = NSError{"AVFoundationErrorDomain", -11852, "Cannot use " + device->localizedName()};
        return nullptr;
    }
    return std::make_shared<AVCaptureDeviceInput>(std::move(device));
}

}  // namespace platform
