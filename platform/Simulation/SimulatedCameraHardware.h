#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/AVFoundation/AVCaptureDevice.h"
#include "platform/AVFoundation/CameraHardware.h"
#include "platform/AVFoundation/CaptureDeviceHardware.h"

namespace platform {

class DispatchQueue;

// The simulated hardware's catalogue entries keep the name tests know them by.
using SimulatedCaptureDevice = CaptureDeviceHardware;

// The capture hardware of the simulated device, one per environment: the catalogue of cameras and
// microphones, the default video camera, what capture sessions refuse, the camera permission and
// the user's answer to the prompt, and the shared audio session's refusals. A fresh one is a
// phone with a back camera (1920 × 1080, torch, flash, zoom up to 16), a front camera
// (1280 × 720, no focus point, no torch or flash) and a microphone, all accepted, permission
// granted. Set it up before the code under test runs.
class SimulatedCameraHardware : public CameraHardware {
  public:
    SimulatedCameraHardware();
    ~SimulatedCameraHardware() override;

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
    std::vector<std::shared_ptr<AVCaptureDevice>> devices() override;

    // --- Permission ---
    AVAuthorizationStatus authorizationStatus(AVMediaType mediaType) const override;
    void setAuthorizationStatus(AVMediaType mediaType, AVAuthorizationStatus status) override;
    // The queue on which permission answers arrive.
    std::shared_ptr<DispatchQueue> permissionQueue() override;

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
