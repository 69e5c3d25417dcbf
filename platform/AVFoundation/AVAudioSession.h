#pragma once

#include <mutex>
#include <optional>
#include <string>

#include "platform/Foundation/NSError.h"

namespace platform {

// The application's shared audio session, one per environment. Its category, mode and activation
// can each be refused by the capture hardware, with an error. Thread-safe.
class AVAudioSession {
  public:
    enum class Category { ambient, soloAmbient, playback, record, playAndRecord, multiRoute };
    // `defaultMode` is the platform's "default", a reserved word here.
    enum class Mode {
        defaultMode,
        voiceChat,
        videoRecording,
        measurement,
        moviePlayback,
        videoChat
    };
    // Category options, combined with |; values as the platform's.
    enum class CategoryOptions : unsigned {
        none = 0,
        mixWithOthers = 0x1,
        duckOthers = 0x2,
        allowBluetooth = 0x4,
        defaultToSpeaker = 0x8,
        interruptSpokenAudioAndMixWithOthers = 0x11,
        allowBluetoothA2DP = 0x20,
        allowAirPlay = 0x40,
    };
    enum class SetActiveOptions : unsigned { none = 0, notifyOthersOnDeactivation = 0x1 };

    static std::string rawValue(Category category);  // "AVAudioSessionCategoryPlayAndRecord" ...
    static std::string rawValue(Mode mode);          // "AVAudioSessionModeDefault" ...

    static AVAudioSession& sharedInstance();

    std::optional<NSError> setCategory(Category category, Mode mode, CategoryOptions options);
    std::optional<NSError> setCategory(Category category,
                                       CategoryOptions options = CategoryOptions::none);
    std::optional<NSError> setMode(Mode mode);
    std::optional<NSError> setActive(bool active,
                                     SetActiveOptions options = SetActiveOptions::none);

    Category category() const;
    Mode mode() const;
    CategoryOptions categoryOptions() const;
    bool isActive() const;

  private:
    mutable std::mutex mutex_;
    Category category_ = Category::soloAmbient;
    Mode mode_ = Mode::defaultMode;
    CategoryOptions options_ = CategoryOptions::none;
    bool active_ = false;
};

constexpr AVAudioSession::CategoryOptions operator|(AVAudioSession::CategoryOptions a,
                                                    AVAudioSession::CategoryOptions b) {
    return AVAudioSession::CategoryOptions(unsigned(a) | unsigned(b));
}
constexpr bool contains(AVAudioSession::CategoryOptions set, AVAudioSession::CategoryOptions o) {
    return (unsigned(set) & unsigned(o)) == unsigned(o);
}

}  // namespace platform
