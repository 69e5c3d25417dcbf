/*
 * Keeps the audio session's category, mode, category options and active flag behind one mutex, and
 * gets the shared session from the current Environment. Every setter first checks the current
 * CameraHardware's refusal flags. On a refusal it returns an NSError and leaves the state
 * unchanged; otherwise it stores the new values under the lock and returns nothing. Each getter
 * reads one field under the lock, and rawValue turns a category or mode into the platform
 * constant's name, which the refusal messages use.
 */
#include "platform/AVFoundation/AVAudioSession.h"

#include "platform/AVFoundation/CameraHardware.h"
#include "platform/Foundation/Environment.h"

namespace platform {

namespace {
// The platform's code for a refused audio-session change ('!pri').
constexpr long kCannotChange = 561017449;

// Builds the error that each refused setter returns; for example, `what` can be "category
// AVAudioSessionCategoryRecord".
NSError refusal(const std::string& what) {
    return NSError{"NSOSStatusErrorDomain", kCannotChange, "The audio session refused the " + what};
}
}  // namespace

std::string AVAudioSession::rawValue(Category category) {
    switch (category) {
        case Category::ambient:
            return "AVAudioSessionCategoryAmbient";
        case Category::soloAmbient:
            return "AVAudioSessionCategorySoloAmbient";
        case Category::playback:
            return "AVAudioSessionCategoryPlayback";
        case Category::record:
            return "AVAudioSessionCategoryRecord";
        case Category::playAndRecord:
            return "AVAudioSessionCategoryPlayAndRecord";
        case Category::multiRoute:
            return "AVAudioSessionCategoryMultiRoute";
    }
    // Reached only for a value outside the enumerators; the message then ends without a name.
    return "";
}

std::string AVAudioSession::rawValue(Mode mode) {
    switch (mode) {
        case Mode::defaultMode:
            return "AVAudioSessionModeDefault";
        case Mode::voiceChat:
            return "AVAudioSessionModeVoiceChat";
        case Mode::videoRecording:
            return "AVAudioSessionModeVideoRecording";
        case Mode::measurement:
            return "AVAudioSessionModeMeasurement";
        case Mode::moviePlayback:
            return "AVAudioSessionModeMoviePlayback";
        case Mode::videoChat:
            return "AVAudioSessionModeVideoChat";
    }
    return "";
}

// Looked up in the current Environment on each call rather than cached here.
AVAudioSession& AVAudioSession::sharedInstance() {
    return Environment::current().service<AVAudioSession>();
}

std::optional<NSError> AVAudioSession::setCategory(Category category, Mode mode,
                                                   CategoryOptions options) {
    auto& hardware = CameraHardware::current();
    // Category refusal is checked before mode refusal, so when both flags are set the error names
    // the category.
    if (hardware.audioSessionRefusesCategory) return refusal("category " + rawValue(category));
    if (hardware.audioSessionRefusesMode) return refusal("mode " + rawValue(mode));
    // The three fields are written under one lock, but separate getter calls can still interleave
    // with a later update.
    std::lock_guard lock(mutex_);
    category_ = category;
    mode_ = mode;
    options_ = options;
    return std::nullopt;
}

std::optional<NSError> AVAudioSession::setCategory(Category category, CategoryOptions options) {
    // Keeps the current mode; mode() releases the lock before the other overload takes it, so the
    // lock is never held twice.
    return setCategory(category, mode(), options);
}

std::optional<NSError> AVAudioSession::setMode(Mode mode) {
    // Only the mode flag is checked, so a refused category does not block a mode change.
    if (CameraHardware::current().audioSessionRefusesMode) {
        return refusal("mode " + rawValue(mode));
    }
    std::lock_guard lock(mutex_);
    mode_ = mode;
    return std::nullopt;
}

std::optional<NSError> AVAudioSession::setActive(bool active, SetActiveOptions) {
    // Only activation can be refused: deactivation always succeeds, and the options are ignored.
    if (active && CameraHardware::current().audioSessionRefusesActivation) {
        return refusal("activation");
    }
    std::lock_guard lock(mutex_);
    active_ = active;
    return std::nullopt;
}

AVAudioSession::Category AVAudioSession::category() const {
    std::lock_guard lock(mutex_);
    return category_;
}

AVAudioSession::Mode AVAudioSession::mode() const {
    std::lock_guard lock(mutex_);
    return mode_;
}

AVAudioSession::CategoryOptions AVAudioSession::categoryOptions() const {
    std::lock_guard lock(mutex_);
    return options_;
}

bool AVAudioSession::isActive() const {
    std::lock_guard lock(mutex_);
    return active_;
}

}  // namespace platform
