/*
 * Checks Localization's key names and lookups against framework bundles: a temporary bundle with a
 * hand-written English table, and the shipped bundle with a table for each language. The fixture
 * clears the locale variables so that the machine's own environment cannot pick the language.
 * After each test it restores them and removes the bundle override.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>

#include "lumora/Localizations/Localization.h"
#include "lumora/Utilities/FrameworkBundle.h"

using namespace lumora;
using Keys = Localization::Keys;
namespace fs = std::filesystem;

namespace {

// The locale variables cleared, and restored afterwards, around each test.
class LocalizationTest : public ::testing::Test {
  protected:
    void SetUp() override {
        for (const char* name : kVariables) {
            // Only variables that were set are saved, so ones that were unset stay unset after
            // TearDown.
            if (const char* value = std::getenv(name)) saved_.emplace_back(name, value);
            unsetenv(name);
        }
    }
    void TearDown() override {
        // The override is cleared before its directory is removed.
        setFrameworkBundleOverride(nullptr);
        for (const char* name : kVariables) unsetenv(name);
        for (const auto& [name, value] : saved_) setenv(name.c_str(), value.c_str(), 1);
        if (!bundleDir_.empty()) fs::remove_all(bundleDir_);
    }
    // A framework bundle whose English table holds `json`.
    void useBundleWithTable(const std::string& json) {
        bundleDir_ =
            fs::temp_directory_path() / ("localization-test-" + std::to_string(::getpid()));
        fs::create_directories(bundleDir_ / "en.lproj");
        std::ofstream(bundleDir_ / "en.lproj" / "Localization.json") << json;
        setFrameworkBundleOverride(std::make_shared<platform::Bundle>(bundleDir_));
    }

    static constexpr const char* kVariables[] = {"LANGUAGE", "LC_ALL", "LC_MESSAGES", "LANG"};
    std::vector<std::pair<std::string, std::string>> saved_;
    fs::path bundleDir_;
};

}  // namespace

TEST_F(LocalizationTest, NoneIsEmptyAndMissingKeysGiveTheirNames) {
    // NONE gives an empty string even though the table holds text for it; a key missing from the
    // table gives its own raw name.
    useBundleWithTable(R"({"NONE": "never shown", "NoFaceInstruction": "No face"})");
    EXPECT_EQ(Localization::forKey(Keys::NONE), "");
    EXPECT_EQ(Localization::forKey(Keys::NoFaceInstruction), "No face");
    EXPECT_EQ(Localization::forKey(Keys::SmileInstructionTime), "SmileInstructionTime");
}

TEST_F(LocalizationTest, RawValuesAreTheCaseNamesLetterCaseCounts) {
    // Every key round-trips through its raw name. Lookup by name is case-sensitive, and an empty
    // name matches no key.
    for (int i = 0; i < Localization::kKeyCount; ++i) {
        auto key = static_cast<Keys>(i);
        EXPECT_EQ(Localization::fromRawValue(Localization::rawValue(key)), key);
    }
    EXPECT_EQ(Localization::rawValue(Keys::TakePhotoMinimumDistance), "TakePhotoMinimumDistance");
    EXPECT_FALSE(Localization::fromRawValue("nofaceinstruction"));
    EXPECT_FALSE(Localization::fromRawValue("NOFACEINSTRUCTION"));
    EXPECT_FALSE(Localization::fromRawValue(""));
}

// Every key the system shows has a text of its own in every shipped language.
TEST_F(LocalizationTest, ShippedTablesCoverEveryShownKey) {
    const auto languages = frameworkBundle()->localizations();
    ASSERT_GE(languages.size(), 2u);
    ASSERT_NE(std::find(languages.begin(), languages.end(), "en"), languages.end());
    // Keys left out of the coverage check; NONE is checked on its own at the end.
    const std::set<Keys> neverShown = {
        Keys::NONE, Keys::TakePhotoInstructionCapturing, Keys::LivenessInstructionFaceLost,
        Keys::LivenessInstructionFaceLostDescription, Keys::InactiveTime};
    for (const auto& language : languages) {
        // With the other variables cleared, LANGUAGE alone decides which table the bundle prefers.
        setenv("LANGUAGE", language.c_str(), 1);
        ASSERT_EQ(frameworkBundle()->preferredLocalization(), language);
        for (int i = 0; i < Localization::kKeyCount; ++i) {
            auto key = static_cast<Keys>(i);
            if (neverShown.count(key)) continue;
            auto text = Localization::forKey(key);
            EXPECT_FALSE(text.empty()) << language << " " << Localization::rawValue(key);
            // A text equal to the raw name would be the missing-key fallback, not a translation.
            EXPECT_NE(text, Localization::rawValue(key)) << language;
        }
    }
    EXPECT_EQ(Localization::forKey(Keys::NONE), "");
}
