/*
 * Checks small Foundation value types: file URL parts and how they are built up, parsing URLs from
 * text, NSError descriptions, the text form of random UUIDs, and NSTemporaryDirectory's dependence
 * on TMPDIR.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <regex>
#include <string>
#include <vector>

#include "platform/Foundation/NSError.h"
#include "platform/Foundation/NSTemporaryDirectory.h"
#include "platform/Foundation/URL.h"
#include "platform/Foundation/UUID.h"

using namespace platform;

TEST(URL, FilePathsAndTheirParts) {
    struct Case {
        std::string path, lastComponent, extension;
    };
    // A trailing slash is dropped from the last component; a leading dot or a trailing dot gives
    // no extension; the root's last component is "/".
    const std::vector<Case> cases = {
        {"/tmp/movie.mov", "movie.mov", "mov"},
        {"/tmp/archive.tar.gz", "archive.tar.gz", "gz"},
        {"/tmp/folder/", "folder", ""},
        {"/tmp/.profile", ".profile", ""},
        {"/tmp/name.", "name.", ""},
        {"relative", "relative", ""},
        {"/", "/", ""},
    };
    for (const auto& test : cases) {
        auto url = URL::fileURLWithPath(test.path);
        EXPECT_TRUE(url.isFileURL());
        EXPECT_EQ(url.lastPathComponent(), test.lastComponent) << test.path;
        EXPECT_EQ(url.pathExtension(), test.extension) << test.path;
    }
}

TEST(URL, AppendingComponentsAndExtensions) {
    // A movie file is made as folder + UUID text + "mov", whether or not the folder ends in "/".
    for (std::string folder : {"/tmp", "/tmp/"}) {
        auto file =
            URL::fileURLWithPath(folder).appendingPathComponent("ABC").appendingPathExtension(
                "mov");
        EXPECT_EQ(file.path(), "/tmp/ABC.mov");
        EXPECT_EQ(file.absoluteString(), "file:///tmp/ABC.mov");
        EXPECT_EQ(file, URL::fromString("file:///tmp/ABC.mov"));
    }
    // Adding an extension to a folder URL drops its trailing slash.
    EXPECT_EQ(URL::fileURLWithPath("/tmp/dir/").appendingPathExtension("d").path(), "/tmp/dir.d");
}

TEST(URL, FromText) {
    auto settings = URL::fromString("app-settings:");
    ASSERT_TRUE(settings);
    EXPECT_FALSE(settings->isFileURL());
    EXPECT_EQ(settings->scheme(), "app-settings");
    EXPECT_EQ(settings->absoluteString(), "app-settings:");
    // Rejected inputs: an empty string, no colon, an empty scheme, a scheme starting with a digit,
    // and a space inside the scheme.
    for (std::string bad : {"", "no scheme", ":empty", "1http://x", "ht tp://x"}) {
        EXPECT_EQ(URL::fromString(bad), std::nullopt) << bad;
    }
}

TEST(NSError, DescribesItselfWithItsOwnTextOrTheGenericOne) {
    NSError described{"AVFoundationErrorDomain", -11818, "Recording Stopped"};
    EXPECT_EQ(described.localizedDescription(), "Recording Stopped");
    NSError bare{"CMErrorDomain", 109, std::nullopt};
    // Without its own text, the error describes itself with generic wording that includes its
    // domain and code.
    EXPECT_EQ(bare.localizedDescription(),
              "The operation couldn\u2019t be completed. (CMErrorDomain error 109.)");
}

TEST(UUID, RandomVersionFourInUpperCaseText) {
    // Upper-case hex only; the third group must start with 4 and the fourth group with 8, 9, A or
    // B.
    const std::regex form("[0-9A-F]{8}-[0-9A-F]{4}-4[0-9A-F]{3}-[89AB][0-9A-F]{3}-[0-9A-F]{12}");
    std::string previous;
    for (int i = 0; i < 50; ++i) {
        std::string text = UUID().uuidString;
        EXPECT_TRUE(std::regex_match(text, form)) << text;
        // Only consecutive values are compared; across 50 draws none may repeat its predecessor.
        EXPECT_NE(text, previous);
        previous = text;
    }
}

TEST(NSTemporaryDirectory, FollowsTMPDIRAndEndsInASeparator) {
    // The original TMPDIR is saved so that it can be put back after the test changes it.
    const char* saved = std::getenv("TMPDIR");
    std::optional<std::string> restore = saved ? std::optional<std::string>(saved) : std::nullopt;
    setenv("TMPDIR", "/var/scratch", 1);
    // A separator is appended to the value when it lacks one.
    EXPECT_EQ(NSTemporaryDirectory(), "/var/scratch/");
    unsetenv("TMPDIR");
    // With TMPDIR unset the directory falls back to "/tmp/".
    EXPECT_EQ(NSTemporaryDirectory(), "/tmp/");
    if (restore) setenv("TMPDIR", restore->c_str(), 1);
}
