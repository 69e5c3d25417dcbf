#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "detector/PoseHeads.h"
#include "host/commands/CommandLine.h"
#include "host/run/RunOutput.h"
#include "host/run/ScenarioRunner.h"
#include "host/screen/ScreenVideoWriter.h"
#include "lumora/LumoraApi.h"
#include "platform/Rendering/ScreenPicture.h"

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

// Runs the command line in a child once `setup` ran there; standard output and error go to `out`
// and `err`. The exit status, or 128 + the signal that ended it.
int inChild(const std::vector<std::string>& arguments, const std::filesystem::path& out,
            const std::filesystem::path& err, const std::function<void()>& setup) {
    std::fflush(nullptr);
    pid_t child = ::fork();
    if (child == 0) {
        int o = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        int e = ::open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        ::dup2(o, STDOUT_FILENO);
        ::dup2(e, STDERR_FILENO);
        setup();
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

// Whose files the child of an unprivileged run owns: root's permissions would let it list any
// folder.
constexpr uid_t kUnprivileged = 65534;

// What a folder holds, every entry below it with a file's contents ("/" marks a folder).
std::map<std::string, std::string> snapshot(const std::filesystem::path& folder) {
    std::map<std::string, std::string> found;
    std::error_code error;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder, error)) {
        auto name = entry.path().lexically_relative(folder).string();
        if (entry.is_directory()) {
            found[name + "/"];
        } else {
            std::ifstream file(entry.path());
            found[name] = std::string(std::istreambuf_iterator<char>(file), {});
        }
    }
    return found;
}

std::string contents(const std::filesystem::path& path) {
    std::ifstream file(path);
    return std::string(std::istreambuf_iterator<char>(file), {});
}

}  // namespace

TEST_F(CommandLineTest, RejectsBadUseAndBadInputWithTheirStatuses) {
    auto out = (folder / "out").string();
    auto checked = (folder / "checked").string();  // a check's results folders, one a scenario
    auto malformed = file("malformed.json", R"({"checks": ["smile"]})");
    auto unmet = file("unmet.json", R"({"checks": [], "duration": 1, "expect": {"exit": 0}})");
    auto hugeExit =
        file("huge-exit.json", R"({"checks": [], "duration": 0, "expect": {"exit": 4294967296}})");
    // A video beside the scenario that is not there; this machine has no webcam either.
    auto noVideo = file("no-video.json", R"({"checks": [], "camera": {"video": "gone.mov"}})");
    auto noDevice = (folder / "video-none").string();
    // An example's video, not made yet: named plainly, with how it is made.
    std::filesystem::create_directories(folder / "examples");
    auto noExampleVideo =
        file("examples/film.json",
             R"({"checks": [], "camera": {"video": "../media/examples/a.mov"}, "expect": {}})");
    const auto exampleVideo = std::filesystem::canonical(folder) / "media/examples/a.mov";
    auto readme = file("README.md", "# Notes\n\nNeither a picture nor a film.\n");
    struct Case {
        std::vector<std::string> arguments;
        ExitStatus status;
        std::string message;  // in standard error, or for check in standard output
    } cases[] = {
        {{}, ExitStatus::usage, ""},
        {{"run"}, ExitStatus::usage, "run: SCENARIO is required"},
        {{"frob", malformed},
         ExitStatus::usage,
         R"(unknown command "frob" (commands: run, check, live, detect, help))"},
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
        {{"check", unmet, "--out", checked}, ExitStatus::badInput, "exit: expected 0, got 4"},
        {{"run", noVideo, "--out", out},
         ExitStatus::badInput,
         "cannot read video from '" + (folder / "gone.mov").string() + "'"},
        {{"check", noExampleVideo, "--out", checked},
         ExitStatus::badInput,
         "cannot read video from '" + exampleVideo.string() +
             "': No such file or directory (the real-face examples' videos are made, not "
             "committed: run scripts/fetch-media, then scripts/make-example-videos)"},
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
        {{"check", hugeExit, "--out", checked},
         ExitStatus::badInput,
         "expect.exit: expected an exit status, an integer from 0 to 255"},
        {{"run", unmet, "--out", out, "--window"}, ExitStatus::usage, "--window needs --realtime"},
        {{"run", unmet, "--out", out, "--screen-scale", "0"}, ExitStatus::usage, "--screen-scale"},
        {{"check", unmet, "--out", out, "--screen-scale", "5"},
         ExitStatus::usage,
         "--screen-scale"},
        {{"run", unmet, "--out", out, "--screen-scale", "nan"},
         ExitStatus::usage,
         "--screen-scale: expected a number from 0.25 to 4, not nan"},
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

// A usage error is one line in the program's voice: the words as typed, the closest name when one
// is near, and where the help is. Help and the version go to standard output.
TEST_F(CommandLineTest, UsageErrorsAreOneLineWithTheClosestNameAndTheHelp) {
    auto scenario = file("s.json", R"({"checks": [], "duration": 0})");
    auto usage = [](const std::string& command, const std::string& what) {
        const std::string help = command.empty() ? "--help" : command + " --help";
        return "lumora-capture: " + (command.empty() ? "" : command + ": ") + what +
               " (see `lumora-capture " + help + "`)\n";
    };
    struct Case {
        std::vector<std::string> arguments;
        std::string err;
    } errors[] = {
        {{}, usage("", "a command is required: run, check, live, detect or help")},
        {{"rn", scenario},
         usage("", R"(unknown command "rn" (commands: run, check, live, detect, help); )"
                   "did you mean `run`?")},
        {{"help", "chek"},
         usage("help", R"(unknown command "chek" (commands: run, check, live, detect, help); )"
                       "did you mean `check`?")},
        {{"run", scenario, "--scren", "a.mp4"},
         usage("run", "not expected: --scren a.mp4; did you mean `--screen`?")},
        {{"run", scenario, "--screen-scael=2", "--seed", "1"},
         usage("run", "not expected: --screen-scael=2; did you mean `--screen-scale`?")},
        {{"check", "--sed", "1", scenario},
         usage("check", "not expected: --sed; did you mean `--seed`?")},
        {{"run", scenario, "other.json"}, usage("run", "not expected: other.json")},
        {{"--verison"}, usage("", "not expected: --verison; did you mean `--version`?")},
        {{"live", "--no-windwo", "--lang", "xx"},
         usage("live", "not expected: --no-windwo; did you mean `--no-window`?")},
        {{"run"}, usage("run", "SCENARIO is required")},
        {{"detect", "--upsample", "9", scenario},
         usage("detect", "--upsample: expected a whole number from 1 to 4, not 9")},
        {{"run", scenario, "--seed", "x"},
         usage("run", "--seed x: expected a whole number from 0 to 18446744073709551615")},
    };
    for (const auto& c : errors) {
        auto result = invoke(c.arguments);
        EXPECT_EQ(result.status, int(ExitStatus::usage)) << c.err;
        EXPECT_EQ(result.err, c.err);
        EXPECT_EQ(result.out, "");
    }

    const std::string version = lumora::LumoraApi::shortVersion();
    struct Shown {
        std::vector<std::string> arguments;
        std::vector<std::string> out;  // each in standard output
    } shown[] = {
        {{"--version"}, {"lumora-capture " + version + " (build "}},
        {{"help"},
         {"Usage: lumora-capture [OPTIONS] [SUBCOMMAND]", "  help ", "Exit status: run and live 0",
          "2 a usage error", "docs/host-program.md"}},
        {{"help", "run"},
         {"Usage: lumora-capture run [OPTIONS] SCENARIO", "--seed N ", "--out DIR ",
          "default: out/ and the scenario's file name", "0.25 to 4 (default 2)", "one of de, en",
          "Exit status: 0 the host received the photo, 3 the user aborted",
          "docs/host-program.md"}},
        {{"check", "--help"}, {"Usage: lumora-capture check", "0 every scenario met its expect"}},
    };
    for (const auto& c : shown) {
        auto result = invoke(c.arguments);
        EXPECT_EQ(result.status, 0) << c.arguments.front();
        EXPECT_EQ(result.err, "");
        for (const auto& text : c.out) {
            EXPECT_NE(result.out.find(text), std::string::npos) << text << "\n" << result.out;
        }
    }
}

// Without --out, run writes into out/ and the scenario's file name, as live writes into out/live.
TEST_F(CommandLineTest, RunWithoutOutWritesIntoOutAndTheScenariosName) {
    auto scenario = file("first-try.json", R"({"checks": [], "duration": 0.2})");
    const auto previous = std::filesystem::current_path();
    std::filesystem::current_path(folder);
    auto result = invoke({"run", scenario});
    std::filesystem::current_path(previous);
    EXPECT_EQ(result.status, int(ExitStatus::durationEnded)) << result.err;
    EXPECT_TRUE(std::filesystem::is_regular_file(folder / "out" / "first-try" / "events.jsonl"));
    EXPECT_NE(result.out.find("Results in out/first-try\n"), std::string::npos) << result.out;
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

// The detector's answers go into events.jsonl when asked for, and never into the printed
// timeline, which they would flood.
TEST_F(CommandLineTest, RunLogsTheDetectorsAnswersOnlyWhenAsked) {
    auto scenario = file("face.json", R"({"checks": ["smileDetection"], "duration": 1,
        "timeline": [{"t": 0, "faces": [{"trackId": 1, "leftEye": [640, 295],
        "rightEye": [640, 425]}]}]})");
    for (bool asked : {false, true}) {
        std::vector<std::string> arguments{"run", scenario, "--out", (folder / "out").string()};
        if (asked) arguments.push_back("--log-faces");
        auto result = invoke(arguments);
        EXPECT_EQ(result.status, int(ExitStatus::durationEnded)) << result.err;
        std::ifstream events(folder / "out" / "events.jsonl");
        const std::string logged{std::istreambuf_iterator<char>(events), {}};
        EXPECT_EQ(logged.find(R"("event":"faces")") != std::string::npos, asked) << logged;
        EXPECT_EQ(result.out.find("faces"), std::string::npos) << result.out;
    }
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
    const auto aFolder = folder / "a-folder";
    std::filesystem::create_directories(aFolder);
    struct Case {
        std::vector<std::string> options;
        std::string error;
    } cases[] = {
        {{"--screen", missing}, missing + ": cannot be written (No such file or directory)"},
        {{"--screen", aFolder}, aFolder.string() + ": cannot be written (it is a folder)"},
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
    EXPECT_EQ(left, (std::vector<std::string>{"a-folder", "in-the-way", "s.json"}));
}

// Two outputs in one place (the video under the name of one of the run's own results, of a
// screenshot or of the screenshots folder, the screenshots folder under a result's name or the
// results folder's), or one inside a file output, would replace one another or fail after the
// capture: refused before it, naming both, with nothing made and an earlier run's results as they
// were.
TEST_F(CommandLineTest, NoOutputTakesThePlaceOfAnother) {
    auto scenario = file("x.json", R"({"checks": [], "duration": 0.2, "expect": {"exit": 4}})");
    const auto out = folder / "out";
    const auto res = folder / "res";
    ASSERT_EQ(invoke({"run", scenario, "--out", res}).status, int(ExitStatus::durationEnded));
    const auto shot = "00.200-end.png";
    const auto shots = folder / "shots";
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
        {{"run", scenario, "--out", out, "--screen", shots / shot, "--screenshots", shots},
         shot,
         shots},
        {{"run", scenario, "--out", out, "--screen", shots, "--screenshots", shots},
         "--screen " + shots.string(),
         "--screenshots " + shots.string()},
        {{"run", scenario, "--out", res, "--screenshots", res / "photo.png"},
         "--screenshots " + (res / "photo.png").string(),
         "photo.png in --out " + res.string()},
        {{"run", scenario, "--out", out, "--screenshots", out / "crop.png" / "x"},
         "lies inside",
         "crop.png in --out " + out.string()},
        {{"run", scenario, "--out", out, "--screenshots", out / "."},
         "--screenshots " + (out / ".").string(),
         "--out " + out.string()},
        {{"run", scenario, "--out", folder / "v.mp4" / "res", "--screen", folder / "v.mp4"},
         "would hold",
         "--out " + (folder / "v.mp4" / "res").string()},
        {{"check", scenario, "--out", folder, "--screenshots", folder / "x" / "events.jsonl"},
         "events.jsonl",
         folder / "x"},
    };
    const auto before = snapshot(folder);
    for (const auto& c : cases) {
        auto result = invoke(c.arguments);
        EXPECT_EQ(result.status, int(ExitStatus::usage)) << c.video;
        EXPECT_NE(result.err.find(c.video), std::string::npos) << result.err;
        EXPECT_NE(result.err.find(c.other), std::string::npos) << result.err;
        EXPECT_EQ(result.out, "") << "no capture ran";
        EXPECT_TRUE(snapshot(folder) == before) << c.video;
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
    const auto photo = detector_test::posePath("hopper/yaw+00.jpg");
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
            {"check", scenario, "--out", (folder / "checked").string()},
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
        int status = inChild(c.arguments, folder / "logs" / "out", folder / "logs" / "err", [] {
            rlimit size{8000, 8000};
            ::setrlimit(RLIMIT_FSIZE, &size);
        });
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

// A results folder holds one run's outputs (and its screen video and screenshots where the run
// puts them): a folder holding anything else is refused before the capture, naming what it holds,
// and left as it was; an earlier run's results are replaced, the rest of what the run writes there
// kept.
TEST_F(CommandLineTest, AResultsFolderHoldingOtherFilesIsRefusedBeforeTheCapture) {
    auto scenario = file("s.json", R"({"checks": [], "duration": 0.2})");
    const auto out = folder / "out";
    const std::vector<std::string> earlier = {"analytics.json", "events.jsonl", "screen.mp4",
                                              "screenshots/", "screenshots/00.100-end.png"};
    const std::vector<std::string> screen = {"--screen",       out / "screen.mp4",
                                             "--screenshots",  out / "screenshots",
                                             "--screen-scale", "0.25"};
    struct Case {
        std::vector<std::string> entries;  // "/" ends a folder
        std::vector<std::string> options;
        std::string refusal;  // empty: the run goes ahead
    } cases[] = {
        {{"probe"}, {}, out.string() + ": holds entries that are not this run's outputs (probe)"},
        {{"probe/", "probe/kept"}, {}, "(probe/)"},
        {{"a", "b", "c", "d", "e", "f", "g"}, {}, "(a, b, c, d, e and 2 more)"},
        {{"photo.png/"}, {}, (out / "photo.png").string() + ": cannot be written (Is a directory)"},
        {earlier, {}, "(screen.mp4, screenshots/); give the results an empty folder"},
        {earlier, screen, ""},
        {{".events.jsonl.123", "crop.png"}, {}, ""},
    };
    for (const auto& c : cases) {
        std::filesystem::remove_all(out);
        std::filesystem::create_directories(out);
        for (const auto& entry : c.entries) {
            entry.ends_with("/") ? void(std::filesystem::create_directories(out / entry))
                                 : void(std::ofstream(out / entry) << "the user's");
        }
        const auto before = snapshot(out);
        std::vector<std::string> arguments = {"run", scenario, "--out", out, "--seed", "0"};
        arguments.insert(arguments.end(), c.options.begin(), c.options.end());
        auto result = invoke(arguments);
        const auto after = snapshot(out);
        if (!c.refusal.empty()) {
            EXPECT_EQ(result.status, int(ExitStatus::badInput)) << c.refusal;
            EXPECT_NE(result.err.find(c.refusal), std::string::npos) << result.err;
            EXPECT_EQ(result.out, "") << "no capture ran";
            EXPECT_TRUE(after == before) << c.refusal;
            continue;
        }
        EXPECT_EQ(result.status, int(ExitStatus::durationEnded)) << result.err;
        for (const auto& [name, text] : before) {
            bool result = std::find(std::begin(RunOutput::kOutputs), std::end(RunOutput::kOutputs),
                                    name) != std::end(RunOutput::kOutputs);
            bool rewritten = result || name == "screen.mp4" || name.starts_with(".");
            EXPECT_EQ(after.count(name) && after.at(name) == text, !rewritten) << name;
        }
        EXPECT_EQ(hiddenIn(out), std::vector<std::string>{});
    }
}

// A video another run is writing into the results folder is never touched: a run asked to write
// its results there is refused before its capture, and one that found the folder empty before
// the video began writes its results beside it; the video then comes whole into place.
TEST_F(CommandLineTest, AVideoAnotherRunIsWritingIsNeverTouched) {
    auto scenario = file("s.json", R"({"checks": [], "duration": 0.2})");
    const auto out = folder / "out";
    std::filesystem::create_directories(out);
    std::string error;
    auto other = ScreenVideoWriter::create(out / "v.mp4", error);
    ASSERT_TRUE(other) << error;
    platform::ScreenPicture picture{16, 16, {}};
    picture.bgra.assign(16 * 16 * 4, 128);
    other->append(picture, 0);

    auto result = invoke({"run", scenario, "--out", out});
    EXPECT_EQ(result.status, int(ExitStatus::badInput));
    EXPECT_NE(result.err.find(ScreenVideoWriter::temporaryPrefix(out / "v.mp4")), std::string::npos)
        << result.err;
    EXPECT_EQ(result.out, "") << "no capture ran";

    EXPECT_EQ(RunOutput::write(out, RunResult{}), std::vector<std::string>{});
    other->append(picture, 1);
    EXPECT_EQ(other->finish(), std::nullopt);
    EXPECT_EQ(snapshot(out).size(), 3u) << "v.mp4, analytics.json, events.jsonl";
    EXPECT_TRUE(std::filesystem::is_regular_file(out / "v.mp4"));
}

// A folder the run can write into but not list (a drop folder, mode 0300) cannot be locked for
// the results: refused before the capture, as the results folder or the screenshots' (live shares
// this preparation, after it has named a path that is no camera).
TEST_F(CommandLineTest, AFolderThatCannotBeListedIsRefusedBeforeTheCapture) {
    auto scenario = file("s.json", R"({"checks": [], "duration": 0.2})");
    const auto mine = folder / "mine";  // the unprivileged user's
    const auto drop = mine / "drop";
    std::filesystem::create_directories(drop);
    std::filesystem::create_directories(folder / "logs");
    bool root = ::geteuid() == 0;
    if (root) {
        ASSERT_EQ(::chown(mine.c_str(), kUnprivileged, kUnprivileged), 0);
        ASSERT_EQ(::chown(drop.c_str(), kUnprivileged, kUnprivileged), 0);
    }
    ASSERT_EQ(::chmod(drop.c_str(), 0300), 0);
    const std::vector<std::string> commands[] = {
        {"run", scenario, "--out", drop},
        {"run", scenario, "--out", mine / "out", "--screenshots", drop},
    };
    for (const auto& command : commands) {
        int status = inChild(command, folder / "logs" / "out", folder / "logs" / "err", [root] {
            if (root && (::setgroups(0, nullptr) != 0 || ::setgid(kUnprivileged) != 0 ||
                         ::setuid(kUnprivileged) != 0)) {
                ::_exit(99);
            }
        });
        EXPECT_EQ(status, int(ExitStatus::badInput)) << command[3];
        EXPECT_EQ(contents(folder / "logs" / "err"),
                  "lumora-capture: " + drop.string() + ": cannot be listed (Permission denied)\n");
        EXPECT_EQ(contents(folder / "logs" / "out"), "") << "no capture ran";
        EXPECT_TRUE(snapshot(drop).empty());
    }
    ::chmod(drop.c_str(), 0700);
}

// A name too long for the system (a file name over NAME_MAX, a path over PATH_MAX with room for
// the files written inside a folder) is bad input before the capture, and nothing is made.
TEST_F(CommandLineTest, ANameTooLongIsRefusedBeforeTheCapture) {
    auto scenario = file("s.json", R"({"checks": [], "duration": 0.2})");
    const std::string name(256, 'n');
    auto deep = folder;
    while (deep.native().size() + 256 < 4096) deep /= std::string(200, 'd');
    const auto out = folder / "out";
    const std::vector<std::string> cases[] = {
        {"--out", out, "--screen", folder / (name + ".mp4")},
        {"--out", out, "--screenshots", folder / name},
        {"--out", out, "--screenshots", deep},
        {"--out", folder / name},
        {"--out", deep},
    };
    for (const auto& options : cases) {
        std::vector<std::string> arguments = {"run", scenario};
        arguments.insert(arguments.end(), options.begin(), options.end());
        auto result = invoke(arguments);
        EXPECT_EQ(result.status, int(ExitStatus::badInput)) << options.back().size();
        EXPECT_NE(result.err.find(options.back() + ": cannot be written (File name too long)"),
                  std::string::npos)
            << result.err;
        EXPECT_EQ(result.out, "") << "no capture ran";
        EXPECT_EQ(snapshot(folder).size(), 1u) << "only the scenario";
    }
}

// Eyes that make no upright face are warned of on standard error when the scenario is read.
TEST_F(CommandLineTest, EyesThatMakeNoUprightFaceAreWarnedOf) {
    auto scenario = file("sideways.json", R"({"checks": [], "duration": 0, "expect": {"exit": 4},
        "timeline": [{"t": 0, "faces": [{"trackId": 1, "leftEye": [560, 360], "rightEye": [720, 360]}]}]})");
    for (const char* command : {"run", "check"}) {
        auto result = invoke({command, scenario, "--out", (folder / "out").string()});
        EXPECT_EQ(result.err.rfind("lumora-capture: warning: " + scenario +
                                       ": timeline[0].faces[0]: leftEye [560, 360] and rightEye "
                                       "[720, 360] make no upright face: the face lies on its side",
                                   0),
                  0u)
            << result.err;
    }
}
