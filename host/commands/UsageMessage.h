#pragma once

#include <optional>
#include <string>
#include <vector>

namespace CLI {
class App;
class Error;
class Validator;
}  // namespace CLI

namespace host {

// The one line a usage error is told in: "lumora-capture: [COMMAND: ]what is wrong", the words
// quoted as they were typed, the closest option or command when one is near ("did you mean
// `--screen`?"), and where the help is. The parser's own messages speak another voice (and list
// unexpected words backwards), so each kind of refusal is told here.
class UsageMessage {
  public:
    // `command`: the subcommand the words were given to, or null for the program itself.
    UsageMessage(const CLI::App& program, const CLI::App* command);

    // What the parser refused.
    std::string parseError(const CLI::Error& error) const;
    // Words the command does not take, in the order typed.
    std::string unexpected(const std::vector<std::string>& words) const;
    // A first word that names no command.
    std::string unknownCommand(const std::string& typed) const;
    // No command at all.
    std::string commandRequired() const;
    // Any other usage error of `command` (empty: the program's own), with the pointer to the help.
    static std::string line(const std::string& command, const std::string& what);

    // A check that an option's value is a number (`whole`: digits only) from `low` to `high`,
    // refusing others as "expected a number from 0.25 to 4, not 9".
    static CLI::Validator within(double low, double high, bool whole = false);

    // The name of `names` closest to `typed` when it is near enough to be a slip (a letter or two
    // missing, extra, changed or swapped); nothing otherwise.
    static std::optional<std::string> closest(const std::string& typed,
                                              const std::vector<std::string>& names);

  private:
    std::string line_(const std::string& what) const;
    std::string suggestion_(const std::string& typed, const std::vector<std::string>& names) const;
    std::vector<std::string> optionNames_() const;
    std::vector<std::string> commandNames_() const;

    const CLI::App& program_;
    const CLI::App* command_;
};

}  // namespace host
