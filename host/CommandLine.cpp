/*
 * Reads the command line of lumora-capture into exactly one of two subcommands and turns each into
 * scenario runs. `run` loads one scenario file, may switch the instruction language, and runs it
 * on virtual time or the wall clock, printing each event as it happens. It then writes the results
 * to a folder and exits with the run's own status. `check` runs a list of scenarios in virtual
 * time, writes each result to its own subfolder and compares it with the scenario's expect member,
 * printing PASS or FAIL per file. Input problems go to standard error behind the program name and
 * map to the host's exit statuses.
 */
#include "host/CommandLine.h"

#include <CLI/CLI.hpp>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

#include "host/ExpectChecker.h"
#include "host/RunOutput.h"
#include "host/ScenarioParser.h"
#include "host/ScenarioRunner.h"
#include "lumora/LumoraApi.h"

namespace {

using host::ExitStatus;

constexpr const char* kProgram = "lumora-capture";

// The ExitStatus values are used directly as process exit codes.
int exitCode(ExitStatus status) {
    return static_cast<int>(status);
}

int badInput(const std::string& message) {
    std::cerr << kProgram << ": " << message << "\n";
    return exitCode(ExitStatus::badInput);
}

// The scenario at `path`, or the message that names the file and the place in it.
std::optional<host::Scenario> load(const std::string& path, std::string& error) {
    auto parsed = host::ScenarioParser::parseFile(path);
    if (!parsed) error = parsed.error.starts_with(path) ? parsed.error : path + ": " + parsed.error;
    return parsed.scenario;
}

// Makes the string tables speak `code`; false when the library has no table for that language.
bool chooseLanguage(const std::string& code) {
    ::setenv("LANGUAGE", code.c_str(), 1);
    // Lowercases the tag and cuts it at the first hyphen or underscore, so "de_AT" and "DE-de"
    // both become "de"; a tag with neither is kept whole.
    auto primary = [](std::string tag) {
        for (auto& c : tag) c = char(std::tolower(static_cast<unsigned char>(c)));
        return tag.substr(0, tag.find_first_of("-_"));
    };
    // The result is judged only by whether the localization the bundle prefers after LANGUAGE is
    // set has the same primary subtag as the request.
    return primary(lumora::LumoraApi::bundle()->preferredLocalization()) == primary(code);
}

struct RunArguments {
    std::string scenario;
    std::string out;
    bool realtime = false;
    std::uint64_t seed = 0;
    // Records whether --seed was given at all, since 0 is itself a valid seed and cannot mark its
    // absence.
    bool seeded = false;
    std::string lang;
};

int runCommand(const RunArguments& arguments) {
    std::string error;
    auto scenario = load(arguments.scenario, error);
    if (!scenario) return badInput(error);

    host::RunOptions options;
    options.realtime = arguments.realtime;
    // Without --seed the options keep their own default seed.
    if (arguments.seeded) options.seed = arguments.seed;
    options.listener = [](const host::Event& event) { std::cout << event.readable() << std::endl; };
    auto result = host::ScenarioRunner::run(*scenario, options);
    // Failing to write the outputs counts as bad input even though the run finished; otherwise the
    // run's own status is returned.
    if (auto fault = host::RunOutput::write(arguments.out, result)) return badInput(*fault);
    std::cout << "Results in " << arguments.out << "\n";
    return exitCode(result.exitStatus);
}

struct CheckArguments {
    std::vector<std::string> scenarios;
    std::string out = (std::filesystem::temp_directory_path() / "lumora-capture-check").string();
    std::uint64_t seed = 0;
};

// Runs every scenario in virtual time and compares it with its `expect` member.
int checkCommand(const CheckArguments& arguments) {
    int failures = 0;
    for (const auto& path : arguments.scenarios) {
        std::string error;
        auto scenario = load(path, error);
        std::vector<std::string> faults;
        if (!scenario) {
            faults.push_back(error);
        } else if (!scenario->expect) {
            faults.push_back(path + ": has no expect member");
        } else {
            host::RunOptions options;
            // Unlike `run`, `check` always sets the seed, 0 unless given, so repeated checks draw
            // the same random values.
            options.seed = arguments.seed;
            auto result = host::ScenarioRunner::run(*scenario, options);
            // Each scenario writes to a subfolder named by its file's stem: scenarios/smile.json
            // writes to <out>/smile.
            auto folder = std::filesystem::path(arguments.out) / std::filesystem::path(path).stem();
            if (auto fault = host::RunOutput::write(folder, result)) faults.push_back(*fault);
            for (auto& fault : host::ExpectChecker::check(*scenario->expect, result)) {
                faults.push_back(std::move(fault));
            }
        }
        std::cout << (faults.empty() ? "PASS " : "FAIL ") << path << "\n";
        for (const auto& fault : faults) std::cout << "    " << fault << "\n";
        // A scenario counts as one failure however many faults it has.
        failures += faults.empty() ? 0 : 1;
    }
    std::cout << (arguments.scenarios.size() - std::size_t(failures)) << " of "
              << arguments.scenarios.size() << " scenarios met their expect; outputs in "
              << arguments.out << "\n";
    return failures ? exitCode(ExitStatus::badInput) : exitCode(ExitStatus::success);
}

}  // namespace

namespace host {

int CommandLine::main(int argc, const char* const* argv) {
    CLI::App app{"Plays the host application of the Lumora capture library from a scenario file."};
    // Because exactly one subcommand is required, a successful parse means either runApp or
    // checkApp was parsed, which is why the end of main can go straight to checkCommand.
    app.require_subcommand(1);

    RunArguments run;
    auto* runApp = app.add_subcommand("run", "Run one capture and write its results");
    runApp->add_option("scenario", run.scenario, "Scenario file (JSON)")->required();
    runApp->add_option("--out", run.out, "Folder for the results")->required();
    runApp->add_flag("--realtime", run.realtime, "Run on the wall clock instead of virtual time");
    auto* seedOption = runApp->add_option("--seed", run.seed, "Seed of the random source");
    runApp->add_option("--lang", run.lang, "Language of the instructions (en, de ...)");

    CheckArguments check;
    auto* checkApp = app.add_subcommand(
        "check", "Run scenarios in virtual time and compare each with its expect member");
    checkApp->add_option("scenarios", check.scenarios, "Scenario files (JSON)")->required();
    checkApp->add_option("--out", check.out, "Folder for the results, one subfolder a scenario");
    checkApp->add_option("--seed", check.seed, "Seed of the random source (default 0)");

    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& e) {
        // CLI11's exit prints the help or error text; a help request returns 0 and passes through,
        // and any other parse error becomes the usage status.
        int code = app.exit(e);
        return code == 0 ? 0 : exitCode(ExitStatus::usage);
    }
    if (runApp->parsed()) {
        // The option's count is read because run.seed holding 0 cannot tell an explicit --seed 0
        // from no flag.
        run.seeded = seedOption->count() > 0;
        // The language is switched before the run starts; a language the library lacks is a usage
        // error rather than bad input.
        if (!run.lang.empty() && !chooseLanguage(run.lang)) {
            std::cerr << kProgram << ": --lang " << run.lang
                      << ": the library has no instructions in that language\n";
            return exitCode(ExitStatus::usage);
        }
        return runCommand(run);
    }
    return checkCommand(check);
}

}  // namespace host
