#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "host/CommandLine.h"
#include "host/ScenarioRunner.h"

using namespace host;

namespace {

// Runs the command line with the program name in front; keeps what it printed.
struct Invocation {
    int status = 0;
    std::string out, err;
};

Invocation invoke(std::vector<std::string> arguments) {
    arguments.insert(arguments.begin(), "lumora-capture");
    std::vector<const char*> argv;
    for (const auto& argument : arguments) argv.push_back(argument.c_str());
    ::testing::internal::CaptureStdout();
    ::testing::internal::CaptureStderr();
    Invocation result;
    result.status = CommandLine::main(int(argv.size()), argv.data());
    result.out = ::testing::internal::GetCapturedStdout();
    result.err = ::testing::internal::GetCapturedStderr();
    return result;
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

}  // namespace

TEST_F(CommandLineTest, RejectsBadUseAndBadInputWithTheirStatuses) {
    auto out = (folder / "out").string();
    auto malformed = file("malformed.json", R"({"checks": ["smile"]})");
    auto unmet = file("unmet.json", R"({"checks": [], "duration": 1, "expect": {"exit": 0}})");
    struct Case {
        std::vector<std::string> arguments;
        ExitStatus status;
        std::string message;  // in standard error, or for check in standard output
    } cases[] = {
        {{}, ExitStatus::usage, ""},
        {{"run", malformed}, ExitStatus::usage, "--out is required"},
        {{"run", malformed, "--out", out, "--seed", "many"}, ExitStatus::usage, ""},
        {{"run", malformed, "--out", out, "--lang", "xx"}, ExitStatus::usage, "--lang xx"},
        {{"run", malformed, "--out", out},
         ExitStatus::badInput,
         malformed + R"(: checks[0]: unknown check "smile")"},
        {{"run", (folder / "none.json").string(), "--out", out},
         ExitStatus::badInput,
         "none.json: cannot be read"},
        {{"check", unmet, "--out", out}, ExitStatus::badInput, "exit: expected 0, got 4"},
    };
    for (const auto& c : cases) {
        auto result = invoke(c.arguments);
        EXPECT_EQ(result.status, int(c.status)) << result.err;
        EXPECT_NE((result.err + result.out).find(c.message), std::string::npos)
            << result.err << result.out;
    }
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
