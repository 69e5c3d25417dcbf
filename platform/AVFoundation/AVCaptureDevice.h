#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/AVFoundation/AVMediaType.h"
#include "platform/CoreGraphics/CGGeometry.h"
#include "platform/CoreMedia/CMVideoDimensions.h"
#include "platform/Foundation/NSError.h"

namespace platform {

struct CaptureDeviceHardware;
class FrameSource;

// Whether the application may use a kind of capture device; raw values as the platform's.
enum class AVAuthorizationStatus { notDetermined = 0, restricted = 1, denied = 2, authorized = 3 };

// A camera or microphone of the device. What a device offers and how it fails comes from its entry
// in the capture hardware (CaptureDeviceHardware, listed by CameraHardware); its settings live
// here, one object per device for the environment's life. Changing a setting needs the
// configuration lock (lockForConfiguration) and a value the device supports: anything else breaks
// the platform's contract and stops the program. Thread-safe.
class AVCaptureDevice {
  public:
    enum class DeviceType {
        builtInWideAngleCamera,
        builtInTelephotoCamera,
        builtInUltraWideCamera,
        builtInDualCamera,
        builtInTrueDepthCamera,
        builtInMicrophone,
    };
    enum class Position { unspecified = 0, back = 1, front = 2 };
    enum class FocusMode { locked = 0, autoFocus = 1, continuousAutoFocus = 2 };
    enum class ExposureMode { locked = 0, autoExpose = 1, continuousAutoExposure = 2, custom = 3 };
    enum class WhiteBalanceMode {
        locked = 0,
        autoWhiteBalance = 1,
        continuousAutoWhiteBalance = 2
    };
    // `automatic` is the platform's "auto" (2), a reserved word here.
    enum class TorchMode { off = 0, on = 1, automatic = 2 };
    enum class FlashMode { off = 0, on = 1, automatic = 2 };

    // The format the device captures in.
    struct Format {
        CMVideoDimensions dimensions;  // zero for a microphone
        double videoMaxZoomFactor = 1;
        double maxFrameRate = 0;
    };

    explicit AVCaptureDevice(std::shared_ptr<CaptureDeviceHardware> hardware);

    // --- Finding devices (the environment's capture hardware) ---
    // Every device, in the hardware's order.
    static std::vector<std::shared_ptr<AVCaptureDevice>> devices();
    // The first device of that type carrying that media at that position (unspecified: any).
    static std::shared_ptr<AVCaptureDevice> defaultDevice(DeviceType deviceType,
                                                          AVMediaType mediaType, Position position);
    // The system's default device for the media type: the hardware's default video camera, or the
    // first microphone.
    static std::shared_ptr<AVCaptureDevice> defaultDevice(AVMediaType mediaType);

    // --- Permission ---
    static AVAuthorizationStatus authorizationStatus(AVMediaType mediaType);
    // Asks the user when the status is not determined; the answer comes after the user's delay.
    // The completion runs on a queue of the platform's own with whether access is granted.
    static void requestAccess(AVMediaType mediaType, std::function<void(bool granted)> completion);

    // --- Identity ---
    const std::string& uniqueID() const;
    const std::string& localizedName() const;
    DeviceType deviceType() const;
    Position position() const;
    bool hasMediaType(AVMediaType mediaType) const;
    Format activeFormat() const;

    // --- Configuration lock ---
    // Fails with an error when the hardware refuses the lock. Locks nest; each needs an unlock.
    std::optional<NSError> lockForConfiguration();
    void unlockForConfiguration();

    // --- Focus ---
    bool isFocusModeSupported(FocusMode mode) const;
    FocusMode focusMode() const;
    void setFocusMode(FocusMode mode);
    bool isFocusPointOfInterestSupported() const;
    CGPoint focusPointOfInterest() const;
    void setFocusPointOfInterest(CGPoint point);
    bool isSmoothAutoFocusSupported() const;
    bool isSmoothAutoFocusEnabled() const;
    void setSmoothAutoFocusEnabled(bool enabled);

    // --- Exposure and white balance ---
    bool isExposureModeSupported(ExposureMode mode) const;
    ExposureMode exposureMode() const;
    void setExposureMode(ExposureMode mode);
    bool isExposurePointOfInterestSupported() const;
    CGPoint exposurePointOfInterest() const;
    void setExposurePointOfInterest(CGPoint point);
    bool isWhiteBalanceModeSupported(WhiteBalanceMode mode) const;
    WhiteBalanceMode whiteBalanceMode() const;
    void setWhiteBalanceMode(WhiteBalanceMode mode);

    // --- Low light ---
    bool isLowLightBoostSupported() const;
    bool automaticallyEnablesLowLightBoostWhenAvailable() const;
    void setAutomaticallyEnablesLowLightBoostWhenAvailable(bool enabled);

    // --- Torch ---
    bool hasTorch() const;
    bool isTorchAvailable() const;
    bool isTorchModeSupported(TorchMode mode) const;
    TorchMode torchMode() const;
    float torchLevel() const;
    void setTorchMode(TorchMode mode);
    // Switches the torch on at `level` (0 < level ≤ 1); fails with an error when the hardware
    // refuses (the torch stays as it was).
    std::optional<NSError> setTorchModeOn(float level);
    static constexpr float maxAvailableTorchLevel = 1.0f;

    // --- Flash (for still pictures) ---
    bool hasFlash() const;
    bool isFlashAvailable() const;
    bool isFlashModeSupported(FlashMode mode) const;
    FlashMode flashMode() const;
    void setFlashMode(FlashMode mode);
    // Whether the flash would fire for the next picture (on; automatic counts as a bright scene).
    bool isFlashActive() const;

    // --- Zoom ---
    double videoZoomFactor() const;
    // 1 ≤ factor ≤ activeFormat().videoMaxZoomFactor.
    void setVideoZoomFactor(double factor);

    // The hardware entry behind the device (its frame source, its failure switches).
    const CaptureDeviceHardware& hardware() const { return *hardware_; }
    std::shared_ptr<FrameSource> frameSource() const;

  private:
    template <class T>
    T read_(const T& field) const;
    // Runs `apply` under the configuration lock; a missing lock or an unsupported value is fatal.
    template <class Apply>
    void configure_(const char* what, bool supported, Apply apply);

    const std::shared_ptr<CaptureDeviceHardware> hardware_;
    mutable std::mutex mutex_;
    int lockCount_ = 0;
    FocusMode focusMode_;
    CGPoint focusPointOfInterest_{0.5, 0.5};
    bool smoothAutoFocusEnabled_ = false;
    ExposureMode exposureMode_;
    CGPoint exposurePointOfInterest_{0.5, 0.5};
    WhiteBalanceMode whiteBalanceMode_;
    bool lowLightBoostAutomatic_ = false;
    TorchMode torchMode_ = TorchMode::off;
    float torchLevel_ = 0;
    FlashMode flashMode_ = FlashMode::off;
    double videoZoomFactor_ = 1;
};

}  // namespace platform
