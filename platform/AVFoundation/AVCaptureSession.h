#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/AVFoundation/AVCaptureInput.h"
#include "platform/AVFoundation/AVCaptureOutput.h"
#include "platform/CoreMedia/CMVideoDimensions.h"
#include "platform/CoreMedia/CVPixelBuffer.h"
#include "platform/Foundation/Runtime.h"

namespace platform {

class AVCaptureDevice;

// Posted synchronously on the thread that starts or stops a session, with the session as sender.
inline constexpr const char* AVCaptureSessionDidStartRunningNotification =
    "AVCaptureSessionDidStartRunningNotification";
inline constexpr const char* AVCaptureSessionDidStopRunningNotification =
    "AVCaptureSessionDidStopRunningNotification";

// Joins capture inputs to outputs. While running with a camera input, the session takes frame k
// from the camera's frame source at the source's time for it (mostly its start + k / frame rate),
// until the source has no more, at the size its preset gives, and hands it to every video-data
// output's delegate on that output's queue and to every recording movie-file output; stopping the
// session ends their recordings. Make sessions with std::make_shared. Thread-safe.
class AVCaptureSession : public std::enable_shared_from_this<AVCaptureSession> {
  public:
    enum class Preset {
        high,
        medium,
        low,
        photo,
        inputPriority,
        cif352x288,
        vga640x480,
        hd1280x720,
        hd1920x1080,
        hd4K3840x2160,
        iFrame960x540,
        iFrame1280x720,
    };
    // Raw values as the platform's ("AVCaptureSessionPresetHigh" ...).
    static std::string rawValue(Preset preset);
    static std::optional<Preset> presetFromRawValue(const std::string& raw);
    // The frame size a preset fixes; none for those that take the camera's own size (high, photo,
    // input priority).
    static std::optional<CMVideoDimensions> presetDimensions(Preset preset);

    AVCaptureSession();
    ~AVCaptureSession();
    AVCaptureSession(const AVCaptureSession&) = delete;
    AVCaptureSession& operator=(const AVCaptureSession&) = delete;

    // Changes made between these take effect together at the outermost commit. A commit without a
    // matching begin is tolerated and applies whatever is pending.
    void beginConfiguration();
    void commitConfiguration();

    // A preset is refused when the hardware refuses it or, with a camera input, when it asks for
    // more pixels than the camera has.
    bool canSetSessionPreset(Preset preset) const;
    Preset sessionPreset() const;
    // Setting a preset canSetSessionPreset refuses breaks the platform's contract (fatal).
    void setSessionPreset(Preset preset);

    std::vector<std::shared_ptr<AVCaptureInput>> inputs() const;
    // Refused: an input already in a session, a second input of the same media, an input the
    // hardware refuses, or a camera that cannot give the current preset.
    bool canAddInput(const std::shared_ptr<AVCaptureInput>& input) const;
    void addInput(const std::shared_ptr<AVCaptureInput>& input);  // refused: fatal
    void removeInput(const std::shared_ptr<AVCaptureInput>& input);

    std::vector<std::shared_ptr<AVCaptureOutput>> outputs() const;
    // Refused: an output already in a session, or a kind of output the hardware refuses.
    bool canAddOutput(const std::shared_ptr<AVCaptureOutput>& output) const;
    void addOutput(const std::shared_ptr<AVCaptureOutput>& output);  // refused: fatal
    void removeOutput(const std::shared_ptr<AVCaptureOutput>& output);

    // Both return once the state has changed; each posts its notification only when it changed it.
    // While the application is in the background a session that ran is stopped (its stop posted
    // on the application's thread), and it starts again when the application returns.
    void startRunning();
    void stopRunning();
    bool isRunning() const { return running_; }

    std::atomic<bool> automaticallyConfiguresApplicationAudioSession{true};

    // The camera of the session's camera input, or null.
    std::shared_ptr<AVCaptureDevice> videoDevice() const;
    // The size of the frames the session delivers with its camera and preset, when it has a camera.
    std::optional<CMVideoDimensions> videoDimensions() const;
    // The latest frame the session took from its camera, for preview layers to show; null before
    // the first. It stays after the session stops, as a preview's last picture does.
    std::shared_ptr<const CVPixelBuffer> latestPreviewFrame() const;

  private:
    std::shared_ptr<AVCaptureDevice> videoDeviceLocked_() const;
    bool presetFitsLocked_(Preset preset, const std::shared_ptr<AVCaptureDevice>& camera) const;
    // Something that decides frame delivery changed: restart it now or at the outermost commit.
    void configurationChangedLocked_();
    void restartDeliveryLocked_();
    void tick_(std::uint64_t generation, long index);
    // Takes frame `index` after `delay` seconds on the capture thread.
    void scheduleTick_(std::uint64_t generation, long index, double delay);
    bool isCurrentGeneration_(std::uint64_t generation) const;
    void postSessionNotification_(const char* name);
    // Ends the recordings of the movie outputs among `outputs`.
    static void stopRecordings_(const std::vector<std::shared_ptr<AVCaptureOutput>>& outputs);
    // The application's background and foreground notifications.
    void observeApplication_();
    void applicationDidEnterBackground_();
    void applicationWillEnterForeground_();

    mutable std::mutex mutex_;
    int configurationDepth_ = 0;
    bool changePending_ = false;
    Preset preset_ = Preset::high;
    std::vector<std::shared_ptr<AVCaptureInput>> inputs_;
    std::vector<std::shared_ptr<AVCaptureOutput>> outputs_;
    std::atomic<bool> running_{false};
    std::shared_ptr<const CVPixelBuffer> latestPreviewFrame_;
    // Every start, stop and change while running begins a new generation; frames of an older one
    // are dropped, so nothing is delivered after stopRunning returns.
    std::uint64_t generation_ = 0;
    double startTime_ = 0;
    std::shared_ptr<Executor> captureExecutor_;
    std::atomic<bool> observingApplication_{false};
    // Stopped by the application's leaving, not by its owner: restarted on its return.
    std::atomic<bool> interruptedByBackground_{false};
};

}  // namespace platform
