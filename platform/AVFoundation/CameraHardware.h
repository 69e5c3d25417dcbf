#pragma once

#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "platform/AVFoundation/AVCaptureDevice.h"
#include "platform/AVFoundation/AVCaptureSession.h"

namespace platform {

class DispatchQueue;

// The capture hardware as the device layer reaches it, one per environment: its devices, the
// camera permission, and what capture sessions and the shared audio session refuse. The
// environment makes it on first use with makeDefault(); its owner sets the switches below before
// the code under test runs.
class CameraHardware {
  public:
    virtual ~CameraHardware() = default;

    // The current environment's hardware.
    static CameraHardware& current();

    // The catalogue's devices as capture devices, in order (one object per device for the
    // environment's life).
    virtual std::vector<std::shared_ptr<AVCaptureDevice>> devices() = 0;

    // --- Permission ---
    virtual AVAuthorizationStatus authorizationStatus(AVMediaType mediaType) const = 0;
    virtual void setAuthorizationStatus(AVMediaType mediaType, AVAuthorizationStatus status) = 0;
    // The queue on which permission answers arrive.
    virtual std::shared_ptr<DispatchQueue> permissionQueue() = 0;
    // What the user answers to the prompt, and after how many seconds.
    bool userGrantsAccess = true;
    double accessAnswerDelay = 0.5;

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

    // --- Shared audio session ---
    bool audioSessionRefusesCategory = false;
    bool audioSessionRefusesMode = false;
    bool audioSessionRefusesActivation = false;

  private:
    // The platform's hardware, made where it is implemented (this platform's is simulated).
    static std::unique_ptr<CameraHardware> makeDefault();
};

}  // namespace platform
