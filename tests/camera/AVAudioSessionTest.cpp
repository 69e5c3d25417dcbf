/*
 * Tests the simulated audio session: every step that the simulated hardware refuses returns an
 * error and leaves the session's state unchanged, while the other steps still succeed. A second
 * test checks that the category options are kept exactly as given.
 */
#include <gtest/gtest.h>

#include "platform/AVFoundation/AVAudioSession.h"
#include "platform/Simulation/SimulatedCameraHardware.h"
#include "platform/Simulation/SimulatedEnvironment.h"

using namespace platform;
using Options = AVAudioSession::CategoryOptions;

TEST(AudioSession, EachStepCanBeRefusedWithAnError) {
    struct Case {
        const char* what;
        bool SimulatedCameraHardware::*refusal;
        bool categoryFails, activationFails;
    };
    const Case cases[] = {
        {"nothing refused", nullptr, false, false},
        {"category", &SimulatedCameraHardware::audioSessionRefusesCategory, true, false},
        {"mode", &SimulatedCameraHardware::audioSessionRefusesMode, true, false},
        {"activation", &SimulatedCameraHardware::audioSessionRefusesActivation, false, true},
    };
    const auto options = Options::mixWithOthers | Options::allowBluetooth | Options::allowAirPlay |
                         Options::allowBluetoothA2DP;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        SimulatedEnvironment env;  // a fresh shared session each time
        // The member pointer picks which refusal flag to set; the first case has none and sets
        // nothing.
        if (c.refusal) SimulatedCameraHardware::current().*c.refusal = true;
        auto& audio = AVAudioSession::sharedInstance();
        auto categoryError = audio.setCategory(AVAudioSession::Category::playAndRecord,
                                               AVAudioSession::Mode::defaultMode, options);
        auto activationError = audio.setActive(true);
        EXPECT_EQ(categoryError.has_value(), c.categoryFails);
        EXPECT_EQ(activationError.has_value(), c.activationFails);
        // Refusing the mode also fails setCategory, since the mode is passed in the same call, and
        // leaves the category unset.
        EXPECT_EQ(audio.category() == AVAudioSession::Category::playAndRecord, !c.categoryFails);
        // Activation succeeds even after a failed category, so each refusal affects only its own
        // step.
        EXPECT_EQ(audio.isActive(), !c.activationFails);
        if (categoryError) {
            EXPECT_FALSE(categoryError->localizedDescription().empty());
        }
    }
}

TEST(AudioSession, KeepsTheOptionsItWasGiven) {
    SimulatedEnvironment env;
    auto& audio = AVAudioSession::sharedInstance();
    // setCategory gives an optional error; ASSERT_FALSE requires that there was none.
    ASSERT_FALSE(audio.setCategory(AVAudioSession::Category::playAndRecord,
                                   Options::mixWithOthers | Options::allowAirPlay));
    EXPECT_TRUE(contains(audio.categoryOptions(), Options::allowAirPlay));
    // allowBluetooth was not given, so the session adds no options of its own.
    EXPECT_FALSE(contains(audio.categoryOptions(), Options::allowBluetooth));
    EXPECT_EQ(AVAudioSession::rawValue(audio.category()), "AVAudioSessionCategoryPlayAndRecord");
}
