#pragma once

#include <memory>
#include <set>
#include <string>

#include "platform/AVFoundation/AVCaptureDevice.h"
#include "platform/AVFoundation/FrameSource.h"

namespace platform {

// One camera or microphone of the capture hardware: what it offers and which of its operations
// fail. The hardware's owner (a test, the host) changes these through its catalogue entry.
struct CaptureDeviceHardware {
    using Device = AVCaptureDevice;

    std::string uniqueID;
    std::string localizedName;
    AVMediaType mediaType = AVMediaType::video;
    Device::DeviceType deviceType = Device::DeviceType::builtInWideAngleCamera;
    Device::Position position = Device::Position::back;

    std::set<Device::FocusMode> focusModes{Device::FocusMode::locked, Device::FocusMode::autoFocus,
                                           Device::FocusMode::continuousAutoFocus};
    std::set<Device::ExposureMode> exposureModes{Device::ExposureMode::locked,
                                                 Device::ExposureMode::autoExpose,
                                                 Device::ExposureMode::continuousAutoExposure};
    std::set<Device::WhiteBalanceMode> whiteBalanceModes{
        Device::WhiteBalanceMode::locked, Device::WhiteBalanceMode::autoWhiteBalance,
        Device::WhiteBalanceMode::continuousAutoWhiteBalance};
    bool focusPointOfInterestSupported = true;
    bool exposurePointOfInterestSupported = true;
    bool smoothAutoFocusSupported = true;
    bool lowLightBoostSupported = false;
    bool videoStabilizationSupported = true;
    bool hasTorch = false;
    bool torchAvailable = true;  // false: overheated, switching on fails
    bool hasFlash = false;
    double videoMaxZoomFactor = 1;
    // A camera's pictures; also fixes its native size and frame rate.
    std::shared_ptr<FrameSource> frameSource;

    // Failures.
    bool lockFails = false;            // lockForConfiguration answers an error
    bool inputCreationFails = false;   // AVCaptureDeviceInput::make answers an error
    bool sessionRefusesInput = false;  // canAddInput answers false for its input
    bool torchFails = false;           // setTorchModeOn answers an error
};

}  // namespace platform
