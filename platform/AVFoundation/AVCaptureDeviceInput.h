#pragma once

#include <memory>
#include <optional>

#include "platform/AVFoundation/AVCaptureDevice.h"
#include "platform/AVFoundation/AVCaptureInput.h"
#include "platform/Foundation/NSError.h"

namespace platform {

// The input that feeds a capture device's media into a session.
class AVCaptureDeviceInput : public AVCaptureInput {
  public:
    // An input for `device`; null with `error` set when the device cannot be opened (the
    // hardware's inputCreationFails, or no device at all).
    static std::shared_ptr<AVCaptureDeviceInput> make(std::shared_ptr<AVCaptureDevice> device,
                                                      std::optional<NSError>& error);

    explicit AVCaptureDeviceInput(std::shared_ptr<AVCaptureDevice> device)
        : device(std::move(device)) {}

    const std::shared_ptr<AVCaptureDevice> device;
};

}  // namespace platform
