/*
 * Builds one-line usage errors from the parser's state. Each public message goes through line_,
 * which adds the program name and, when one was given, the subcommand. A message may end with a
 * suggestion found by comparing the typed word with option or command names read from the CLI11
 * objects. closest measures nearness with an edit distance that counts a swap of side-by-side
 * letters as one slip. within returns a CLI11 validator whose closure keeps the bounds and the
 * prepared message.
 */
#include "host/commands/UsageMessage.h"

#include <CLI/CLI.hpp>
#include <algorithm>
#include <cctype>
#include <sstream>

#include "host/scenario/ScenarioDocument.h"

namespace host {
namespace {

constexpr const char* kProgram = "lumora-capture";

// Letters to add, remove, change or swap (two side by side) to make `a` into `b`.
std::size_t editDistance(const std::string& a, const std::string& b) {
    // d[i][j] is the distance from the first i letters of a to the first j of b, so the table has
    // one more row and column than the words; row and column 0 are pure removals or additions.
    std::vector<std::vector<std::size_t>> d(a.size() + 1, std::vector<std::size_t>(b.size() + 1));
    for (std::size_t i = 0; i <= a.size(); ++i) d[i][0] = i;
    for (std::size_t j = 0; j <= b.size(); ++j) d[0][j] = j;
    for (std::size_t i = 1; i <= a.size(); ++i) {
        for (std::size_t j = 1; j <= b.size(); ++j) {
            const std::size_t changed = a[i - 1] == b[j - 1] ? 0 : 1;
            d[i][j] = std::min({d[i - 1][j] + 1, d[i][j - 1] + 1, d[i - 1][j - 1] + changed});
            // A swap of side-by-side letters costs one step instead of two changes: for "ab" to
            // "ba", d[2][2] falls from 2 to d[0][0] + 1 = 1.
            if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1]) {
                d[i][j] = std::min(d[i][j], d[i - 2][j - 2] + 1);
            }
        }
    }
    return d[a.size()][b.size()];
}

std::string withoutDashes(const std::string& word) {
    // find_first_not_of gives npos for an empty or all-dash word; taking the min with size() turns
    // that into an empty result instead of an out-of-range substr.
    return word.substr(std::min(word.find_first_not_of('-'), word.size()));
}

// The parser's sentence as the rest of a line: "Could not convert" reads "could not convert".
std::string asClause(std::string text) {
    // Only a capital followed by a lower-case letter is lowered, so a leading acronym such as
    // "CLI" keeps its case.
    if (text.size() > 1 && std::isupper(static_cast<unsigned char>(text[0])) &&
        std::islower(static_cast<unsigned char>(text[1]))) {
        text[0] = char(std::tolower(static_cast<unsigned char>(text[0])));
    }
    return text;
}

// A bound as one writes it: 0.25, 4.
std::string number(double value) {
    std::ostringstream text;
    text << value;
    return text.str();
}

// "a, b or c".
std::string listed(const std::vector<std::string>& names) {
    std::string text;
    for (std::size_t i = 0; i < names.size(); ++i) {
        // The first name gets no separator and the last gets " or ": {"a","b","c"} gives "a, b or
        // c", and a single name stands alone.
        text += (i == 0 ? "" : i + 1 == names.size() ? " or " : ", ") + names[i];
    }
    return text;
}

}  // namespace

UsageMessage::UsageMessage(const CLI::App& program, const CLI::App* command)
    : program_(program), command_(command) {}

std::string UsageMessage::parseError(const CLI::Error& error) const {
    return line_(asClause(error.what()));
}

std::string UsageMessage::unexpected(const std::vector<std::string>& words) const {
    std::string typed;
    for (const auto& word : words) typed += (typed.empty() ? "" : " ") + word;
    std::string hint;
    for (const auto& word : words) {
        if (!word.starts_with("-")) continue;
        // The word is cut at '=', so "--scren=2" is compared as "--scren". Only the first dashed
        // word with a near option gives a hint.
        hint = suggestion_(word.substr(0, word.find('=')), optionNames_());
        if (!hint.empty()) break;
    }
    return line_("not expected: " + typed + hint);
}

std::string UsageMessage::unknownCommand(const std::string& typed) const {
    std::string names;
    for (const auto& name : commandNames_()) names += (names.empty() ? "" : ", ") + name;
    return line_("unknown command " + ScenarioDocument::quote(typed) + " (commands: " + names +
                 ")" + suggestion_(typed, commandNames_()));
}

std::string UsageMessage::commandRequired() const {
    return line_("a command is required: " + listed(commandNames_()));
}

std::string UsageMessage::line(const std::string& command, const std::string& what) {
    const bool own = command.empty();
    // With no command the result reads "PROGRAM: what (see `PROGRAM --help`)"; with a command, its
    // name follows the program name in both places.
    return std::string(kProgram) + ": " + (own ? "" : command + ": ") + what + " (see `" +
           kProgram + (own ? "" : " " + command) + " --help`)";
}

std::string UsageMessage::line_(const std::string& what) const {
    return line(command_ ? command_->get_name() : "", what);
}

CLI::Validator UsageMessage::within(double low, double high, bool whole) {
    const std::string expected = std::string("expected a ") + (whole ? "whole " : "") +
                                 "number from " + number(low) + " to " + number(high);
    return CLI::Validator(
        [=](std::string& text) {
            double value = 0;
            // With `whole`, the text must be all digits, so "2.5", "-1" and "1e3" fail before any
            // conversion. Without it, any text that lexical_cast reads is accepted.
            const bool digits = !text.empty() && std::all_of(text.begin(), text.end(), ::isdigit);
            const bool read = (digits || !whole) && CLI::detail::lexical_cast(text, value);
            // NaN lies in no range: it fails both comparisons.
            return read && value >= low && value <= high ? std::string()
                                                         : expected + ", not " + text;
        },
        "", "within");
}

std::optional<std::string> UsageMessage::closest(const std::string& typed,
                                                 const std::vector<std::string>& names) {
    const std::string bare = withoutDashes(typed);
    // One slip in a short word, two in a longer one; never most of the word.
    const std::size_t allowed = bare.size() <= 4 ? 1 : 2;
    std::optional<std::string> best;
    // Starting one past the allowance means only names within it can win. Example: "scren" has 5
    // letters and so allows 2, and "screen" is 1 away from it.
    std::size_t bestDistance = allowed + 1;
    for (const auto& name : names) {
        const std::size_t distance = editDistance(bare, withoutDashes(name));
        // The strict test keeps the earlier name on a tie. distance < bare.size() refuses a match
        // that rewrites the whole word: "x" is at distance 1 from any one-letter name and is
        // refused.
        if (distance < bestDistance && distance < bare.size()) {
            best = name;
            bestDistance = distance;
        }
    }
    return best;
}

std::string UsageMessage::suggestion_(const std::string& typed,
                                      const std::vector<std::string>& names) const {
    auto near = closest(typed, names);
    return near ? "; did you mean `" + *near + "`?" : "";
}

std::vector<std::string> UsageMessage::optionNames_() const {
    std::vector<std::string> names;
    // Options come from the subcommand when one was given, otherwise from the program. Long names
    // get "--" and short ones "-", so they compare with words as typed.
    for (const auto* option : (command_ ? *command_ : program_).get_options()) {
        for (const auto& name : option->get_lnames()) names.push_back("--" + name);
        for (const auto& name : option->get_snames()) names.push_back("-" + name);
    }
    return names;
}

std::vector<std::string> UsageMessage::commandNames_() const {
    std::vector<std::string> names;
    for (const auto* command : program_.get_subcommands({})) names.push_back(command->get_name());
    return names;
}

}  // namespace host
