#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "host/run/RunOutput.h"
#include "platform/CoreGraphics/CGImage.h"
#include "platform/UIKit/PNGDecoder.h"

using namespace host;

namespace {

std::string read(const std::filesystem::path& path) {
    std::ifstream file(path, std::ios::binary);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

// A folder of its own for each test, removed afterwards.
class RunOutputTest : public ::testing::Test {
  protected:
    void TearDown() override { std::filesystem::remove_all(folder); }

    std::filesystem::path folder = std::filesystem::temp_directory_path() /
                                   ("lumora-run-output-" + std::to_string(::getpid()));
};

}  // namespace

TEST_F(RunOutputTest, WritesThePicturesOnlyForASuccess) {
    // A 4 × 2 bitmap shown turned a quarter: the photo is written upright, 2 × 4.
    auto bitmap = platform::CGImage::make(4, 2, std::vector<std::uint8_t>(4 * 2 * 4, 200));
    RunResult success;
    success.exitStatus = ExitStatus::success;
    success.photo = platform::UIImage::make(bitmap, 1, platform::UIImage::Orientation::right);
    success.croppedPhoto = platform::UIImage::make(bitmap);
    success.events = {{0.35, "presented"}, {2.5, "end", {{"reason", "finished"}, {"exit", 0}}}};
    ASSERT_EQ(RunOutput::write(folder, success), std::nullopt);

    std::string fault;
    auto photo = read(folder / "photo.png");
    auto decoded = platform::PNGDecoder::decode(
        std::span(reinterpret_cast<const std::uint8_t*>(photo.data()), photo.size()), fault);
    ASSERT_TRUE(decoded) << fault;
    EXPECT_EQ(decoded->width(), 2);
    EXPECT_EQ(decoded->height(), 4);
    EXPECT_TRUE(std::filesystem::exists(folder / "crop.png"));
    EXPECT_EQ(read(folder / "events.jsonl"),
              "{\"t\":0.35,\"event\":\"presented\"}\n"
              "{\"t\":2.5,\"event\":\"end\",\"reason\":\"finished\",\"exit\":0}\n");
    EXPECT_EQ(read(folder / "analytics.json"), success.analytics.asJSON().value() + "\n");

    // A later run without success in the same folder leaves no pictures of the earlier one.
    RunResult aborted;
    aborted.exitStatus = ExitStatus::aborted;
    ASSERT_EQ(RunOutput::write(folder, aborted), std::nullopt);
    EXPECT_FALSE(std::filesystem::exists(folder / "photo.png"));
    EXPECT_FALSE(std::filesystem::exists(folder / "crop.png"));
    EXPECT_EQ(read(folder / "events.jsonl"), "");
}

TEST_F(RunOutputTest, NamesTheFolderItCannotUse) {
    std::ofstream(folder.string()) << "a file in the way";
    std::pair<std::filesystem::path, std::string> cases[] = {
        {folder, folder.string() + ": is not a folder"},
        {folder / "out", (folder / "out").string() + ": cannot be created (Not a directory)"},
    };
    for (const auto& [path, message] : cases) {
        EXPECT_EQ(RunOutput::prepare(path), message);
        EXPECT_EQ(RunOutput::write(path, RunResult{}), message);
    }
}

// Someone planted links under the outputs' names: the outputs replace the links, and what the
// links point to stays as it was.
TEST_F(RunOutputTest, ReplacesLinksUnderTheOutputsNamesWithoutFollowingThem) {
    std::filesystem::create_directories(folder / "out");
    std::ofstream(folder / "victim") << "precious";
    for (const char* name : RunOutput::kOutputs) {
        std::filesystem::create_symlink(folder / "victim", folder / "out" / name);
    }
    RunResult aborted;
    aborted.exitStatus = ExitStatus::aborted;
    aborted.events = {{0.35, "presented"}};
    ASSERT_EQ(RunOutput::write(folder / "out", aborted), std::nullopt);
    EXPECT_EQ(read(folder / "victim"), "precious");
    EXPECT_EQ(read(folder / "out" / "events.jsonl"), "{\"t\":0.35,\"event\":\"presented\"}\n");
    EXPECT_FALSE(std::filesystem::is_symlink(folder / "out" / "events.jsonl"));
    EXPECT_FALSE(
        std::filesystem::exists(std::filesystem::symlink_status(folder / "out" / "photo.png")));
}

// A write that fails halfway leaves none of the outputs, rather than the new analytics beside
// the old events and photo; the message gives the system's reason; no temporary file is left.
TEST_F(RunOutputTest, AFailedWriteLeavesNoMixOfTwoRuns) {
    auto bitmap = platform::CGImage::make(4, 2, std::vector<std::uint8_t>(4 * 2 * 4, 200));
    RunResult success;
    success.exitStatus = ExitStatus::success;
    success.photo = success.croppedPhoto = platform::UIImage::make(bitmap);
    ASSERT_EQ(RunOutput::write(folder, success), std::nullopt);

    // A folder now stands where events.jsonl was: that output cannot be put in place.
    std::filesystem::remove(folder / "events.jsonl");
    std::filesystem::create_directories(folder / "events.jsonl" / "inside");
    RunResult aborted;
    aborted.exitStatus = ExitStatus::aborted;
    EXPECT_EQ(RunOutput::write(folder, aborted),
              (folder / "events.jsonl").string() + ": cannot be written (Is a directory)");
    std::vector<std::string> left;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        left.push_back(entry.path().filename().string());
    }
    EXPECT_EQ(left, std::vector<std::string>{"events.jsonl"});
}

// While one run swaps its set in, the folder is locked against every other run (which waits), so
// that two runs into one folder never mix; temporary files of a killed run are removed then.
TEST_F(RunOutputTest, ASetIsSwappedInUnderTheFoldersLock) {
    std::filesystem::create_directories(folder);
    const std::vector<std::string> stale = {".events.jsonl.123456", ".photo.png.7", ".probe.42"};
    for (const auto& name : stale) std::ofstream(folder / name) << "killed";
    std::ofstream(folder / ".notes.1") << "someone else's";

    RunResult aborted;
    aborted.exitStatus = ExitStatus::aborted;
    int renames = 0;
    auto fault = RunOutput::write(folder, aborted, [&] {
        ++renames;
        int other = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        EXPECT_NE(::flock(other, LOCK_EX | LOCK_NB), 0) << "another run could act now";
        ::close(other);
    });
    EXPECT_EQ(fault, std::nullopt);
    EXPECT_EQ(renames, 2);
    std::vector<std::string> left;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        left.push_back(entry.path().filename().string());
    }
    std::sort(left.begin(), left.end());
    EXPECT_EQ(left, (std::vector<std::string>{".notes.1", "analytics.json", "events.jsonl"}));
}
