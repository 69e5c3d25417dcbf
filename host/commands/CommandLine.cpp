#include "host/commands/CommandLine.h"

#include <unistd.h>

#include <CLI/CLI.hpp>
#include <algorithm>
#include <cerrno>
#include <charconv>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

extern "C" {
#include <libavutil/log.h>
}

#include "host/commands/DetectCommand.h"
#include "host/commands/StandardOutput.h"
#include "host/commands/UsageMessage.h"
#include "host/run/ExpectChecker.h"
#include "host/run/ProgressLine.h"
#include "host/run/RunOutput.h"
#include "host/run/RunProgress.h"
#include "host/run/ScenarioRunner.h"
#include "host/scenario/ScenarioDocument.h"
#include "host/scenario/ScenarioParser.h"
#include "host/screen/ScreenOutputs.h"
#include "lumora/LumoraApi.h"
#include "platform/CameraInput/WebcamFrameSource.h"

namespace {

using host::ExitStatus;

constexpr const char* kProgram = "lumora-capture";

int exitCode(ExitStatus status) {
    return static_cast<int>(status);
}

int badInput(const std::string& message) {
    std::cerr << kProgram << ": " << message << "\n";
    return exitCode(ExitStatus::badInput);
}

// A usage error of `command`: one line, with the pointer to its help.
int usageError(const std::string& command, const std::string& message) {
    std::cerr << host::UsageMessage::line(command, message) << "\n";
    return exitCode(ExitStatus::usage);
}

// The scenario at `path`, or the message that names the file and the place in it. What it may
// not mean as written is told on standard error.
std::optional<host::Scenario> load(const std::string& path, std::string& error) {
    auto parsed = host::ScenarioParser::parseFile(path);
    if (!parsed) {
        error = parsed.error.starts_with(path) ? parsed.error : path + ": " + parsed.error;
        return std::nullopt;
    }
    for (const auto& warning : host::ScenarioParser::warnings(*parsed.scenario)) {
        std::cerr << kProgram << ": warning: " << path << ": " << warning << "\n";
    }
    return parsed.scenario;
}

// Makes the string tables speak `code`; false when the library has no table for that language.
bool chooseLanguage(const std::string& code) {
    ::setenv("LANGUAGE", code.c_str(), 1);
    auto primary = [](std::string tag) {
        for (auto& c : tag) c = char(std::tolower(static_cast<unsigned char>(c)));
        return tag.substr(0, tag.find_first_of("-_"));
    };
    return primary(lumora::LumoraApi::bundle()->preferredLocalization()) == primary(code);
}

// A seed as the command line gives it: a whole number that fits 64 bits unsigned, or nothing.
std::optional<std::uint64_t> seedValue(const std::string& text) {
    std::uint64_t value = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || error != std::errc() || end != text.data() + text.size()) {
        return std::nullopt;
    }
    return value;
}

int unknownLanguage(const std::string& command, const std::string& code) {
    return usageError(command,
                      "--lang " + code + ": the library has no instructions in that language");
}

int badSeed(const std::string& command, const std::string& text) {
    return usageError(
        command, "--seed " + text + ": expected a whole number from 0 to 18446744073709551615");
}

// Progress on standard error while a run lasts, when standard error is a terminal; with a video
// of the screen, its pictures are counted too.
std::unique_ptr<host::RunProgress> progressFor(const host::Scenario& scenario,
                                               host::RunOptions& options) {
    if (!::isatty(STDERR_FILENO)) return nullptr;
    auto progress = std::make_unique<host::RunProgress>(std::cerr, scenario.duration);
    auto* screen = dynamic_cast<host::ScreenOutputs*>(options.screen);
    options.progress = [shown = progress.get(), screen](double t, long frames) {
        shown->update(t, frames, screen && screen->hasVideo() ? screen->pictures() : -1);
    };
    return progress;
}

struct RunArguments {
    std::string scenario;
    std::string out;
    bool realtime = false;
    std::string seed;
    bool seeded = false;
    std::string lang;
    bool logFaces = false;
    host::ScreenRequest screen;
};

// How to make a missing video of the real-face examples, which is never committed; or nothing.
std::string missingMediaHint(const std::string& video) {
    const std::string folder = "media/examples/";
    if (!video.starts_with(folder) && video.find("/" + folder) == std::string::npos) return "";
    std::error_code error;
    if (std::filesystem::symlink_status(video, error).type() !=
        std::filesystem::file_type::not_found) {
        return "";
    }
    return " (the real-face examples' videos are made, not committed: run scripts/fetch-media, "
           "then scripts/make-example-videos)";
}

// Plays `scenario`, with progress on a terminal and, when `printEvents`, the timeline on standard
// output; nothing, with `error` naming the file or device, when its pictures or detector cannot
// be set up. The progress line is gone when it returns.
std::optional<host::RunResult> play(const host::Scenario& scenario, host::RunOptions options,
                                    bool printEvents, std::string& error) {
    auto progress = progressFor(scenario, options);
    if (printEvents) {
        options.listener = [&progress](const host::Event& event) {
            if (progress) progress->clear();
            // The end tells the process's exit, known once the results are written; the
            // detector's answers, many a second, are for events.jsonl only.
            if (event.name != "end" && event.name != "faces") {
                std::cout << event.readable() << std::endl;
            }
        };
    }
    try {
        return host::ScenarioRunner::run(scenario, options);
    } catch (const host::RunSetupError& setup) {
        error = setup.what() + missingMediaHint(scenario.camera.video);
        return std::nullopt;
    }
}

// The outermost of `folder` and its parents that does not exist yet; empty when `folder` exists.
std::filesystem::path firstMissing(const std::filesystem::path& folder) {
    std::error_code error, absent;
    std::filesystem::path missing;
    for (auto path = std::filesystem::absolute(folder, error);
         !error && std::filesystem::symlink_status(path, absent).type() ==
                       std::filesystem::file_type::not_found;
         path = path.parent_path()) {
        missing = path;
        if (path == path.parent_path()) break;
    }
    return missing;
}

// Removes the folders that preparing `folder` created, from it up to `created`, while empty.
void removeCreated(const std::filesystem::path& folder, const std::filesystem::path& created) {
    if (created.empty()) return;
    std::error_code error;
    for (auto path = std::filesystem::absolute(folder, error);
         !error && std::filesystem::remove(path, error) && path != created;
         path = path.parent_path()) {
    }
}

// The run's `end` event; null without one.
host::Event* endOf(host::RunResult& result) {
    for (auto event = result.events.rbegin(); event != result.events.rend(); ++event) {
        if (event->name == "end") return &*event;
    }
    return nullptr;
}

// Makes the run's `end` event tell the exit status the process ends with.
void endsWith(host::RunResult& result, ExitStatus status) {
    if (auto* end = endOf(result)) end->fields["exit"] = exitCode(status);
}

// Names each file that could not be written; bad input when there is one.
int reportFaults(const std::vector<std::string>& faults, int status) {
    for (const auto& fault : faults) std::cerr << kProgram << ": " << fault << "\n";
    return faults.empty() ? status : exitCode(ExitStatus::badInput);
}

// Plays `scenario` and writes its results into `out`; answers the exit status.
int capture(const std::string& command, const host::Scenario& scenario, const std::string& out,
            host::RunOptions options, const host::ScreenRequest& screenRequest) {
    if (auto collision = screenRequest.collision(out)) return usageError(command, *collision);
    // Before the capture, which may be long: a folder that cannot take the results would lose it.
    if (auto fault = screenRequest.nameFault(out)) return badInput(*fault);
    auto created = firstMissing(out);
    const auto& shots = screenRequest.screenshots;
    auto shotsCreated = shots.empty() ? std::filesystem::path() : firstMissing(shots);
    if (auto fault = host::RunOutput::prepareResults(out, screenRequest.entriesIn(out))) {
        removeCreated(out, created);
        return badInput(*fault);
    }
    // A run that never started leaves nothing behind.
    auto neverStarted = [&](const std::string& message) {
        if (!shots.empty()) removeCreated(shots, shotsCreated);
        removeCreated(out, created);
        return badInput(message);
    };
    std::string error;
    auto screen = host::ScreenOutputs::create(screenRequest, options.realtime, error, std::cerr);
    if (!screen) return neverStarted(error);
    options.screen = screen.get();
    auto played = play(scenario, options, true, error);
    auto faults = screen->finish();
    if (!played) return neverStarted(error);
    host::RunResult& result = *played;
    // A video or a timeline that could not be written fails the command: the log tells so.
    if (!faults.empty() || !std::cout.flush()) endsWith(result, ExitStatus::badInput);
    auto unwritten = host::RunOutput::write(out, result);
    faults.insert(faults.end(), unwritten.begin(), unwritten.end());
    int status = reportFaults(faults, exitCode(result.exitStatus));
    endsWith(result, ExitStatus(status));
    if (auto* end = endOf(result)) std::cout << end->readable() << std::endl;
    if (unwritten.empty()) std::cout << "Results in " << out << "\n";
    return status;
}

int runCommand(const RunArguments& arguments) {
    std::string error;
    auto scenario = load(arguments.scenario, error);
    if (!scenario) return badInput(error);
    host::RunOptions options;
    options.realtime = arguments.realtime;
    if (arguments.seeded) options.seed = seedValue(arguments.seed);
    options.logFaces = arguments.logFaces;
    return capture("run", *scenario, arguments.out, options, arguments.screen);
}

struct LiveArguments {
    std::string device = "/dev/video0";
    std::string checks = "smileDetection";
    std::string out = "out/live";
    std::string lang;
    host::ScreenRequest screen;
};

// A person in front of the webcam has this long to pass the checks.
constexpr double kLiveDuration = 60;

// The checks of a comma-separated list, or nothing (with `error` naming the one not known).
std::optional<std::vector<lumora::LivenessChecks>> checksFromList(const std::string& list,
                                                                  std::string& error) {
    std::vector<lumora::LivenessChecks> checks;
    std::size_t start = 0;
    while (start <= list.size()) {
        auto end = std::min(list.find(',', start), list.size());
        auto name = list.substr(start, end - start);
        auto check = host::livenessChecksFromRawValue(name);
        if (!check) {
            error = "--checks: unknown check " + host::ScenarioDocument::quote(name);
            return std::nullopt;
        }
        checks.push_back(*check);
        start = end + 1;
    }
    return checks;
}

// A capture from a webcam with the landmark detector, on the wall clock.
int liveCommand(const LiveArguments& arguments) {
    // Without a device the camera would film the drawn scene.
    if (arguments.device.empty()) {
        return usageError("live", "--device: expected the path of a webcam");
    }
    host::Scenario scenario;
    std::string error;
    auto checks = checksFromList(arguments.checks, error);
    if (!checks) return usageError("live", error);
    scenario.checks = *checks;
    // Before anything is made, after the usage errors the capture reports: a path that is no
    // camera is named for what it is, with the way to another.
    auto fault = platform::WebcamFrameSource::deviceFault(arguments.device);
    if (fault && !arguments.screen.collision(arguments.out)) {
        return badInput(*fault + " (choose another with --device)");
    }
    scenario.camera.webcam = arguments.device;
    scenario.detector = host::DetectorKind::landmarks;
    scenario.duration = kLiveDuration;
    host::RunOptions options;
    options.realtime = true;
    return capture("live", scenario, arguments.out, options, arguments.screen);
}

struct CheckArguments {
    std::vector<std::string> scenarios;
    std::string out;  // empty: a fresh private folder in the temporary directory
    std::string seed = "0";
    host::ScreenRequest screen;
};

// A folder of the temporary directory that no one else can have prepared or can enter.
std::optional<std::string> privateFolder(std::string& error) {
    std::error_code fault;
    auto temporary = std::filesystem::temp_directory_path(fault);
    if (fault) {
        const char* variable = std::getenv("TMPDIR");
        error = "no temporary directory for the results (TMPDIR " +
                (variable ? host::ScenarioDocument::quote(variable) : std::string("unset")) + ": " +
                fault.message() + "); give --out";
        return std::nullopt;
    }
    auto pattern = (temporary / "lumora-capture-check-XXXXXX").string();
    if (!::mkdtemp(pattern.data())) {
        error = pattern + ": cannot be created (" + std::strerror(errno) + ")";
        return std::nullopt;
    }
    return pattern;
}

// The results folder of each scenario: its file name without the extension, made unique among
// the scenarios of one check (a/x.json and b/x.json get x and x-2).
std::vector<std::string> resultFolders(const std::vector<std::string>& scenarios) {
    std::set<std::string> taken;
    std::vector<std::string> folders;
    for (const auto& path : scenarios) {
        std::string stem = std::filesystem::path(path).stem().string();
        if (stem.empty() || stem == "." || stem == "..") stem = "scenario";
        std::string name = stem;
        for (int n = 2; !taken.insert(name).second; ++n) name = stem + "-" + std::to_string(n);
        folders.push_back(name);
    }
    return folders;
}

// Plays one scenario of a check; every way it differs from its expect member.
std::vector<std::string> checkOne(const std::string& path, const std::filesystem::path& folder,
                                  std::uint64_t seed, const host::ScreenRequest& screenRequest) {
    std::string error;
    auto scenario = load(path, error);
    if (!scenario) return {error};
    if (!scenario->expect) return {path + ": has no expect member"};
    auto faults = host::ExpectChecker::validate(*scenario->expect);
    if (!faults.empty()) return faults;
    if (auto fault = host::RunOutput::prepareResults(folder, screenRequest.entriesIn(folder))) {
        return {*fault};
    }

    auto screen = host::ScreenOutputs::create(screenRequest, false, error, std::cerr);
    if (!screen) return {error};

    host::RunOptions options;
    options.seed = seed;
    options.screen = screen.get();
    auto result = play(*scenario, options, false, error);
    auto screenFaults = screen->finish();
    if (!result) return {error};
    faults = host::RunOutput::write(folder, *result);
    faults.insert(faults.end(), screenFaults.begin(), screenFaults.end());
    for (auto& fault : host::ExpectChecker::check(*scenario->expect, *result)) {
        faults.push_back(std::move(fault));
    }
    return faults;
}

// What the i-th scenario of a check shows of the screen: with several, each has its own.
host::ScreenRequest screenOf(const CheckArguments& arguments,
                             const std::vector<std::string>& folders, std::size_t i) {
    return arguments.scenarios.size() > 1 ? arguments.screen.oneOf(folders[i]) : arguments.screen;
}

// Runs every scenario in virtual time and compares it with its `expect` member.
int checkCommand(CheckArguments arguments) {
    auto seed = seedValue(arguments.seed);
    if (!seed) return badSeed("check", arguments.seed);
    auto folders = resultFolders(arguments.scenarios);
    for (std::size_t i = 0; i < arguments.scenarios.size(); ++i) {
        auto out = arguments.out.empty()
                       ? std::string()
                       : (std::filesystem::path(arguments.out) / folders[i]).string();
        auto screen = screenOf(arguments, folders, i);
        if (auto collision = screen.collision(out)) return usageError("check", *collision);
        if (auto fault = screen.nameFault(out)) return badInput(*fault);
    }
    if (arguments.out.empty()) {
        std::string error;
        auto folder = privateFolder(error);
        if (!folder) return badInput(error);
        arguments.out = *folder;
    }
    int failures = 0;
    for (std::size_t i = 0; i < arguments.scenarios.size(); ++i) {
        const auto& path = arguments.scenarios[i];
        auto faults = checkOne(path, std::filesystem::path(arguments.out) / folders[i], *seed,
                               screenOf(arguments, folders, i));
        std::cout << (faults.empty() ? "PASS " : "FAIL ") << path;
        if (folders[i] != std::filesystem::path(path).stem().string()) {
            std::cout << " (results in " << folders[i] << "/)";
        }
        std::cout << "\n";
        for (const auto& fault : faults) std::cout << "    " << fault << "\n";
        failures += faults.empty() ? 0 : 1;
    }
    std::cout << (arguments.scenarios.size() - std::size_t(failures)) << " of "
              << arguments.scenarios.size() << " scenarios met their expect; outputs in "
              << arguments.out << "\n";
    return failures ? exitCode(ExitStatus::badInput) : exitCode(ExitStatus::success);
}

// The command the parser has taken the words for, or null.
const CLI::App* commandOf(const CLI::App& app) {
    auto parsed = app.get_subcommands();
    return parsed.empty() ? nullptr : parsed.front();
}

// The subcommand named `name`, or null.
const CLI::App* commandNamed(const CLI::App& app, const std::string& name) {
    for (const auto* command : app.get_subcommands({})) {
        if (command->get_name() == name) return command;
    }
    return nullptr;
}

// The library's version, as its analytics record gives it, and its build.
std::string versionLine() {
    const auto version = lumora::LumoraApi::shortVersion();
    const auto build = lumora::LumoraApi::longVersion().substr(version.size());  // "(N)"
    return std::string(kProgram) + " " + version + " (build " + build.substr(1, build.size() - 2) +
           ")";
}

// The --lang option's help: the languages of the bundle's string tables.
std::string languageHelp() {
    std::string codes;
    for (const auto& code : lumora::LumoraApi::bundle()->localizations()) {
        codes += (codes.empty() ? "" : ", ") + code;
    }
    return "Language of the instructions" + (codes.empty() ? "" : ": one of " + codes);
}

constexpr const char* kCaptureStatuses =
    "Exit status: 0 the host received the photo, 3 the user aborted, 4 the capture's time\n"
    "ended without a host callback, 1 bad input or another failure, 2 a usage error.";
constexpr const char* kDocs =
    "More in docs/host-program.md and docs/scenarios.md of Lumora's source tree.";

}  // namespace

namespace host {

static int dispatch(int argc, const char* const* argv);

int CommandLine::main(int argc, const char* const* argv) {
    // FFmpeg's own lines ("[mov @ 0x…] moov atom not found", a webcam driver choosing another
    // size) would mix with the timeline and with our messages, which name the file and the
    // reason themselves.
    av_log_set_level(AV_LOG_QUIET);
    // A file that reaches the size limit fails its write (EFBIG), which names it, instead of
    // ending the program with its temporary file left behind.
    std::signal(SIGXFSZ, SIG_IGN);
    StandardOutput::keepStandardDescriptors();
    StandardOutput output(std::cout);
    int status;
    // An exception nothing expected is bad input with its message, never an abort.
    try {
        status = dispatch(argc, argv);
    } catch (const std::exception& error) {
        status = badInput(std::string("unexpected error: ") + error.what());
    } catch (...) {
        status = badInput("unexpected error");
    }
    // What the command printed is part of its result.
    if (auto fault = output.finish()) return badInput(*fault);
    return status;
}

static int dispatch(int argc, const char* const* argv) {
    CLI::App app{"Plays the host application of the Lumora capture library from a scenario file.",
                 kProgram};
    app.require_subcommand(0, 1);
    app.set_version_flag("--version", versionLine(), "Print the library's version and exit");
    app.footer(std::string("Exit status: run and live 0 the host received the photo, 3 the user "
                           "aborted, 4 the\ncapture's time ended without a host callback; check 0 "
                           "every scenario met its\nexpect; detect 0 every file was read; any "
                           "command 1 bad input or another failure,\n2 a usage error.\n`") +
               kProgram + " help COMMAND` shows a command's options.\n" + kDocs);

    RunArguments run;
    auto* runApp = app.add_subcommand("run", "Run one capture and write its results");
    runApp->add_option("SCENARIO", run.scenario, "Scenario file (JSON)")->required();
    auto* outOption = runApp
                          ->add_option("--out", run.out,
                                       "Folder for the results (default: out/ and the scenario's "
                                       "file name without .json)")
                          ->type_name("DIR");
    runApp->add_flag("--realtime", run.realtime, "Run on the wall clock instead of virtual time");
    auto* seedOption =
        runApp
            ->add_option("--seed", run.seed,
                         "Seed of the random source, 0 to 18446744073709551615 (default: a new "
                         "one each run)")
            ->type_name("N");
    runApp->add_option("--lang", run.lang, languageHelp())->type_name("CODE");
    runApp->add_flag("--log-faces", run.logFaces,
                     "Write the detector's answers for each frame (faces, yaw, roll, smile, eyes "
                     "open) into events.jsonl");
    ScreenOutputs::addOptions(*runApp, run.screen);
    bool runWindow = false;
    runApp->add_flag("--window", runWindow, "Show the screen in a window (with --realtime)");
    runApp->footer(std::string(kCaptureStatuses) + "\n" + kDocs);

    CheckArguments check;
    auto* checkApp = app.add_subcommand(
        "check", "Run scenarios in virtual time and compare each with its expect member");
    checkApp->add_option("SCENARIO", check.scenarios, "Scenario files (JSON)")->required();
    checkApp
        ->add_option("--out", check.out,
                     "Folder for the results, one subfolder a scenario (default: a fresh "
                     "private folder in the temporary directory)")
        ->type_name("DIR");
    checkApp->add_option("--seed", check.seed, "Seed of the random source (default 0)")
        ->type_name("N");
    ScreenOutputs::addOptions(*checkApp, check.screen);
    checkApp->footer(std::string("Exit status: 0 every scenario met its expect, 1 one or more did "
                                 "not (or bad input),\n2 a usage error.\n") +
                     kDocs);

    LiveArguments live;
    auto* liveApp = app.add_subcommand(
        "live", "Run one capture from a webcam with the landmark detector, on the wall clock");
    liveApp->add_option("--device", live.device, "The webcam (a V4L2 device)")
        ->type_name("PATH")
        ->capture_default_str();
    liveApp->add_option("--checks", live.checks, "The checks in order, separated by commas")
        ->type_name("LIST")
        ->capture_default_str();
    liveApp->add_option("--out", live.out, "Folder for the results")
        ->type_name("DIR")
        ->capture_default_str();
    liveApp->add_option("--lang", live.lang, languageHelp())->type_name("CODE");
    ScreenOutputs::addOptions(*liveApp, live.screen);
    bool noWindow = false;
    liveApp->add_flag("--no-window", noWindow,
                      "Text only: no window showing the screen (the default without a display)");
    liveApp->footer(std::string(kCaptureStatuses) + "\n" + kDocs);

    std::vector<std::string> detectFiles;
    auto* detectApp = app.add_subcommand(
        "detect",
        "Print the faces the landmark detector finds in photos and videos (JSON lines), read as "
        "they are; a capture sees a film as a front camera shows it, mirrored (--as-capture)");
    detectApp->add_option("FILE", detectFiles, "Photos (PNG, JPEG) and videos")->required();
    int detectUpsample = 1;
    detectApp
        ->add_option("--upsample", detectUpsample,
                     "Enlarge each picture this many times (1 to 4) before looking for faces, to "
                     "find faces that many times smaller; the look takes about its square in time")
        ->type_name("N")
        ->check(UsageMessage::within(1, 4, true))
        ->capture_default_str();
    bool detectAsCapture = false;
    detectApp->add_flag("--as-capture", detectAsCapture,
                        "Read each picture as the capture does, through its camera, which shows "
                        "a film mirrored: the lines are what run --log-faces records for it");
    detectApp->footer(std::string("Exit status: 0 every file was read, 1 a file could not be read "
                                  "(or bad input), 2 a usage error.\n") +
                      kDocs);

    std::string helpTopic;
    auto* helpApp = app.add_subcommand("help", "Show the help of the program or of one command");
    helpApp->add_option("COMMAND", helpTopic, "The command");

    // Words nothing takes are told in the order typed, with the closest option, by the program.
    for (auto* command : app.get_subcommands({})) command->allow_extras();
    app.allow_extras();
    if (argc > 1 && argv[1][0] != '-' && !commandNamed(app, argv[1])) {
        std::cerr << UsageMessage(app, nullptr).unknownCommand(argv[1]) << "\n";
        return exitCode(ExitStatus::usage);
    }
    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& e) {
        if (e.get_exit_code() == 0) return app.exit(e);  // --help and --version
        UsageMessage usage(app, commandOf(app));
        // A word nothing took tells more than what the parser then missed (a typo in --out).
        auto words = app.remaining(true);
        std::cerr << (words.empty() ? usage.parseError(e) : usage.unexpected(words)) << "\n";
        return exitCode(ExitStatus::usage);
    }
    if (auto words = app.remaining(true); !words.empty()) {
        std::cerr << UsageMessage(app, commandOf(app)).unexpected(words) << "\n";
        return exitCode(ExitStatus::usage);
    }
    if (helpApp->parsed()) {
        // The formatter itself: the program's help() would show the selected command's, help's.
        if (helpTopic.empty()) {
            return std::cout << app.get_formatter()->make_help(&app, kProgram, {}), 0;
        }
        if (const auto* command = commandNamed(app, helpTopic)) {
            return std::cout << command->help(kProgram), 0;
        }
        std::cerr << UsageMessage(app, helpApp).unknownCommand(helpTopic) << "\n";
        return exitCode(ExitStatus::usage);
    }
    if (runApp->parsed()) {
        run.seeded = seedOption->count() > 0;
        if (run.seeded && !seedValue(run.seed)) return badSeed("run", run.seed);
        if (!run.lang.empty() && !chooseLanguage(run.lang)) return unknownLanguage("run", run.lang);
        if (runWindow && !run.realtime) return usageError("run", "--window needs --realtime");
        if (runWindow) run.screen.window = ScreenRequest::Window::yes;
        if (!outOption->count()) run.out = "out/" + resultFolders({run.scenario}).front();
        return runCommand(run);
    }
    if (liveApp->parsed()) {
        if (!live.lang.empty() && !chooseLanguage(live.lang)) {
            return unknownLanguage("live", live.lang);
        }
        if (!noWindow) live.screen.window = ScreenRequest::Window::ifDisplay;
        return liveCommand(live);
    }
    if (detectApp->parsed()) {
        // Its progress on a terminal only: a log or a pipe keeps the messages alone.
        auto line = ::isatty(STDERR_FILENO) ? std::make_unique<ProgressLine>(std::cerr) : nullptr;
        return DetectCommand::run(detectFiles, std::cout, std::cerr, detectUpsample,
                                  detectAsCapture, line.get());
    }
    if (checkApp->parsed()) return checkCommand(check);
    std::cerr << UsageMessage(app, nullptr).commandRequired() << "\n";
    return exitCode(ExitStatus::usage);
}

}  // namespace host
