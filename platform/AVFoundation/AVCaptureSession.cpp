/*
 * Implements the session. Presets map to raw names and sizes through one table, and inputs and
 * outputs are checked against the hardware and the current preset. Every change that affects
 * frames goes through configurationChangedLocked_, which restarts delivery unless a configuration
 * block is open. Delivery runs on a serial executor as a chain of ticks: each tick takes one frame
 * from the camera's source, hands it to data outputs and recording movie outputs, and schedules
 * the next. Each restart or stop bumps generation_, so ticks and queued deliveries of an older
 * generation drop out. Background and foreground notifications stop and restart a running session.
 */
#include "platform/AVFoundation/AVCaptureSession.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <utility>

#include "platform/AVFoundation/AVCaptureDeviceInput.h"
#include "platform/AVFoundation/AVCaptureMovieFileOutput.h"
#include "platform/AVFoundation/AVCaptureStillImageOutput.h"
#include "platform/AVFoundation/AVCaptureVideoDataOutput.h"
#include "platform/AVFoundation/CameraHardware.h"
#include "platform/AVFoundation/CaptureDeviceHardware.h"
#include "platform/AVFoundation/FrameSource.h"
#include "platform/Foundation/Environment.h"
#include "platform/Foundation/NotificationCenter.h"
#include "platform/Foundation/Print.h"
#include "platform/UIKit/UIApplication.h"

namespace platform {

namespace {

using Preset = AVCaptureSession::Preset;

struct PresetInfo {
    Preset preset;
    const char* raw;
    std::optional<CMVideoDimensions> dimensions;
};

// Each of the twelve Preset values has one entry, so info() always finds a match; null dimensions
// mean the camera's own size. Two presets share 1280x720, so a size does not identify a preset.
const std::array<PresetInfo, 12> kPresets{{
    {Preset::high, "AVCaptureSessionPresetHigh", std::nullopt},
    {Preset::medium, "AVCaptureSessionPresetMedium", CMVideoDimensions{480, 360}},
    {Preset::low, "AVCaptureSessionPresetLow", CMVideoDimensions{192, 144}},
    {Preset::photo, "AVCaptureSessionPresetPhoto", std::nullopt},
    {Preset::inputPriority, "AVCaptureSessionPresetInputPriority", std::nullopt},
    {Preset::cif352x288, "AVCaptureSessionPreset352x288", CMVideoDimensions{352, 288}},
    {Preset::vga640x480, "AVCaptureSessionPreset640x480", CMVideoDimensions{640, 480}},
    {Preset::hd1280x720, "AVCaptureSessionPreset1280x720", CMVideoDimensions{1280, 720}},
    {Preset::hd1920x1080, "AVCaptureSessionPreset1920x1080", CMVideoDimensions{1920, 1080}},
    {Preset::hd4K3840x2160, "AVCaptureSessionPreset3840x2160", CMVideoDimensions{3840, 2160}},
    {Preset::iFrame960x540, "AVCaptureSessionPresetiFrame960x540", CMVideoDimensions{960, 540}},
    {Preset::iFrame1280x720, "AVCaptureSessionPresetiFrame1280x720", CMVideoDimensions{1280, 720}},
}};

// Linear search of kPresets; dereferencing the result relies on every Preset being in the table.
const PresetInfo& info(Preset preset) {
    return *std::find_if(kPresets.begin(), kPresets.end(),
                         [&](const PresetInfo& entry) { return entry.preset == preset; });
}

// A camera is a device input whose device has video; any other input, or one without a device, is
// not a camera.
bool isCamera(const std::shared_ptr<AVCaptureInput>& input) {
    auto deviceInput = std::dynamic_pointer_cast<AVCaptureDeviceInput>(input);
    return deviceInput && deviceInput->device &&
           deviceInput->device->hasMediaType(AVMediaType::video);
}

// Classifies by the device alone: a device without video counts as audio, and a non-device input
// or one with no device has no media.
std::optional<AVMediaType> mediaOf(const std::shared_ptr<AVCaptureInput>& input) {
    auto deviceInput = std::dynamic_pointer_cast<AVCaptureDeviceInput>(input);
    if (!deviceInput || !deviceInput->device) return std::nullopt;
    return deviceInput->device->hasMediaType(AVMediaType::video) ? AVMediaType::video
                                                                 : AVMediaType::audio;
}

}  // namespace

std::string AVCaptureSession::rawValue(Preset preset) {
    return info(preset).raw;
}

// Exact, case-sensitive match on the raw names; an unknown name gives none.
std::optional<Preset> AVCaptureSession::presetFromRawValue(const std::string& raw) {
    for (auto& entry : kPresets) {
        if (raw == entry.raw) return entry.preset;
    }
    return std::nullopt;
}

std::optional<CMVideoDimensions> AVCaptureSession::presetDimensions(Preset preset) {
    return info(preset).dimensions;
}

AVCaptureSession::AVCaptureSession() = default;

AVCaptureSession::~AVCaptureSession() = default;

// --- Configuration ---

void AVCaptureSession::beginConfiguration() {
    std::lock_guard lock(mutex_);
    ++configurationDepth_;
}

// Clamped at zero, so an unmatched commit cannot make the depth negative. The outermost commit
// restarts delivery of a running session even when nothing was changed inside the block.
void AVCaptureSession::commitConfiguration() {
    std::lock_guard lock(mutex_);
    configurationDepth_ = std::max(0, configurationDepth_ - 1);
    configurationChangedLocked_();
}

void AVCaptureSession::configurationChangedLocked_() {
    changePending_ = true;
    // Inside a configuration block the restart waits; the commit that brings the depth back to
    // zero calls this again and restarts then.
    if (configurationDepth_ > 0) return;
    changePending_ = false;
    if (running_) restartDeliveryLocked_();
}

bool AVCaptureSession::presetFitsLocked_(Preset preset,
                                         const std::shared_ptr<AVCaptureDevice>& camera) const {
    auto wanted = presetDimensions(preset);
    // With no camera, or with a preset that has no fixed size, the preset always fits. Example:
    // 1920x1080 on a camera whose active format is 1280x720 fails on width.
    if (!camera || !wanted) return true;
    auto native = camera->activeFormat().dimensions;
    return wanted->width <= native.width && wanted->height <= native.height;
}

bool AVCaptureSession::canSetSessionPreset(Preset preset) const {
    // The hardware's refusal list is checked first, without taking the session lock.
    if (CameraHardware::current().refusedPresets.count(preset)) return false;
    std::lock_guard lock(mutex_);
    return presetFitsLocked_(preset, videoDeviceLocked_());
}

Preset AVCaptureSession::sessionPreset() const {
    std::lock_guard lock(mutex_);
    return preset_;
}

void AVCaptureSession::setSessionPreset(Preset preset) {
    if (!canSetSessionPreset(preset)) {
        fatalError("AVCaptureSession: preset " + rawValue(preset) + " cannot be set");
    }
    std::lock_guard lock(mutex_);
    // Setting the same preset again is a no-op and does not restart delivery.
    if (preset_ == preset) return;
    preset_ = preset;
    configurationChangedLocked_();
}

// --- Inputs and outputs ---

std::vector<std::shared_ptr<AVCaptureInput>> AVCaptureSession::inputs() const {
    std::lock_guard lock(mutex_);
    return inputs_;
}

bool AVCaptureSession::canAddInput(const std::shared_ptr<AVCaptureInput>& input) const {
    auto media = mediaOf(input);
    if (!media) return false;
    // mediaOf succeeding proves this is a device input with a device, so the static cast and the
    // dereference are only reached in that case.
    auto device = std::static_pointer_cast<AVCaptureDeviceInput>(input)->device;
    if (device->hardware().sessionRefusesInput) return false;
    std::lock_guard lock(mutex_);
    // Refuses the same input twice and a second input of the same media, for example a second
    // camera while one is already present.
    for (auto& existing : inputs_) {
        if (existing == input || mediaOf(existing) == media) return false;
    }
    // Only a camera is checked against the current preset; audio inputs skip that check.
    return *media != AVMediaType::video || presetFitsLocked_(preset_, device);
}

void AVCaptureSession::addInput(const std::shared_ptr<AVCaptureInput>& input) {
    if (!canAddInput(input)) fatalError("AVCaptureSession: the input cannot be added");
    std::lock_guard lock(mutex_);
    inputs_.push_back(input);
    configurationChangedLocked_();
}

void AVCaptureSession::removeInput(const std::shared_ptr<AVCaptureInput>& input) {
    std::lock_guard lock(mutex_);
    // std::erase returns the number removed, so removing an input that is not in the session
    // changes nothing.
    if (std::erase(inputs_, input)) configurationChangedLocked_();
}

std::vector<std::shared_ptr<AVCaptureOutput>> AVCaptureSession::outputs() const {
    std::lock_guard lock(mutex_);
    return outputs_;
}

bool AVCaptureSession::canAddOutput(const std::shared_ptr<AVCaptureOutput>& output) const {
    // An output whose owningSession_ still resolves belongs to a live session and is refused; a
    // null output is refused too.
    if (!output || output->owningSession_()) return false;
    auto& hardware = CameraHardware::current();
    // The first matching output kind decides; kinds not listed here are always accepted.
    if (dynamic_cast<AVCaptureVideoDataOutput*>(output.get()))
        return !hardware.refusesVideoDataOutput;
    if (dynamic_cast<AVCaptureStillImageOutput*>(output.get())) {
        return !hardware.refusesStillImageOutput;
    }
    if (dynamic_cast<AVCaptureMovieFileOutput*>(output.get()))
        return !hardware.refusesMovieFileOutput;
    return true;
}

void AVCaptureSession::addOutput(const std::shared_ptr<AVCaptureOutput>& output) {
    if (!canAddOutput(output)) fatalError("AVCaptureSession: the output cannot be added");
    // shared_from_this needs the session to be owned by a std::shared_ptr; otherwise it throws
    // std::bad_weak_ptr.
    output->attach_(shared_from_this());
    std::lock_guard lock(mutex_);
    outputs_.push_back(output);
    configurationChangedLocked_();
}

void AVCaptureSession::removeOutput(const std::shared_ptr<AVCaptureOutput>& output) {
    {
        std::lock_guard lock(mutex_);
        // An output that is not in the session returns early: it gets no detach, no restart and no
        // recording stop.
        if (!std::erase(outputs_, output)) return;
        output->attach_(nullptr);
        configurationChangedLocked_();
    }
    // Its recording is stopped after the session's lock has been released.
    stopRecordings_({output});
}

void AVCaptureSession::stopRecordings_(
    const std::vector<std::shared_ptr<AVCaptureOutput>>& outputs) {
    for (auto& output : outputs) {
        // Only movie-file outputs record; other kinds are skipped.
        if (auto movie = std::dynamic_pointer_cast<AVCaptureMovieFileOutput>(output)) {
            movie->stopRecording();
        }
    }
}

std::shared_ptr<AVCaptureDevice> AVCaptureSession::videoDeviceLocked_() const {
    // Returns the first camera among the inputs; canAddInput admits at most one video input, so
    // there is no choice to make.
    for (auto& input : inputs_) {
        if (isCamera(input)) return std::static_pointer_cast<AVCaptureDeviceInput>(input)->device;
    }
    return nullptr;
}

std::shared_ptr<AVCaptureDevice> AVCaptureSession::videoDevice() const {
    std::lock_guard lock(mutex_);
    return videoDeviceLocked_();
}

std::optional<CMVideoDimensions> AVCaptureSession::videoDimensions() const {
    std::lock_guard lock(mutex_);
    auto camera = videoDeviceLocked_();
    if (!camera) return std::nullopt;
    auto native = camera->activeFormat().dimensions;
    // The preset's size is capped by the camera's, axis by axis, and presets without a size take
    // the camera's. Example: 640x480 on a 1280x720 camera gives 640x480, and high on it gives
    // 1280x720.
    auto wanted = presetDimensions(preset_).value_or(native);
    return CMVideoDimensions{std::min(wanted.width, native.width),
                             std::min(wanted.height, native.height)};
}

// --- Running ---

void AVCaptureSession::startRunning() {
    // Registers for application notifications once, then clears the background mark, so an
    // explicit start is not taken for a pending foreground restart.
    observeApplication_();
    interruptedByBackground_ = false;
    {
        std::lock_guard lock(mutex_);
        // Starting a session that is already running is a no-op and posts nothing.
        if (running_) return;
        running_ = true;
        restartDeliveryLocked_();
    }
    // Posted after the lock is released, so observers may call back into the session.
    postSessionNotification_(AVCaptureSessionDidStartRunningNotification);
    // The hardware's start hook runs last, with the session already running and its start already
    // announced.
    if (auto& during = CameraHardware::current().duringSessionStart) during(*this);
}

void AVCaptureSession::stopRunning() {
    interruptedByBackground_ = false;
    {
        std::lock_guard lock(mutex_);
        if (!running_) return;
        running_ = false;
        // The new generation makes pending ticks and queued deliveries of the old one drop out.
        ++generation_;
    }
    // Recordings end outside the lock, working on a copy of the outputs list.
    stopRecordings_(outputs());
    postSessionNotification_(AVCaptureSessionDidStopRunningNotification);
}

void AVCaptureSession::postSessionNotification_(const char* name) {
    // The sender is null when the session is not owned by a std::shared_ptr.
    NotificationCenter::defaultCenter().post(name, weak_from_this().lock());
}

// --- The application in the background ---

void AVCaptureSession::observeApplication_() {
    // exchange makes the registration happen once per session, even when starts run at the same
    // time.
    if (observingApplication_.exchange(true)) return;
    // The observers hold the session weakly, so they do not keep it alive and do nothing once it
    // is gone.
    std::weak_ptr<AVCaptureSession> weak = weak_from_this();
    auto& centre = NotificationCenter::defaultCenter();
    centre.addObserver(weak, UIApplication::didEnterBackgroundNotification, nullptr,
                       [weak](const Notification&) {
                           if (auto self = weak.lock()) self->applicationDidEnterBackground_();
                       });
    centre.addObserver(weak, UIApplication::willEnterForegroundNotification, nullptr,
                       [weak](const Notification&) {
                           if (auto self = weak.lock()) self->applicationWillEnterForeground_();
                       });
}

void AVCaptureSession::applicationDidEnterBackground_() {
    if (!running_) return;
    // The mark is set after stopRunning because stopRunning clears it; only a running session gets
    // this far.
    stopRunning();
    interruptedByBackground_ = true;
}

void AVCaptureSession::applicationWillEnterForeground_() {
    // Restarts only a session the background stopped, and clears the mark so that one return
    // restarts it once.
    if (interruptedByBackground_.exchange(false)) startRunning();
}

// --- Frame delivery ---

void AVCaptureSession::restartDeliveryLocked_() {
    // A fresh generation and start time make frame 0 of the new run due now, and ticks of the
    // previous run stop at their generation check.
    std::uint64_t generation = ++generation_;
    auto& runtime = Environment::current().runtime();
    startTime_ = runtime.monotonicNow();
    // The capture executor is made on the first run and reused after that.
    if (!captureExecutor_) captureExecutor_ = runtime.makeSerialExecutor("com.lumora.capture");
    scheduleTick_(generation, 0, 0);
}

void AVCaptureSession::scheduleTick_(std::uint64_t generation, long index, double delay) {
    captureExecutor_->post(
        [weak = weak_from_this(), generation, index] {
            // The task holds the session weakly, so a tick posted for a destroyed session does
            // nothing.
            if (auto self = weak.lock()) self->tick_(generation, index);
        },
        delay);
}

std::shared_ptr<const CVPixelBuffer> AVCaptureSession::latestPreviewFrame() const {
    std::lock_guard lock(mutex_);
    return latestPreviewFrame_;
}

bool AVCaptureSession::isCurrentGeneration_(std::uint64_t generation) const {
    std::lock_guard lock(mutex_);
    // Used by queued deliveries: it is false once the session has stopped or restarted after the
    // frame was taken.
    return running_ && generation == generation_;
}

void AVCaptureSession::tick_(std::uint64_t generation, long index) {
    std::shared_ptr<FrameSource> source;
    std::vector<std::shared_ptr<AVCaptureVideoDataOutput>> receivers;
    std::vector<std::shared_ptr<AVCaptureMovieFileOutput>> recorders;
    double start;
    {
        // Copies what the tick needs under the lock and works on the copies afterwards, so frame
        // making and delivery run without the session's lock.
        std::lock_guard lock(mutex_);
        // A tick of an older generation, or one after stopping, ends its chain here.
        if (!running_ || generation != generation_) return;
        if (auto camera = videoDeviceLocked_()) source = camera->frameSource();
        for (auto& output : outputs_) {
            if (auto data = std::dynamic_pointer_cast<AVCaptureVideoDataOutput>(output)) {
                receivers.push_back(data);
            } else if (auto movie = std::dynamic_pointer_cast<AVCaptureMovieFileOutput>(output)) {
                // Movie outputs get frames only while they record.
                if (movie->isRecording()) recorders.push_back(movie);
            }
        }
        start = startTime_;
    }
    if (!source || !(source->frameRate() > 0)) return;  // a later change restarts delivery
    const double rate = source->frameRate();
    // frameTime gives the source's time for frame `index` counted from the run's start; none means
    // the source has no more frames.
    auto time = source->frameTime(start, index);
    if (!time) return;  // the source has ended
    auto& runtime = Environment::current().runtime();
    // A source's first frame may come later than the start (a clock's rounding is not later).
    if (double early = *time - runtime.monotonicNow(); early > 1e-6) {
        // The frame is not due yet, so the same index is retried after the remaining time, in the
        // same generation.
        scheduleTick_(generation, index, early);
        return;
    }
    // videoDimensions takes the session lock again, so the camera and preset are read afresh
    // rather than from the snapshot.
    auto dimensions = videoDimensions();
    // A frame is made only when some data output exists or a movie output records, so the preview
    // frame is updated only then.
    if (dimensions && (!receivers.empty() || !recorders.empty())) {
        if (auto buffer = source->sampleBuffer(*time, *dimensions)) {
            {
                std::lock_guard lock(mutex_);
                latestPreviewFrame_ = buffer->imageBuffer();
            }
            // This check runs later on each data output's queue, so a frame queued before a stop
            // or restart is not delivered.
            auto current = [weak = weak_from_this(), generation] {
                auto self = weak.lock();
                return self && self->isCurrentGeneration_(generation);
            };
            for (auto& receiver : receivers) receiver->deliver_(buffer, current);
            // Recorders are called here on the capture executor, with no generation check.
            for (auto& recorder : recorders) recorder->record_(buffer);
        }
    }
    // The next frame on the capture clock; a clock that fell behind (real time) skips frames.
    long next = index + 1;
    double now = runtime.monotonicNow();
    // Frames due more than half a frame period ago are skipped. Example at 30 fps, with times
    // start + k/30 and now = start + 0.1: indexes 1 and 2 fall before start + 0.0833, so frame 3
    // is scheduled with no delay.
    auto nextTime = source->frameTime(start, next);
    while (nextTime && *nextTime < now - 0.5 / rate) nextTime = source->frameTime(start, ++next);
    // The chain ends when the source has no next frame.
    if (!nextTime) return;
    scheduleTick_(generation, next, *nextTime - now);
}

}  // namespace platform
