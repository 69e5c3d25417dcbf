/*
 * Tests how Bundle picks a language from the locale variables, looks up strings in JSON tables,
 * and finds resource paths. SetUp clears the four locale variables and writes a Table.json into
 * en, de and fr .lproj folders under a temporary root unique to each test. TearDown removes that
 * root. Every test then sets only the variables it needs before asking.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "platform/Foundation/Bundle.h"

using namespace platform;
namespace fs = std::filesystem;

namespace {

// A bundle in a temporary folder with English, German and French tables, and the locale
// variables cleared for the test.
class BundleTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // Cleared so that a variable inherited from the process cannot decide the language.
        for (const char* name : {"LANGUAGE", "LC_ALL", "LC_MESSAGES", "LANG"}) unsetenv(name);
        // The random seed together with the test name keeps the folders of different tests and
        // runs apart.
        root_ =
            fs::temp_directory_path() /
            ("bundle-test-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
             ::testing::UnitTest::GetInstance()->current_test_info()->name());
        write("en", R"({"Hello": "Hello", "Only": "English only"})");
        write("de", R"({"Hello": "Hallo"})");
        write("fr", R"({"Hello": 3})");  // not all strings: counts as missing
    }
    void TearDown() override { fs::remove_all(root_); }
    void write(const std::string& language, const std::string& text) {
        fs::create_directories(root_ / (language + ".lproj"));
        std::ofstream(root_ / (language + ".lproj") / "Table.json") << text;
    }
    fs::path root_;
};

}  // namespace

TEST_F(BundleTest, ChoosesTheLanguageFromTheLocaleVariables) {
    struct Case {
        const char* variable;
        const char* value;
        const char* expected;
    } cases[] = {
        {"LANG", "de_DE.UTF-8", "de"}, {"LANGUAGE", "it:de", "de"},    {"LC_ALL", "pt_BR", "en"},
        {"LANG", "C", "en"},           {"LC_MESSAGES", "fr_CA", "fr"},
    };
    Bundle bundle(root_);
    for (const auto& c : cases) {
        setenv(c.variable, c.value, 1);
        EXPECT_EQ(bundle.preferredLocalization(), c.expected) << c.variable << "=" << c.value;
        // Each variable is unset again so that the next case sees only its own.
        unsetenv(c.variable);
    }
}

TEST_F(BundleTest, LooksUpKeysAndFallsBackToTheKey) {
    setenv("LANG", "de_DE.UTF-8", 1);
    Bundle german(root_);
    EXPECT_EQ(german.localizedString("Hello", "", "Table"), "Hallo");
    // A key missing from the chosen table returns the key itself, not the English text.
    EXPECT_EQ(german.localizedString("Only", "", "Table"), "Only");
    EXPECT_EQ(german.localizedString("Hello", "", "Missing"), "Hello");
    setenv("LANG", "fr_FR", 1);
    // The French table is invalid, so the lookup returns the key.
    EXPECT_EQ(Bundle(root_).localizedString("Hello", "", "Table"), "Hello");
    unsetenv("LANG");
    // With no locale variable set the language is en, which holds "Only".
    EXPECT_EQ(Bundle(root_).localizedString("Only", "", "Table"), "English only");
}

TEST_F(BundleTest, ResourcePathsStayInsideTheBundle) {
    Bundle bundle(root_);
    EXPECT_TRUE(bundle.pathForResource("Table", "json", "en.lproj"));
    // A name that climbs out with ".." is refused.
    EXPECT_FALSE(bundle.pathForResource("../en.lproj/Table", "json"));
    EXPECT_FALSE(bundle.pathForResource("Absent", "json"));
}
