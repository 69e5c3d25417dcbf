/*
 * Checks that LumoraApi's short and long versions come from the framework bundle's Info.json. Each
 * key falls back on its own, to "0.0.0" or "0", when it is missing or not a string. Info.json is
 * read again on every access, and the built bundle must agree with LumoraVersionNumber and
 * LumoraVersionString. The fixture points the bundle at a temporary folder for each test and
 * clears the override in its destructor.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <regex>

#include "lumora/LumoraApi.h"
#include "lumora/LumoraVersion.h"
#include "lumora/Utilities/FrameworkBundle.h"

using namespace lumora;
namespace fs = std::filesystem;

namespace {

// Points the framework bundle at a temporary folder whose Info.json the test writes.
class LumoraApiTest : public ::testing::Test {
  protected:
    // gtest constructs a fresh fixture for each test, so every test starts with an empty folder
    // already set as the bundle.
    LumoraApiTest() {
        fs::create_directories(folder_);
        setFrameworkBundleOverride(std::make_shared<platform::Bundle>(folder_));
    }
    // Clearing the override before deleting the folder returns later tests to the built bundle.
    ~LumoraApiTest() override {
        setFrameworkBundleOverride(nullptr);
        fs::remove_all(folder_);
    }
    // Writes Info.json, or removes it for nullopt.
    void info(const std::optional<std::string>& text) {
        if (text) {
            std::ofstream(folder_ / "Info.json") << *text;
        } else {
            // std::filesystem::remove returns false, without throwing, when the file is already
            // gone, so removing twice is harmless.
            fs::remove(folder_ / "Info.json");
        }
    }

    // The current test's name is available while the fixture is constructed. Together with the
    // process id, it gives each test its own folder.
    fs::path folder_ = fs::temp_directory_path() /
                       ("lumora-api-" + std::to_string(::getpid()) + "-" +
                        ::testing::UnitTest::GetInstance()->current_test_info()->name());
};

}  // namespace

// The long version is short version + "(" + build + ")". For example, with only CFBundleVersion
// "7" the result is "0.0.0(7)". An empty string is kept as given rather than replaced, and any
// unreadable file gives both fallbacks.
TEST_F(LumoraApiTest, VersionsComeFromTheInfoDictionaryWithTheirFallbacks) {
    struct Case {
        std::optional<std::string> info;
        const char* shortVersion;
        const char* longVersion;
    } cases[] = {
        {std::nullopt, "0.0.0", "0.0.0(0)"},
        {R"({})", "0.0.0", "0.0.0(0)"},
        {R"({"CFBundleShortVersionString": "2.3.1", "CFBundleVersion": "57"})", "2.3.1",
         "2.3.1(57)"},
        {R"({"CFBundleShortVersionString": "1.2"})", "1.2", "1.2(0)"},
        {R"({"CFBundleVersion": "7"})", "0.0.0", "0.0.0(7)"},
        {R"({"CFBundleShortVersionString": 1.2, "CFBundleVersion": 7})", "0.0.0", "0.0.0(0)"},
        {R"({"CFBundleShortVersionString": null, "CFBundleVersion": ["7"]})", "0.0.0", "0.0.0(0)"},
        {R"({"CFBundleShortVersionString": "", "CFBundleVersion": "3"})", "", "(3)"},
        {R"({"CFBundleShortVersionString": " 1.0 beta ", "CFBundleVersion": ""})", " 1.0 beta ",
         " 1.0 beta ()"},
        {R"(["CFBundleShortVersionString", "1.0"])", "0.0.0", "0.0.0(0)"},
        {R"({"CFBundleShortVersionString": "1.0")", "0.0.0", "0.0.0(0)"},
        {"", "0.0.0", "0.0.0(0)"},
        {"{\"CFBundleShortVersionString\": \"\xff\"}", "0.0.0", "0.0.0(0)"},
    };
    for (const auto& c : cases) {
        info(c.info);
        EXPECT_EQ(LumoraApi::shortVersion(), c.shortVersion) << c.info.value_or("(none)");
        EXPECT_EQ(LumoraApi::longVersion(), c.longVersion) << c.info.value_or("(none)");
    }
}

TEST_F(LumoraApiTest, ReadsTheDictionaryAnewOnEveryAccess) {
    EXPECT_EQ(LumoraApi::bundle()->bundlePath(), folder_);
    info(R"({"CFBundleShortVersionString": "1.0", "CFBundleVersion": "1"})");
    EXPECT_EQ(LumoraApi::longVersion(), "1.0(1)");
    info(R"({"CFBundleShortVersionString": "1.1", "CFBundleVersion": "2"})");
    EXPECT_EQ(LumoraApi::longVersion(), "1.1(2)");
    info(std::nullopt);
    EXPECT_EQ(LumoraApi::shortVersion(), "0.0.0");
}

// The override is cleared so the real bundle is read. Group 1 must equal the short version, and
// group 2, the build number, must equal LumoraVersionNumber and close the "what" string.
TEST(LumoraApi, BuiltBundleCarriesTheProjectVersionAndMatchesTheVersionSymbols) {
    setFrameworkBundleOverride(nullptr);
    std::smatch match;
    std::string longVersion = LumoraApi::longVersion();
    ASSERT_TRUE(std::regex_match(longVersion, match, std::regex(R"((\d+\.\d+\.\d+)\((\d+)\))")))
        << longVersion;
    EXPECT_EQ(match[1].str(), LumoraApi::shortVersion());
    EXPECT_EQ(LumoraVersionNumber, std::stod(match[2].str()));
    EXPECT_EQ(reinterpret_cast<const char*>(LumoraVersionString),
              "@(#)PROGRAM:Lumora  PROJECT:Lumora-" + match[2].str() + "\n");
}
