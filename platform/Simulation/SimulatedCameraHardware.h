#pragma once

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "platform/AVFoundation/AVCaptureDevice.h"
#include "platform/AVFoundation/AVCaptureSession.h"
#include "platform/Simulation/FrameSource.h"

namespace platform {

class DispatchQueue;

// One camera or microphone of the simulated hardware: what it offers and which of its operations
// fail. Tests change these through the reference addDevice returns.
struct SimulatedCaptureDevice {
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

// The capture hardware of the simulated device, one per environment: the catalogue of cameras and
// microphones, the default video camera, what capture sessions refuse, the camera permission and
// the user's answer to the prompt, and the shared audio session's refusals. A fresh one is a
// phone with a back camera (1920 × 1080, torch, flash, zoom up to 16), a front camera
// (1280 × 720, no focus point, no torch or flash) and a microphone, all accepted, permission
// granted. Set it up before the code under test runs.
class SimulatedCameraHardware {
  public:
    SimulatedCameraHardware();
    ~SimulatedCameraHardware();

    // The current environment's hardware.
    static SimulatedCameraHardware& current();

    // --- Catalogue ---
    // Adds a device at the end of the list and returns its entry, which stays valid and can be
    // changed while the environment lives.
    SimulatedCaptureDevice& addDevice(SimulatedCaptureDevice device);
    void removeAllDevices();
    void removeDevice(std::string uniqueID);  // by value: callers may pass the entry's own id
    // The entry with that identifier, or null.
    SimulatedCaptureDevice* entry(const std::string& uniqueID);
    // The first camera at that position, or null.
    SimulatedCaptureDevice* camera(AVCaptureDevice::Position position);
    // The catalogue's devices as capture devices, in order (one object per entry).
    std::vector<std::shared_ptr<AVCaptureDevice>> devices();

    // The system's default video camera; empty: the first camera of the catalogue.
    std::string defaultVideoDeviceID;

    // --- Capture sessions ---
    std::set<AVCaptureSession::Preset> refusedPresets;
    bool refusesVideoDataOutput = false;
    bool refusesStillImageOutput = false;
    bool refusesMovieFileOutput = false;
    bool stillCaptureFails = false;  // a still capture answers an error instead of a picture
    // Seconds a movie file output takes to finish a file once its recording ended.
    double movieFileFinishDelay = 0;
    // Runs inside AVCaptureSession::startRunning once the session runs, just before it returns:
    // whatever lands between a start and its caller's next step (a stop, the application leaving).
    std::function<void(AVCaptureSession&)> duringSessionStart;

    // --- Permission ---
    AVAuthorizationStatus authorizationStatus(AVMediaType mediaType) const;
    void setAuthorizationStatus(AVMediaType mediaType, AVAuthorizationStatus status);
    // What the user answers to the prompt, and after how many seconds.
    bool userGrantsAccess = true;
    double accessAnswerDelay = 0.5;
    // The queue on which permission answers arrive.
    std::shared_ptr<DispatchQueue> permissionQueue();

    // --- Shared audio session ---
    bool audioSessionRefusesCategory = false;
    bool audioSessionRefusesMode = false;
    bool audioSessionRefusesActivation = false;

    // The standard devices of a fresh hardware.
    static SimulatedCaptureDevice standardBackCamera();
    static SimulatedCaptureDevice standardFrontCamera();
    static SimulatedCaptureDevice standardMicrophone();

  private:
    mutable std::recursive_mutex mutex_;
    std::vector<std::shared_ptr<SimulatedCaptureDevice>> entries_;
    std::map<const SimulatedCaptureDevice*, std::shared_ptr<AVCaptureDevice>> devices_;
    std::map<AVMediaType, AVAuthorizationStatus> authorization_;
    std::shared_ptr<DispatchQueue> permissionQueue_;
};

}  // namespace platform
