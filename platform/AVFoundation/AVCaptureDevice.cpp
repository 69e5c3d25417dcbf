/*
 * Implements a capture device as settings layered over its hardware entry. Identity, supported
 * values and failure switches are read from CaptureDeviceHardware, while the current settings are
 * fields guarded by one mutex. Finding devices, choosing defaults and asking permission go through
 * the environment's CameraHardware. Every setter goes through configure_, which demands an earlier
 * successful lockForConfiguration and a supported value and stops the program otherwise, and
 * getters read through read_. Here only lockForConfiguration and setTorchModeOn report a hardware
 * refusal as an NSError.
 */
#include "platform/AVFoundation/AVCaptureDevice.h"

#include <string>

#include "platform/AVFoundation/CameraHardware.h"
#include "platform/AVFoundation/CaptureDeviceHardware.h"
#include "platform/Dispatch/DispatchQueue.h"
#include "platform/Foundation/Print.h"

namespace platform {

namespace {

constexpr const char* kErrorDomain = "AVFoundationErrorDomain";

// A device setting changed against the platform's rules.
[[noreturn]] void refuse(const std::string& what) {
    // Never returns; used for broken contracts, not for recoverable errors.
    fatalError("AVCaptureDevice: " + what);
}

template <class Mode>
Mode initialMode(const std::set<Mode>& supported, Mode preferred) {
    // An empty mode set keeps the preferred mode. Otherwise an unsupported preference is replaced
    // by the first supported mode in enum order: focus modes {locked, autoFocus} with
    // continuousAutoFocus preferred give locked (value 0).
    if (supported.empty() || supported.count(preferred)) return preferred;
    return *supported.begin();
}

bool isUnitPoint(CGPoint point) {
    // The unit square includes its edges: (0, 1) passes, (1.2, 0.5) fails.
    return point.x >= 0 && point.x <= 1 && point.y >= 0 && point.y <= 1;
}

}  // namespace

// hardware_ is declared before the mode fields, so it is already set when initialMode reads its
// mode sets.
AVCaptureDevice::AVCaptureDevice(std::shared_ptr<CaptureDeviceHardware> hardware)
    : hardware_(std::move(hardware)),
      focusMode_(initialMode(hardware_->focusModes, FocusMode::continuousAutoFocus)),
      exposureMode_(initialMode(hardware_->exposureModes, ExposureMode::continuousAutoExposure)),
      whiteBalanceMode_(initialMode(hardware_->whiteBalanceModes,
                                    WhiteBalanceMode::continuousAutoWhiteBalance)) {}

// --- Finding devices ---

std::vector<std::shared_ptr<AVCaptureDevice>> AVCaptureDevice::devices() {
    return CameraHardware::current().devices();
}

std::shared_ptr<AVCaptureDevice> AVCaptureDevice::defaultDevice(DeviceType deviceType,
                                                                AVMediaType mediaType,
                                                                Position position) {
    // The first match in hardware order wins; Position::unspecified matches any position.
    for (auto& device : devices()) {
        if (device->deviceType() == deviceType && device->hasMediaType(mediaType) &&
            (position == Position::unspecified || device->position() == position)) {
            return device;
        }
    }
    return nullptr;
}

std::shared_ptr<AVCaptureDevice> AVCaptureDevice::defaultDevice(AVMediaType mediaType) {
    auto& hardware = CameraHardware::current();
    // Only video has a configured default. For other media, or an empty default ID, the first
    // device carrying the media is returned. A video default ID that matches no device yields
    // null.
    std::string wanted = mediaType == AVMediaType::video ? hardware.defaultVideoDeviceID : "";
    for (auto& device : devices()) {
        if (!device->hasMediaType(mediaType)) continue;
        if (wanted.empty() || device->uniqueID() == wanted) return device;
    }
    return nullptr;
}

// --- Permission ---

AVAuthorizationStatus AVCaptureDevice::authorizationStatus(AVMediaType mediaType) {
    return CameraHardware::current().authorizationStatus(mediaType);
}

void AVCaptureDevice::requestAccess(AVMediaType mediaType,
                                    std::function<void(bool granted)> completion) {
    auto& hardware = CameraHardware::current();
    bool asking = hardware.authorizationStatus(mediaType) == AVAuthorizationStatus::notDetermined;
    // A status already decided is answered at once; the prompt takes the user's time.
    double delay = asking ? hardware.accessAnswerDelay : 0;
    hardware.permissionQueue()->asyncAfter(delay, [mediaType, completion = std::move(completion)] {
        auto& hardware = CameraHardware::current();
        // Checked again when the block runs, because a request queued earlier may have decided the
        // status meanwhile. That decision is then reported unchanged and is not replaced by
        // userGrantsAccess.
        if (hardware.authorizationStatus(mediaType) == AVAuthorizationStatus::notDetermined) {
            hardware.setAuthorizationStatus(mediaType, hardware.userGrantsAccess
                                                           ? AVAuthorizationStatus::authorized
                                                           : AVAuthorizationStatus::denied);
        }
        // An empty completion is allowed; the status is still decided.
        if (completion) {
            completion(hardware.authorizationStatus(mediaType) ==
                       AVAuthorizationStatus::authorized);
        }
    });
}

// --- Identity ---

const std::string& AVCaptureDevice::uniqueID() const {
    return hardware_->uniqueID;
}
const std::string& AVCaptureDevice::localizedName() const {
    return hardware_->localizedName;
}
AVCaptureDevice::DeviceType AVCaptureDevice::deviceType() const {
    return hardware_->deviceType;
}
AVCaptureDevice::Position AVCaptureDevice::position() const {
    return hardware_->position;
}
bool AVCaptureDevice::hasMediaType(AVMediaType mediaType) const {
    // A hardware entry carries a single media type, so this is an equality test.
    return hardware_->mediaType == mediaType;
}

AVCaptureDevice::Format AVCaptureDevice::activeFormat() const {
    Format format;
    format.videoMaxZoomFactor = hardware_->videoMaxZoomFactor;
    // Without a frame source, as for a microphone, dimensions keep their default and maxFrameRate
    // stays 0; the zoom limit is filled in either way.
    if (auto source = hardware_->frameSource) {
        format.dimensions = source->nativeDimensions();
        format.maxFrameRate = source->frameRate();
    }
    return format;
}

std::shared_ptr<FrameSource> AVCaptureDevice::frameSource() const {
    return hardware_->frameSource;
}

// --- Configuration lock ---

std::optional<NSError> AVCaptureDevice::lockForConfiguration() {
    std::lock_guard lock(mutex_);
    // A refused lock leaves lockCount_ unchanged, so setters stay fatal and no unlock is owed.
    if (hardware_->lockFails) {
        return NSError{kErrorDomain, -11817,
                       "Cannot lock " + hardware_->localizedName + " for configuration"};
    }
    // Counts nested locks: two locks need two unlocks before setters become fatal again.
    ++lockCount_;
    return std::nullopt;
}

void AVCaptureDevice::unlockForConfiguration() {
    std::lock_guard lock(mutex_);
    // Extra unlocks are ignored, so the count never drops below zero.
    if (lockCount_ > 0) --lockCount_;
}

// --- Settings ---

template <class T>
T AVCaptureDevice::read_(const T& field) const {
    // Returns a copy taken under the mutex, so a reader never sees a half-written CGPoint.
    std::lock_guard lock(mutex_);
    return field;
}

template <class Apply>
void AVCaptureDevice::configure_(const char* what, bool supported, Apply apply) {
    // The mutex is held while apply runs, so apply must not call read_ or anything else that takes
    // mutex_, because std::mutex is not recursive. Callers work out `supported` before this call,
    // outside the lock.
    std::lock_guard lock(mutex_);
    // The lock is checked before support, so an unlocked device reports the missing lock even for
    // an unsupported value.
    if (lockCount_ == 0) refuse(std::string(what) + " set without lockForConfiguration");
    if (!supported) refuse(std::string(what) + ": value not supported");
    apply();
}

// --- Focus ---

bool AVCaptureDevice::isFocusModeSupported(FocusMode mode) const {
    return hardware_->focusModes.count(mode) > 0;
}
AVCaptureDevice::FocusMode AVCaptureDevice::focusMode() const {
    return read_(focusMode_);
}
void AVCaptureDevice::setFocusMode(FocusMode mode) {
    configure_("focusMode", isFocusModeSupported(mode), [&] { focusMode_ = mode; });
}

bool AVCaptureDevice::isFocusPointOfInterestSupported() const {
    return hardware_->focusPointOfInterestSupported;
}
CGPoint AVCaptureDevice::focusPointOfInterest() const {
    return read_(focusPointOfInterest_);
}
void AVCaptureDevice::setFocusPointOfInterest(CGPoint point) {
    // Needs both hardware support and a point inside the unit square; failing either is fatal.
    configure_("focusPointOfInterest", isFocusPointOfInterestSupported() && isUnitPoint(point),
               [&] { focusPointOfInterest_ = point; });
}

bool AVCaptureDevice::isSmoothAutoFocusSupported() const {
    return hardware_->smoothAutoFocusSupported;
}
bool AVCaptureDevice::isSmoothAutoFocusEnabled() const {
    return read_(smoothAutoFocusEnabled_);
}
void AVCaptureDevice::setSmoothAutoFocusEnabled(bool enabled) {
    // Fatal on hardware without smooth autofocus, even when the call only disables it.
    configure_("smoothAutoFocusEnabled", isSmoothAutoFocusSupported(),
               [&] { smoothAutoFocusEnabled_ = enabled; });
}

// --- Exposure and white balance ---

bool AVCaptureDevice::isExposureModeSupported(ExposureMode mode) const {
    return hardware_->exposureModes.count(mode) > 0;
}
AVCaptureDevice::ExposureMode AVCaptureDevice::exposureMode() const {
    return read_(exposureMode_);
}
void AVCaptureDevice::setExposureMode(ExposureMode mode) {
    configure_("exposureMode", isExposureModeSupported(mode), [&] { exposureMode_ = mode; });
}

bool AVCaptureDevice::isExposurePointOfInterestSupported() const {
    return hardware_->exposurePointOfInterestSupported;
}
CGPoint AVCaptureDevice::exposurePointOfInterest() const {
    return read_(exposurePointOfInterest_);
}
void AVCaptureDevice::setExposurePointOfInterest(CGPoint point) {
    configure_("exposurePointOfInterest",
               isExposurePointOfInterestSupported() && isUnitPoint(point),
               [&] { exposurePointOfInterest_ = point; });
}

bool AVCaptureDevice::isWhiteBalanceModeSupported(WhiteBalanceMode mode) const {
    return hardware_->whiteBalanceModes.count(mode) > 0;
}
AVCaptureDevice::WhiteBalanceMode AVCaptureDevice::whiteBalanceMode() const {
    return read_(whiteBalanceMode_);
}
void AVCaptureDevice::setWhiteBalanceMode(WhiteBalanceMode mode) {
    configure_("whiteBalanceMode", isWhiteBalanceModeSupported(mode),
               [&] { whiteBalanceMode_ = mode; });
}

// --- Low light ---

bool AVCaptureDevice::isLowLightBoostSupported() const {
    return hardware_->lowLightBoostSupported;
}
bool AVCaptureDevice::automaticallyEnablesLowLightBoostWhenAvailable() const {
    return read_(lowLightBoostAutomatic_);
}
void AVCaptureDevice::setAutomaticallyEnablesLowLightBoostWhenAvailable(bool enabled) {
    // As with smooth autofocus, setting false is still fatal where low light boost is unsupported.
    configure_("automaticallyEnablesLowLightBoostWhenAvailable", isLowLightBoostSupported(),
               [&] { lowLightBoostAutomatic_ = enabled; });
}

// --- Torch ---

bool AVCaptureDevice::hasTorch() const {
    return hardware_->hasTorch;
}
bool AVCaptureDevice::isTorchAvailable() const {
    // A torch can exist and still be unavailable at the moment; availability needs both.
    return hardware_->hasTorch && hardware_->torchAvailable;
}
bool AVCaptureDevice::isTorchModeSupported(TorchMode) const {
    return hardware_->hasTorch;
}
AVCaptureDevice::TorchMode AVCaptureDevice::torchMode() const {
    return read_(torchMode_);
}
float AVCaptureDevice::torchLevel() const {
    return read_(torchLevel_);
}

void AVCaptureDevice::setTorchMode(TorchMode mode) {
    configure_("torchMode", isTorchModeSupported(mode), [&] {
        torchMode_ = mode;
        // The level follows the mode: off gives 0, and on or automatic give maxAvailableTorchLevel
        // (1.0).
        torchLevel_ = mode == TorchMode::off ? 0 : maxAvailableTorchLevel;
    });
}

std::optional<NSError> AVCaptureDevice::setTorchModeOn(float level) {
    std::optional<NSError> error;
    // Bad arguments are fatal, but a hardware refusal is not. Level 0.5 on a working torch turns
    // it on at 0.5, and level 0 or 1.5 stops the program. A torch that fails or is unavailable
    // keeps its mode and level and returns error -11800.
    configure_("torch level", hasTorch() && level > 0 && level <= maxAvailableTorchLevel, [&] {
        if (hardware_->torchFails || !hardware_->torchAvailable) {
            error = NSError{kErrorDomain, -11800,
                            "The torch of " + hardware_->localizedName + " cannot be switched on"};
            // Leaves only the lambda; configure_ then releases the mutex and the error is returned
            // to the caller.
            return;
        }
        torchMode_ = TorchMode::on;
        torchLevel_ = level;
    });
    return error;
}

// --- Flash ---

bool AVCaptureDevice::hasFlash() const {
    return hardware_->hasFlash;
}
bool AVCaptureDevice::isFlashAvailable() const {
    return hardware_->hasFlash;
}
bool AVCaptureDevice::isFlashModeSupported(FlashMode mode) const {
    // Off is supported on every device, including ones with no flash; the other modes need a
    // flash.
    return mode == FlashMode::off || hardware_->hasFlash;
}
AVCaptureDevice::FlashMode AVCaptureDevice::flashMode() const {
    return read_(flashMode_);
}
void AVCaptureDevice::setFlashMode(FlashMode mode) {
    configure_("flashMode", isFlashModeSupported(mode), [&] { flashMode_ = mode; });
}
bool AVCaptureDevice::isFlashActive() const {
    return hardware_->hasFlash && read_(flashMode_) == FlashMode::on;
}

// --- Zoom ---

double AVCaptureDevice::videoZoomFactor() const {
    return read_(videoZoomFactor_);
}
void AVCaptureDevice::setVideoZoomFactor(double factor) {
    // The range is inclusive at both ends: with a hardware maximum of 4, factors 1 and 4 pass,
    // while 0.5 and 4.1 are fatal.
    configure_("videoZoomFactor", factor >= 1 && factor <= hardware_->videoMaxZoomFactor,
               [&] { videoZoomFactor_ = factor; });
}

}  // namespace platform
