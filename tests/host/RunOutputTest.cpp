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

// The folder is written into, never replaced: a folder shared with a group keeps its group and
// mode, and a shell inside it stays in it.
TEST_F(RunOutputTest, TheFolderStaysTheFolderItWas) {
    std::filesystem::create_directories(folder);
    std::vector<gid_t> groups(std::size_t(std::max(::getgroups(0, nullptr), 0)));
    groups.resize(std::size_t(std::max(::getgroups(int(groups.size()), groups.data()), 0)));
    auto other =
        std::find_if(groups.begin(), groups.end(), [](gid_t g) { return g != ::getegid(); });
    gid_t group = other != groups.end() ? *other : ::getegid() + 1;  // any group for root
    if (::chown(folder.c_str(), uid_t(-1), group) != 0) group = ::getegid();
    ASSERT_EQ(::chmod(folder.c_str(), 02770), 0);
    struct stat before {
    }, after{};
    ASSERT_EQ(::stat(folder.c_str(), &before), 0);
    ASSERT_EQ(RunOutput::write(folder, RunResult{}), kWritten);
    ASSERT_EQ(::stat(folder.c_str(), &after), 0);
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_EQ(after.st_gid, group);
    EXPECT_EQ(after.st_mode & 07777, 02770u);
}

namespace {

// The names in a folder, sorted.
std::vector<std::string> namesIn(const std::filesystem::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

// A run's result that says which run it is in its events; a success has pictures.
RunResult resultOf(const std::string& run, bool success) {
    RunResult result;
    result.exitStatus = success ? ExitStatus::success : ExitStatus::aborted;
    if (success) {
        auto bitmap = platform::CGImage::make(4, 2, std::vector<std::uint8_t>(4 * 2 * 4, 200));
        result.photo = result.croppedPhoto = platform::UIImage::make(bitmap);
    }
    result.events = {{1, run}};
    return result;
}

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

// Whether every output found is one of `set`'s, as it is there.
bool partOf(const std::map<std::string, std::string>& found,
            const std::map<std::string, std::string>& set) {
    return std::all_of(found.begin(), found.end(), [&](const auto& output) {
        return set.count(output.first) && set.at(output.first) == output.second;
    });
}

}  // namespace

// A file that cannot be written leaves the earlier set as it was, names the file with the
// system's reason, and leaves no temporary file.
TEST_F(RunOutputTest, AFailedWriteLeavesTheEarlierSet) {
    ASSERT_EQ(RunOutput::write(folder, resultOf("earlier", true)), kWritten);
    const auto earlier = outputsIn(folder);
    // A folder now stands where events.jsonl was: that output cannot be put in place.
    std::filesystem::remove(folder / "events.jsonl");
    std::filesystem::create_directories(folder / "events.jsonl" / "inside");
    auto expected = outputsIn(folder);
    EXPECT_EQ(
        RunOutput::write(folder, resultOf("later", false)),
        std::vector{(folder / "events.jsonl").string() + ": cannot be written (Is a directory)"});
    EXPECT_EQ(outputsIn(folder), expected);
    EXPECT_EQ(namesIn(folder), (std::vector<std::string>{"analytics.json", "crop.png",
                                                         "events.jsonl", "photo.png"}));
    EXPECT_EQ(read(folder / "photo.png"), earlier.at("photo.png"));
}

// While one run puts its set in place, the folder is locked against every other run (which
// waits), so that two runs into one folder never mix; temporary files that killed runs left are
// removed then, and nothing else of the folder is touched.
TEST_F(RunOutputTest, ASetIsPutInPlaceUnderTheFoldersLock) {
    std::filesystem::create_directories(folder);
    const std::vector<std::string> stale = {".events.jsonl.123456", ".photo.png.7", ".probe.42"};
    for (const auto& name : stale) std::ofstream(folder / name) << "killed";
    const std::vector<std::string> kept = {".notes.1", ".0123456789abcdef.partial-abc123", "probe",
                                           "analytics.json.1"};
    for (const auto& name : kept) std::ofstream(folder / name) << "someone else's";

    int steps = 0;
    auto fault = RunOutput::write(folder, resultOf("later", false), [&] {
        ++steps;
        int other = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        EXPECT_NE(::flock(other, LOCK_EX | LOCK_NB), 0) << "another run could act now";
        ::close(other);
    });
    EXPECT_EQ(fault, kWritten);
    EXPECT_GT(steps, 0);
    auto expected = kept;
    expected.insert(expected.end(), {"analytics.json", "events.jsonl"});
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(namesIn(folder), expected);
    for (const auto& name : kept) EXPECT_EQ(read(folder / name), "someone else's") << name;
}

// A run killed at any step of writing its results leaves part of one run's set, never parts of
// two, and a folder holding analytics.json holds one whole set; the folder's other entries (the
// screen's video and screenshots, another run's video being written) are never touched, and the
// next run leaves no temporary file of the killed one.
TEST_F(RunOutputTest, AKillAtAnyStepLeavesPartOfOneRunsSet) {
    const auto otherVideo = std::string(".0123456789abcdef.partial-abc123");
    // A success, and a failure that writes fewer files than it removes.
    auto run = [](int which) { return resultOf(which ? "failure" : "success", which == 0); };
    std::map<std::string, std::string> sets[2];
    for (int which = 0; which < 2; ++which) {
        std::filesystem::remove_all(folder);
        ASSERT_EQ(RunOutput::write(folder, run(which)), kWritten);
        sets[which] = outputsIn(folder);
    }
    for (int earlier = 0; earlier < 2; ++earlier) {
        const int later = 1 - earlier;
        const auto& old = sets[earlier];
        const auto& now = sets[later];
        bool killed = true;
        for (int step = 1; killed; ++step) {
            std::filesystem::remove_all(folder);
            ASSERT_EQ(RunOutput::write(folder, run(earlier)), kWritten);
            std::filesystem::create_directories(folder / "screenshots");
            std::ofstream(folder / "screenshots" / "end.png") << "shot";
            std::ofstream(folder / "screen.mp4") << "video";
            std::ofstream(folder / otherVideo) << "being written";
            pid_t child = ::fork();
            ASSERT_GE(child, 0);
            if (child == 0) {
                int steps = 0;
                auto fault = RunOutput::write(folder, run(later), [&] {
                    if (++steps == step) ::raise(SIGKILL);
                });
                ::_exit(fault.empty() ? 0 : 1);
            }
            int status = 0;
            ASSERT_EQ(::waitpid(child, &status, 0), child);
            killed = WIFSIGNALED(status);
            ASSERT_TRUE(killed || WEXITSTATUS(status) == 0) << "step " << step;
            auto found = outputsIn(folder);
            EXPECT_TRUE(partOf(found, old) || partOf(found, now)) << "killed at step " << step;
            if (found.count("analytics.json")) {
                EXPECT_TRUE(found == old || found == now) << "killed at step " << step;
            }
            EXPECT_EQ(found == now, !killed) << "step " << step;
            ASSERT_EQ(RunOutput::write(folder, resultOf("next", false)), kWritten);
            EXPECT_EQ(namesIn(folder),
                      (std::vector<std::string>{otherVideo, "analytics.json", "events.jsonl",
                                                "screen.mp4", "screenshots"}))
                << "step " << step;
            EXPECT_EQ(read(folder / "screen.mp4"), "video") << "step " << step;
            EXPECT_EQ(read(folder / otherVideo), "being written") << "step " << step;
            EXPECT_EQ(read(folder / "screenshots" / "end.png"), "shot") << "step " << step;
        }
    }
}

// Runs writing into one folder at once take turns: the folder ends with one run's whole set.
TEST_F(RunOutputTest, RunsWritingAtOnceLeaveOneWholeSet) {
    constexpr int kRuns = 6;
    std::map<std::string, std::string> sets[kRuns];
    for (int run = 0; run < kRuns; ++run) {
        std::filesystem::remove_all(folder);
        ASSERT_EQ(RunOutput::write(folder, resultOf("run " + std::to_string(run), run % 2)),
                  kWritten);
        sets[run] = outputsIn(folder);
    }
    int start[2];
    ASSERT_EQ(::pipe(start), 0);
    std::vector<pid_t> children;
    for (int run = 0; run < kRuns; ++run) {
        pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            ::close(start[1]);
            char go;
            // All at once: each waits until the pipe is closed.
            while (::read(start[0], &go, 1) > 0) {
            }
            auto faults = RunOutput::write(folder, resultOf("run " + std::to_string(run), run % 2));
            ::_exit(faults.empty() ? 0 : 1);
        }
        children.push_back(child);
    }
    ::close(start[0]);
    ::close(start[1]);
    for (pid_t child : children) {
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    auto found = outputsIn(folder);
    EXPECT_TRUE(std::any_of(std::begin(sets), std::end(sets),
                            [&](const auto& set) { return set == found; }));
    auto names = namesIn(folder);
    EXPECT_TRUE(std::none_of(names.begin(), names.end(),
                             [](const std::string& name) { return name.starts_with("."); }));
}
