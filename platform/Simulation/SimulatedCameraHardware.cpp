/*
 * Holds the simulated device catalogue and the permission state behind one recursive mutex.
 * Entries live in shared pointers, so references handed out by addDevice, entry and camera stay
 * put while the list grows. devices wraps each entry in one capture device object, made the first
 * time it is listed and reused after. Permission answers come from a per-media-type map and are
 * delivered on one queue made on first request.
 */
#include "platform/Simulation/SimulatedCameraHardware.h"

#include <algorithm>

#include "platform/Dispatch/DispatchQueue.h"
#include "platform/Simulation/SyntheticFrameSource.h"

namespace platform {

SimulatedCameraHardware::SimulatedCameraHardware() {
    addDevice(standardBackCamera());
    addDevice(standardFrontCamera());
    addDevice(standardMicrophone());
    // Only video and audio are seeded; authorizationStatus uses at(), so asking for any other type
    // before setting it throws std::out_of_range.
    authorization_[AVMediaType::video] = AVAuthorizationStatus::authorized;
    authorization_[AVMediaType::audio] = AVAuthorizationStatus::authorized;
}

SimulatedCameraHardware::~SimulatedCameraHardware() = default;

// The platform's only capture hardware is the simulated one.
std::unique_ptr<CameraHardware> CameraHardware::makeDefault() {
    return std::make_unique<SimulatedCameraHardware>();
}

SimulatedCameraHardware& SimulatedCameraHardware::current() {
    return static_cast<SimulatedCameraHardware&>(CameraHardware::current());
}

SimulatedCaptureDevice SimulatedCameraHardware::standardBackCamera() {
    SimulatedCaptureDevice camera;
    camera.uniqueID = "com.lumora.camera.back";
    camera.localizedName = "Back Camera";
    camera.position = AVCaptureDevice::Position::back;
    camera.lowLightBoostSupported = true;
    camera.hasTorch = true;
    camera.hasFlash = true;
    camera.videoMaxZoomFactor = 16;
    // Back camera pictures are 1920 × 1080 at 30 frames per second, with a still square since
    // squareSpeed is left at 0.
    camera.frameSource = std::make_shared<SyntheticFrameSource>(CMVideoDimensions{1920, 1080}, 30);
    return camera;
}

SimulatedCaptureDevice SimulatedCameraHardware::standardFrontCamera() {
    SimulatedCaptureDevice camera;
    camera.uniqueID = "com.lumora.camera.front";
    camera.localizedName = "Front Camera";
    camera.position = AVCaptureDevice::Position::front;
    // The front camera offers only locked and continuous autofocus; fields not set here keep their
    // CaptureDeviceHardware defaults.
    camera.focusModes = {AVCaptureDevice::FocusMode::locked,
                         AVCaptureDevice::FocusMode::continuousAutoFocus};
    camera.focusPointOfInterestSupported = false;
    camera.smoothAutoFocusSupported = false;
    camera.videoMaxZoomFactor = 4;
    camera.frameSource = std::make_shared<SyntheticFrameSource>(CMVideoDimensions{1280, 720}, 30);
    return camera;
}

SimulatedCaptureDevice SimulatedCameraHardware::standardMicrophone() {
    SimulatedCaptureDevice microphone;
    microphone.uniqueID = "com.lumora.microphone";
    microphone.localizedName = "iPhone Microphone";
    // Marked as audio, so camera(), which looks only at video entries, never returns it; the
    // capture modes are emptied and their supports turned off.
    microphone.mediaType = AVMediaType::audio;
    microphone.deviceType = AVCaptureDevice::DeviceType::builtInMicrophone;
    microphone.position = AVCaptureDevice::Position::unspecified;
    microphone.focusModes = {};
    microphone.exposureModes = {};
    microphone.whiteBalanceModes = {};
    microphone.focusPointOfInterestSupported = false;
    microphone.exposurePointOfInterestSupported = false;
    microphone.smoothAutoFocusSupported = false;
    microphone.videoStabilizationSupported = false;
    return microphone;
}

SimulatedCaptureDevice& SimulatedCameraHardware::addDevice(SimulatedCaptureDevice device) {
    std::lock_guard lock(mutex_);
    // Each entry sits in its own heap object, so the reference returned below survives later
    // push_backs that reallocate the vector.
    entries_.push_back(std::make_shared<SimulatedCaptureDevice>(std::move(device)));
    return *entries_.back();
}

void SimulatedCameraHardware::removeAllDevices() {
    std::lock_guard lock(mutex_);
    entries_.clear();
}

void SimulatedCameraHardware::removeDevice(std::string uniqueID) {
    std::lock_guard lock(mutex_);
    // Removes every entry with that id, not just the first.
    std::erase_if(entries_, [&](auto& entry) { return entry->uniqueID == uniqueID; });
}

SimulatedCaptureDevice* SimulatedCameraHardware::entry(const std::string& uniqueID) {
    std::lock_guard lock(mutex_);
    for (auto& entry : entries_) {
        if (entry->uniqueID == uniqueID) return entry.get();
    }
    return nullptr;
}

SimulatedCaptureDevice* SimulatedCameraHardware::camera(AVCaptureDevice::Position position) {
    std::lock_guard lock(mutex_);
    for (auto& entry : entries_) {
        // Audio entries are skipped even if their position matches; order of addition decides
        // between two cameras at one position.
        if (entry->mediaType == AVMediaType::video && entry->position == position) {
            return entry.get();
        }
    }
    return nullptr;
}

std::vector<std::shared_ptr<AVCaptureDevice>> SimulatedCameraHardware::devices() {
    std::lock_guard lock(mutex_);
    std::vector<std::shared_ptr<AVCaptureDevice>> result;
    for (auto& entry : entries_) {
        // One device object per entry, made on first use.
        auto& device = devices_[entry.get()];
        // The map is keyed by the entry's address, so repeated calls return the same object for
        // each entry.
        if (!device) device = std::make_shared<AVCaptureDevice>(entry);
        result.push_back(device);
    }
    return result;
}

AVAuthorizationStatus SimulatedCameraHardware::authorizationStatus(AVMediaType mediaType) const {
    std::lock_guard lock(mutex_);
    return authorization_.at(mediaType);
}

void SimulatedCameraHardware::setAuthorizationStatus(AVMediaType mediaType,
                                                     AVAuthorizationStatus status) {
    std::lock_guard lock(mutex_);
    authorization_[mediaType] = status;
}

std::shared_ptr<DispatchQueue> SimulatedCameraHardware::permissionQueue() {
    std::lock_guard lock(mutex_);
    if (!permissionQueue_)
        permissionQueue_ = DispatchQueue::make("com.lumora.avfoundation.permission");
    return permissionQueue_;
}

}  // namespace platform
