#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "host/commands/CommandLine.h"
#include "host/run/ScenarioRunner.h"

using namespace host;

namespace {

// Runs the command line with the program name in front; keeps what it printed.
struct Invocation {
    int status = 0;
    std::string out, err;
};

// Where invoke() sends standard output: captured, closed, or an open descriptor.
constexpr int kCaptured = -2;
constexpr int kClosed = -1;

Invocation invoke(std::vector<std::string> arguments, int output = kCaptured) {
    arguments.insert(arguments.begin(), "lumora-capture");
    std::vector<const char*> argv;
    for (const auto& argument : arguments) argv.push_back(argument.c_str());
    ::testing::internal::CaptureStderr();
    int saved = -1;
    if (output == kCaptured) {
        ::testing::internal::CaptureStdout();
    } else {
        std::fflush(stdout);
        saved = ::dup(STDOUT_FILENO);
        output == kClosed ? ::close(STDOUT_FILENO) : ::dup2(output, STDOUT_FILENO);
    }
    Invocation result;
    result.status = CommandLine::main(int(argv.size()), argv.data());
    if (saved < 0) {
        result.out = ::testing::internal::GetCapturedStdout();
    } else {
        ::dup2(saved, STDOUT_FILENO);
        ::close(saved);
    }
    result.err = ::testing::internal::GetCapturedStderr();
    return result;
}

// The `exit` of the `end` event in a results folder's events.jsonl; -1 without one.
int loggedExit(const std::filesystem::path& out) {
    std::ifstream events(out / "events.jsonl");
    int exit = -1;
    for (std::string line; std::getline(events, line);) {
        auto event = nlohmann::json::parse(line);
        if (event["event"] == "end") exit = event["exit"];
    }
    return exit;
}

class CommandLineTest : public ::testing::Test {
  protected:
    void TearDown() override { std::filesystem::remove_all(folder); }

    std::string file(const std::string& name, const std::string& text) {
        std::filesystem::create_directories(folder);
        auto path = (folder / name).string();
        std::ofstream(path) << text;
        return path;
    }

    std::filesystem::path folder = std::filesystem::temp_directory_path() /
                                   ("lumora-command-line-" + std::to_string(::getpid()));
};

// The readable timeline's `end` line in what a run printed; empty without one.
std::string printedEnd(const std::string& out) {
    auto at = out.rfind("  end  ");
    return at == std::string::npos ? "" : out.substr(at, out.find('\n', at) - at);
}

// Files whose name starts with a dot in the folder or below: temporary files left.
std::vector<std::string> hiddenIn(const std::filesystem::path& folder) {
    std::vector<std::string> hidden;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
        if (entry.path().filename().string().starts_with(".")) hidden.push_back(entry.path());
    }
    return hidden;
}

// Runs the command line in a child limited to files of `limit` bytes; standard output and error
// go to `out` and `err` in `folder`. The exit status, or 128 + the signal that ended it.
int underSizeLimit(const std::vector<std::string>& arguments, rlim_t limit,
                   const std::filesystem::path& out, const std::filesystem::path& err) {
    std::fflush(nullptr);
    pid_t child = ::fork();
    if (child == 0) {
        int o = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        int e = ::open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        ::dup2(o, STDOUT_FILENO);
        ::dup2(e, STDERR_FILENO);
        rlimit size{limit, limit};
        ::setrlimit(RLIMIT_FSIZE, &size);
        std::vector<const char*> argv = {"lumora-capture"};
        for (const auto& argument : arguments) argv.push_back(argument.c_str());
        int status = CommandLine::main(int(argv.size()), argv.data());
        std::fflush(nullptr);
        ::_exit(status);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    return WIFSIGNALED(status) ? 128 + WTERMSIG(status) : WEXITSTATUS(status);
}

std::string contents(const std::filesystem::path& path) {
    std::ifstream file(path);
    return std::string(std::istreambuf_iterator<char>(file), {});
}

}  // namespace

TEST_F(CommandLineTest, RejectsBadUseAndBadInputWithTheirStatuses) {
    auto out = (folder / "out").string();
    auto malformed = file("malformed.json", R"({"checks": ["smile"]})");
    auto unmet = file("unmet.json", R"({"checks": [], "duration": 1, "expect": {"exit": 0}})");
    auto hugeExit =
        file("huge-exit.json", R"({"checks": [], "duration": 0, "expect": {"exit": 4294967296}})");
    // A video beside the scenario that is not there; this machine has no webcam either.
    auto noVideo = file("no-video.json", R"({"checks": [], "camera": {"video": "gone.mov"}})");
    auto noDevice = (folder / "video-none").string();
    auto readme = file("README.md", "# Notes\n\nNeither a picture nor a film.\n");
    struct Case {
        std::vector<std::string> arguments;
        ExitStatus status;
        std::string message;  // in standard error, or for check in standard output
    } cases[] = {
        {{}, ExitStatus::usage, ""},
        {{"run", malformed}, ExitStatus::usage, "--out is required"},
        {{"frob", malformed},
         ExitStatus::usage,
         R"(unknown command "frob" (commands: run, check, live, detect))"},
        {{"run", malformed, "--out", out, "--seed", "many"}, ExitStatus::usage, "--seed many"},
        {{"run", malformed, "--out", out, "--seed", "-1"},
         ExitStatus::usage,
         "--seed -1: expected"},
        {{"run", malformed, "--out", out, "--seed", "99999999999999999999999"},
         ExitStatus::usage,
         "--seed 99999999999999999999999: expected a whole number from 0 to "
         "18446744073709551615"},
        {{"check", unmet, "--out", out, "--seed", "-1"}, ExitStatus::usage, "--seed -1"},
        {{"run", malformed, "--out", out, "--lang", "xx"}, ExitStatus::usage, "--lang xx"},
        {{"run", malformed, "--out", out},
         ExitStatus::badInput,
         malformed + R"(: checks[0]: unknown check "smile")"},
        {{"run", (folder / "none.json").string(), "--out", out},
         ExitStatus::badInput,
         "none.json: cannot be read"},
        {{"run", folder.string(), "--out", out},
         ExitStatus::badInput,
         folder.string() + ": cannot be read (a folder, not a file)"},
        {{"check", unmet, "--out", out}, ExitStatus::badInput, "exit: expected 0, got 4"},
        {{"run", noVideo, "--out", out},
         ExitStatus::badInput,
         "cannot read video from '" + (folder / "gone.mov").string() + "'"},
        {{"live", "--device", noDevice, "--out", out},
         ExitStatus::badInput,
         "lumora-capture: no camera found at '" + noDevice + "' (choose another with --device)\n"},
        {{"live", "--device", "/dev/null", "--out", out},
         ExitStatus::badInput,
         "lumora-capture: '/dev/null' is not a camera device (choose another with --device)\n"},
        {{"detect", readme},
         ExitStatus::badInput,
         "lumora-capture: " + readme +
             ": not a picture or film read here (PNG or JPEG photos; QuickTime or MP4, "
             "Matroska or WebM, AVI, MPEG-TS, YUV4MPEG films)\n"},
        {{"live", "--device", "", "--out", out},
         ExitStatus::usage,
         "--device: expected the path of a webcam"},
        {{"live", "--checks", "smileDetection,nod"},
         ExitStatus::usage,
         R"(--checks: unknown check "nod")"},
        {{"live", "--lang", "xx"}, ExitStatus::usage, "--lang xx"},
        {{"run", unmet, "--out", ""},
         ExitStatus::badInput,
         "lumora-capture: \"\": an empty path names no folder"},
        {{"check", hugeExit, "--out", out},
         ExitStatus::badInput,
         "expect.exit: expected an exit status, an integer from 0 to 255"},
        {{"run", unmet, "--out", out, "--window"}, ExitStatus::usage, "--window needs --realtime"},
        {{"run", unmet, "--out", out, "--screen-scale", "0"}, ExitStatus::usage, "--screen-scale"},
        {{"check", unmet, "--out", out, "--screen-scale", "5"},
         ExitStatus::usage,
         "--screen-scale"},
        {{"run", unmet, "--out", out, "--screen-scale", "nan"},
         ExitStatus::usage,
         "--screen-scale: expected a number, not nan"},
        {{"run", unmet, "--out", out, "--screen", ""},
         ExitStatus::usage,
         "--screen: expected the path of a file"},
        {{"check", unmet, "--screenshots", ""},
         ExitStatus::usage,
         "--screenshots: expected the path of a folder"},
    };
    for (const auto& c : cases) {
        auto result = invoke(c.arguments);
        EXPECT_EQ(result.status, int(c.status)) << result.err;
        EXPECT_NE((result.err + result.out).find(c.message), std::string::npos)
            << result.err << result.out;
    }
}

// A run that cannot start on its camera leaves no empty folders; one that existed stays.
TEST_F(CommandLineTest, ACaptureThatCannotStartLeavesNoFolderItMade) {
    auto video = file("no-video.json", R"({"checks": [], "camera": {"video": "gone.mov"}})");
    auto device = (folder / "video-none").string();
    std::filesystem::create_directories(folder / "kept");
    for (const auto& out : {folder / "made" / "out", folder / "kept"}) {
        EXPECT_EQ(invoke({"run", video, "--out", out.string()}).status, int(ExitStatus::badInput));
        EXPECT_EQ(invoke({"live", "--device", device, "--out", out.string()}).status,
                  int(ExitStatus::badInput));
    }
    EXPECT_FALSE(std::filesystem::exists(folder / "made"));
    EXPECT_TRUE(std::filesystem::is_directory(folder / "kept"));
}

// A scenario file may name a video of any length; the message shows a cut of it.
TEST_F(CommandLineTest, NamesALongVideoPathByACut) {
    const std::string name(100000, 'a');
    auto scenario = file("long.json", R"({"checks": [], "camera": {"video": ")" + name + R"("}})");
    auto result = invoke({"run", scenario, "--out", (folder / "out").string()});
    EXPECT_EQ(result.status, int(ExitStatus::badInput));
    EXPECT_NE(result.err.find("aaaa…aaaa"), std::string::npos) << result.err;
    EXPECT_NE(result.err.find("aaaa': File name too long"), std::string::npos) << result.err;
    EXPECT_LT(result.err.size(), 400u);
}

// Without a usable temporary directory, check without --out says so instead of aborting.
TEST_F(CommandLineTest, CheckWithoutATemporaryDirectoryIsBadInput) {
    auto scenario = file("x.json", R"({"checks": [], "duration": 0, "expect": {"exit": 4}})");
    const char* saved = std::getenv("TMPDIR");
    std::string previous = saved ? saved : "";
    for (const auto& tmpdir : {(folder / "missing").string(), scenario}) {
        ::setenv("TMPDIR", tmpdir.c_str(), 1);
        auto result = invoke({"check", scenario});
        EXPECT_EQ(result.status, int(ExitStatus::badInput));
        EXPECT_EQ(
            result.err.rfind("lumora-capture: no temporary directory for the results (TMPDIR \"" +
                                 tmpdir + "\": ",
                             0),
            0u)
            << result.err;
    }
    saved ? ::setenv("TMPDIR", previous.c_str(), 1) : ::unsetenv("TMPDIR");
}

TEST_F(CommandLineTest, RunWritesTheResultsAndAnswersTheOutcome) {
    auto scenario = file("close.json", R"({"checks": ["smileDetection"], "duration": 5,
        "actions": [{"t": 1, "do": "close"}]})");
    auto result = invoke({"run", scenario, "--out", (folder / "out").string(), "--seed", "7"});
    EXPECT_EQ(result.status, int(ExitStatus::aborted));
    EXPECT_NE(result.out.find("aborted"), std::string::npos) << "the timeline on standard output";
    EXPECT_TRUE(std::filesystem::exists(folder / "out" / "events.jsonl"));
    EXPECT_TRUE(std::filesystem::exists(folder / "out" / "analytics.json"));
    EXPECT_FALSE(std::filesystem::exists(folder / "out" / "photo.png"));
}

// A long run must not be lost to an output folder that cannot take its results: the folder is
// checked before the capture starts.
TEST_F(CommandLineTest, RunChecksTheOutputFolderBeforeTheCapture) {
    auto scenario = file("s.json", R"({"checks": [], "duration": 1})");
    auto inTheWay = file("in-the-way", "a file");
    auto result = invoke({"run", scenario, "--out", inTheWay});
    EXPECT_EQ(result.status, int(ExitStatus::badInput));
    EXPECT_EQ(result.err, "lumora-capture: " + inTheWay + ": is not a folder\n");
    EXPECT_EQ(result.out, "") << "no capture ran";
}

// The screen's video and screenshots are checked before the capture too; nothing is left behind,
// not even the results folder made for the run.
TEST_F(CommandLineTest, RunChecksTheScreenOutputsBeforeTheCapture) {
    auto scenario = file("s.json", R"({"checks": [], "duration": 1})");
    auto inTheWay = file("in-the-way", "a file");
    auto missing = (folder / "missing" / "screen.mp4").string();
    struct Case {
        std::vector<std::string> options;
        std::string error;
    } cases[] = {
        {{"--screen", missing}, missing + ": cannot be written (No such file or directory)"},
        {{"--screen", folder.string()}, folder.string() + ": cannot be written (it is a folder)"},
        {{"--screenshots", inTheWay}, inTheWay + ": is not a folder"},
    };
    for (const auto& c : cases) {
        std::vector<std::string> arguments = {"run", scenario, "--out", (folder / "out").string()};
        arguments.insert(arguments.end(), c.options.begin(), c.options.end());
        auto result = invoke(arguments);
        EXPECT_EQ(result.status, int(ExitStatus::badInput));
        EXPECT_EQ(result.err, "lumora-capture: " + c.error + "\n");
        EXPECT_EQ(result.out, "") << "no capture ran";
    }
    std::vector<std::string> left;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        left.push_back(entry.path().filename().string());
    }
    std::sort(left.begin(), left.end());
    EXPECT_EQ(left, (std::vector<std::string>{"in-the-way", "s.json"}));
}

// A video asked for under the name of one of the run's own results, or of a screenshot, would
// replace it or be replaced: refused before the capture, naming both.
TEST_F(CommandLineTest, TheVideoCannotTakeTheNameOfAnotherOutput) {
    auto scenario = file("x.json", R"({"checks": [], "duration": 0.2, "expect": {"exit": 4}})");
    const auto out = folder / "out";
    const auto shot = "00.200-end.png";
    struct Case {
        std::vector<std::string> arguments;
        std::string video, other;  // named in the message
    } cases[] = {
        {{"run", scenario, "--out", out, "--screen", out / "photo.png"}, "photo.png", out},
        {{"run", scenario, "--out", out, "--screen", out / "." / "events.jsonl"},
         "events.jsonl",
         out},
        {{"live", "--out", out, "--screen", out / "analytics.json"}, "analytics.json", out},
        {{"check", scenario, "--out", folder, "--screen", out / ".." / "x" / "crop.png"},
         "crop.png",
         folder / "x"},
        {{"run", scenario, "--out", out, "--screen", folder / "shots" / shot, "--screenshots",
          folder / "shots"},
         shot,
         folder / "shots"},
    };
    for (const auto& c : cases) {
        auto result = invoke(c.arguments);
        EXPECT_EQ(result.status, int(ExitStatus::usage)) << c.video;
        EXPECT_NE(result.err.find(c.video), std::string::npos) << result.err;
        EXPECT_NE(result.err.find(c.other), std::string::npos) << result.err;
        EXPECT_EQ(result.out, "") << "no capture ran";
        EXPECT_FALSE(std::filesystem::exists(out)) << c.video;
    }
}

// The video and the screenshots inside the results folder, as the README's first run puts them,
// stay there run after run beside the results.
TEST_F(CommandLineTest, TheScreenOutputsLiveInTheResultsFolder) {
    auto scenario = file("s.json", R"({"checks": [], "duration": 0.2})");
    const auto out = folder / "out";
    for (int run = 0; run < 2; ++run) {
        auto result =
            invoke({"run", scenario, "--out", out, "--seed", "0", "--screen", out / "screen.mp4",
                    "--screenshots", out / "screenshots", "--screen-scale", "0.25"});
        EXPECT_EQ(result.status, int(ExitStatus::durationEnded)) << result.err;
        for (const auto& name : {"screen.mp4", "screenshots/00.200-end.png", "events.jsonl"}) {
            EXPECT_TRUE(std::filesystem::is_regular_file(out / name)) << name << ", run " << run;
        }
    }
}

// Each scenario of a check gets a video and screenshots of its own.
TEST_F(CommandLineTest, CheckWatchesEachScenarioOnItsOwn) {
    const std::string text = R"({"checks": [], "duration": 0.5, "expect": {"exit": 4}})";
    auto first = file("a.json", text);
    auto second = file("b.json", text);
    auto result = invoke({"check", first, second, "--out", (folder / "out").string(), "--screen",
                          (folder / "screen.mp4").string(), "--screenshots",
                          (folder / "shots").string(), "--screen-scale", "0.25"});
    EXPECT_EQ(result.status, int(ExitStatus::success)) << result.out << result.err;
    for (const char* name : {"a", "b"}) {
        EXPECT_TRUE(std::filesystem::exists(folder / ("screen-" + std::string(name) + ".mp4")));
        EXPECT_TRUE(std::filesystem::exists(folder / "shots" / name / "00.500-end.png"));
    }
}

// Without --out, check writes into a fresh private folder of its own and names it; scenarios
// with the same file name get separate result folders.
TEST_F(CommandLineTest, CheckWritesIntoAFreshPrivateFolderOneSubfolderPerScenario) {
    const std::string text = R"({"checks": [], "duration": 0, "expect": {"exit": 4}})";
    std::filesystem::create_directories(folder / "a");
    std::filesystem::create_directories(folder / "b");
    auto first = file("a/x.json", text);
    auto second = file("b/x.json", text);

    std::vector<std::filesystem::path> outputs;
    for (int i = 0; i < 2; ++i) {
        auto result = invoke({"check", first, second});
        EXPECT_EQ(result.status, int(ExitStatus::success)) << result.out;
        EXPECT_NE(result.out.find("PASS " + second + " (results in x-2/)"), std::string::npos)
            << result.out;
        auto at = result.out.find("outputs in ");
        ASSERT_NE(at, std::string::npos) << result.out;
        std::filesystem::path output = result.out.substr(at + 11, result.out.size() - at - 12);
        outputs.push_back(output);
        EXPECT_EQ(std::filesystem::status(output).permissions(), std::filesystem::perms::owner_all);
        EXPECT_TRUE(std::filesystem::exists(output / "x" / "events.jsonl"));
        EXPECT_TRUE(std::filesystem::exists(output / "x-2" / "events.jsonl"));
    }
    EXPECT_NE(outputs[0], outputs[1]) << "each check has a folder of its own";
    for (const auto& output : outputs) std::filesystem::remove_all(output);
}

// A command whose standard output cannot be written (a full disk, a closed descriptor) fails and
// says so, as any output that cannot be written does; a run's log then ends with that exit.
TEST_F(CommandLineTest, StandardOutputThatCannotBeWrittenFailsTheCommand) {
    auto scenario = file("s.json", R"({"checks": [], "duration": 0.2, "expect": {"exit": 4}})");
    const auto photo = std::string(LUMORA_TEST_DATA_DIR) + "/pose/hopper/yaw+00.jpg";
    const int full = ::open("/dev/full", O_WRONLY | O_CLOEXEC);
    ASSERT_GE(full, 0);
    const struct {
        int output;
        std::string reason;
    } outputs[] = {{full, "No space left on device"}, {kClosed, "Bad file descriptor"}};
    for (const auto& output : outputs) {
        const auto out = folder / "out";
        const std::vector<std::string> commands[] = {
            {"detect", photo},
            {"run", scenario, "--out", out.string()},
            {"check", scenario, "--out", out.string()},
        };
        for (const auto& command : commands) {
            auto result = invoke(command, output.output);
            EXPECT_EQ(result.status, int(ExitStatus::badInput)) << command[0];
            EXPECT_EQ(result.err, "lumora-capture: standard output: cannot be written (" +
                                      output.reason + ")\n")
                << command[0];
        }
        EXPECT_EQ(loggedExit(out), int(ExitStatus::badInput)) << "run's log, " << output.reason;
    }
    ::close(full);
}

// A screen output that cannot be written fails the run; its log ends with the exit the process
// ends with, not the capture's.
TEST_F(CommandLineTest, AScreenOutputThatFailsEndsTheLogWithTheProcesssExit) {
    auto scenario = file("s.json", R"({"checks": [], "duration": 0.2})");
    auto run = [&](const std::string& shots) {
        return invoke({"run", scenario, "--out", (folder / "out").string(), "--seed", "0",
                       "--screenshots", (folder / shots).string()});
    };
    ASSERT_EQ(run("first").status, int(ExitStatus::durationEnded));
    // A folder in the way of a screenshot's name, as the first run named it.
    const auto name = std::filesystem::directory_iterator(folder / "first")->path().filename();
    std::filesystem::create_directories(folder / "second" / name / "inside");
    auto result = run("second");
    EXPECT_EQ(result.status, int(ExitStatus::badInput));
    EXPECT_NE(result.err.find((folder / "second" / name).string()), std::string::npos)
        << result.err;
    EXPECT_EQ(loggedExit(folder / "out"), int(ExitStatus::badInput));
    EXPECT_NE(printedEnd(result.out).find("exit=1"), std::string::npos) << printedEnd(result.out);
}

// A file that reaches the size limit is a failed write naming it (every one that failed), never
// the end of the program by SIGXFSZ: no temporary file is left, and the printed timeline ends
// with the exit the process ends with.
TEST_F(CommandLineTest, AFileSizeLimitFailsTheWritesItStops) {
    auto scenario = file("s.json", R"({"checks": [], "duration": 1})");
    const auto smile = std::string(LUMORA_EXAMPLES_DIR) + "/smile-and-left-turn.json";
    const auto out = folder / "out";
    struct Case {
        std::vector<std::string> arguments;
        std::vector<std::string> unwritten;  // named on standard error
    } cases[] = {
        {{"run", scenario, "--out", out, "--screen", folder / "screen.mp4", "--screen-scale", "1"},
         {folder / "screen.mp4"}},
        {{"run", scenario, "--out", out, "--screenshots", folder / "shots", "--screen-scale", "1"},
         {folder / "shots" / "01.000-end.png"}},
        {{"run", smile, "--out", out, "--seed", "0"}, {out / "photo.png", out / "crop.png"}},
    };
    for (const auto& c : cases) {
        const auto& what = c.unwritten.front();
        std::filesystem::remove_all(out);
        ASSERT_TRUE(std::filesystem::create_directories(folder / "logs") ||
                    std::filesystem::is_directory(folder / "logs"));
        int status =
            underSizeLimit(c.arguments, 8000, folder / "logs" / "out", folder / "logs" / "err");
        EXPECT_EQ(status, int(ExitStatus::badInput)) << what;
        auto err = contents(folder / "logs" / "err");
        for (const auto& file : c.unwritten) {
            EXPECT_NE(err.find(file + ": cannot be written (File too large)"), std::string::npos)
                << err;
        }
        EXPECT_NE(printedEnd(contents(folder / "logs" / "out")).find("exit=1"), std::string::npos)
            << what;
        std::filesystem::remove_all(folder / "logs");
        EXPECT_EQ(hiddenIn(folder), std::vector<std::string>{}) << what;
    }
}

// FFmpeg's own log lines stay off standard error: the program's message names the file and why.
TEST_F(CommandLineTest, FFmpegsOwnLinesStayOffStandardError) {
    // An MP4 that ends after its first box: the demuxer complains that it holds no index.
    file("cut.mp4", std::string("\0\0\0\x14"
                                "ftypisom\0\0\x02\0isom",
                                20));
    auto scenario = file("s.json", R"({"checks": [], "camera": {"video": "cut.mp4"}})");
    auto result = invoke({"run", scenario, "--out", (folder / "out").string()});
    EXPECT_EQ(result.status, int(ExitStatus::badInput));
    EXPECT_NE(result.err.find("cut.mp4"), std::string::npos) << result.err;
    EXPECT_EQ(result.err.find(" @ 0x"), std::string::npos) << result.err;
}
