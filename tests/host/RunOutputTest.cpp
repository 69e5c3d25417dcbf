#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "host/run/RunOutput.h"
#include "platform/CoreGraphics/CGImage.h"
#include "platform/UIKit/PNGDecoder.h"

using namespace host;

namespace {

// What RunOutput::write() answers when every file is in place.
const std::vector<std::string> kWritten;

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
    ASSERT_EQ(RunOutput::write(folder, success), kWritten);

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
    ASSERT_EQ(RunOutput::write(folder, aborted), kWritten);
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
        EXPECT_EQ(RunOutput::write(path, RunResult{}), std::vector{message});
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
    ASSERT_EQ(RunOutput::write(folder / "out", aborted), kWritten);
    EXPECT_EQ(read(folder / "victim"), "precious");
    EXPECT_EQ(read(folder / "out" / "events.jsonl"), "{\"t\":0.35,\"event\":\"presented\"}\n");
    EXPECT_FALSE(std::filesystem::is_symlink(folder / "out" / "events.jsonl"));
    EXPECT_FALSE(
        std::filesystem::exists(std::filesystem::symlink_status(folder / "out" / "photo.png")));
}

// A folder shared with a group stays shared once a run's results are swapped in: the folder put
// in its place has its group and its mode.
TEST_F(RunOutputTest, TheFolderKeepsItsGroupAndMode) {
    std::filesystem::create_directories(folder);
    std::vector<gid_t> groups(std::size_t(std::max(::getgroups(0, nullptr), 0)));
    groups.resize(std::size_t(std::max(::getgroups(int(groups.size()), groups.data()), 0)));
    auto other =
        std::find_if(groups.begin(), groups.end(), [](gid_t g) { return g != ::getegid(); });
    gid_t group = other != groups.end() ? *other : ::getegid() + 1;  // any group for root
    if (::chown(folder.c_str(), uid_t(-1), group) != 0) {
        GTEST_SKIP() << "no group other than the process's own can be given to " << folder;
    }
    ASSERT_EQ(::chmod(folder.c_str(), 02770), 0);
    struct stat before {
    }, after{};
    ASSERT_EQ(::stat(folder.c_str(), &before), 0);
    ASSERT_EQ(RunOutput::write(folder, RunResult{}), kWritten);
    ASSERT_EQ(::stat(folder.c_str(), &after), 0);
    if (before.st_ino == after.st_ino) {
        GTEST_SKIP() << "no folder swapped in: " << folder.parent_path()
                     << "'s file system has no exchange of names";
    }
    EXPECT_EQ(after.st_gid, group);
    EXPECT_EQ(after.st_mode & 07777, 02770u);
}

// A write that fails halfway leaves none of the outputs, rather than the new analytics beside
// the old events and photo; the message gives the system's reason; no temporary file is left.
TEST_F(RunOutputTest, AFailedWriteLeavesNoMixOfTwoRuns) {
    auto bitmap = platform::CGImage::make(4, 2, std::vector<std::uint8_t>(4 * 2 * 4, 200));
    RunResult success;
    success.exitStatus = ExitStatus::success;
    success.photo = success.croppedPhoto = platform::UIImage::make(bitmap);
    ASSERT_EQ(RunOutput::write(folder, success), kWritten);

    // A folder now stands where events.jsonl was: that output cannot be put in place.
    std::filesystem::remove(folder / "events.jsonl");
    std::filesystem::create_directories(folder / "events.jsonl" / "inside");
    RunResult aborted;
    aborted.exitStatus = ExitStatus::aborted;
    EXPECT_EQ(
        RunOutput::write(folder, aborted),
        std::vector{(folder / "events.jsonl").string() + ": cannot be written (Is a directory)"});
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
    EXPECT_EQ(fault, kWritten);
    EXPECT_GT(renames, 0);
    std::vector<std::string> left;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        left.push_back(entry.path().filename().string());
    }
    std::sort(left.begin(), left.end());
    EXPECT_EQ(left, (std::vector<std::string>{".notes.1", "analytics.json", "events.jsonl"}));
}

namespace {

// The outputs in a folder with their contents.
std::map<std::string, std::string> outputsIn(const std::filesystem::path& folder) {
    std::map<std::string, std::string> found;
    for (const char* name : RunOutput::kOutputs) {
        if (std::filesystem::exists(std::filesystem::symlink_status(folder / name))) {
            found[name] = read(folder / name);
        }
    }
    return found;
}

// Entries beside `folder` that a write into it left (its fresh folders).
std::vector<std::string> besides(const std::filesystem::path& folder) {
    std::vector<std::string> left;
    auto prefix = "." + folder.filename().string() + ".";
    for (const auto& entry : std::filesystem::directory_iterator(folder.parent_path())) {
        auto name = entry.path().filename().string();
        if (name.starts_with(prefix)) left.push_back(name);
    }
    return left;
}

}  // namespace

// A run killed at any step of writing its results leaves the folder with one run's whole set:
// the earlier run's until the new one is in, the new one's after; whatever else the folder holds
// (the screen's video and screenshots) is there again once the next run has written into it.
// Where the folder cannot be swapped (it is the working directory), a kill may leave part of one
// run's set, never parts of two.
TEST_F(RunOutputTest, AKillAtAnyStepLeavesOneRunsResults) {
    auto bitmap = platform::CGImage::make(4, 2, std::vector<std::uint8_t>(4 * 2 * 4, 200));
    RunResult earlier;
    earlier.exitStatus = ExitStatus::success;
    earlier.photo = earlier.croppedPhoto = platform::UIImage::make(bitmap);
    earlier.events = {{1, "earlier"}};
    RunResult later;
    later.exitStatus = ExitStatus::aborted;
    later.events = {{2, "later"}};

    struct Case {
        const char* where;
        bool workingDirectory;  // the folder cannot be swapped then
    };
    for (auto [where, workingDirectory] : {Case{"in place", true}, Case{"swapped", false}}) {
        std::filesystem::remove_all(folder);
        std::filesystem::create_directories(folder);
        struct stat before {
        }, after{};
        ::stat(folder.c_str(), &before);
        ASSERT_EQ(RunOutput::write(folder, earlier), kWritten);
        ::stat(folder.c_str(), &after);
        if (!workingDirectory && before.st_ino == after.st_ino) {
            GTEST_SKIP() << "no folder swapped in: " << folder.parent_path()
                         << "'s file system has no exchange of names";
        }
        const auto old = outputsIn(folder);
        std::filesystem::create_directories(folder / "screenshots");
        std::ofstream(folder / "screenshots" / "end.png") << "shot";
        std::ofstream(folder / "screen.mp4") << "video";
        bool killed = true;
        for (int step = 1; killed; ++step) {
            pid_t child = ::fork();
            ASSERT_GE(child, 0);
            if (child == 0) {
                if (workingDirectory && ::chdir(folder.c_str()) != 0) ::_exit(2);
                int steps = 0;
                auto fault = RunOutput::write(folder, later, [&] {
                    if (++steps == step) ::raise(SIGKILL);
                });
                ::_exit(fault.empty() ? 0 : 1);
            }
            int status = 0;
            ASSERT_EQ(::waitpid(child, &status, 0), child);
            killed = WIFSIGNALED(status);
            ASSERT_TRUE(killed || WEXITSTATUS(status) == 0) << where << ", step " << step;
            auto found = outputsIn(folder);
            bool earlierOnly = std::all_of(found.begin(), found.end(), [&](const auto& output) {
                return old.count(output.first) && old.at(output.first) == output.second;
            });
            bool laterOnly =
                std::all_of(found.begin(), found.end(),
                            [&](const auto& output) {
                                return output.first != "photo.png" && output.first != "crop.png" &&
                                       (output.first != "events.jsonl" ||
                                        output.second == "{\"t\":2.0,\"event\":\"later\"}\n");
                            }) &&
                !found.count("photo.png");
            if (workingDirectory) {
                EXPECT_TRUE(earlierOnly || laterOnly) << where << ", killed at step " << step;
            } else {
                EXPECT_TRUE(found == old || (laterOnly && found.size() == 2))
                    << where << ", killed at step " << step;
            }
            // The next run finds the folder as the user left it, and leaves nothing beside it.
            ASSERT_EQ(RunOutput::write(folder, earlier), kWritten);
            EXPECT_EQ(read(folder / "screen.mp4"), "video") << where << ", step " << step;
            EXPECT_EQ(read(folder / "screenshots" / "end.png"), "shot")
                << where << ", step " << step;
            EXPECT_EQ(besides(folder), std::vector<std::string>{}) << where << ", step " << step;
        }
    }
}
