#pragma once

#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace platform {

// A folder of resources. String tables are JSON objects of strings, one file per language:
// <bundle>/<language>.lproj/<table>.json. The language is the best match of the user's locale
// variables (LANGUAGE, LC_ALL, LC_MESSAGES, LANG) among the bundle's languages, else English.
class Bundle {
  public:
    explicit Bundle(std::filesystem::path bundlePath);

    // The bundle at `relativePath` beside the binary (library or program) that holds `address`.
    static std::shared_ptr<Bundle> besideBinaryContaining(
        const void* address, const std::filesystem::path& relativePath);

    // The host application's bundle in the current environment: the one given to setMain, else the
    // folder of the running program.
    static std::shared_ptr<Bundle> main();
    // Points the current environment's main bundle at `bundle` (null: the program's folder again).
    static void setMain(std::shared_ptr<Bundle> bundle);

    const std::filesystem::path& bundlePath() const { return bundlePath_; }

    // The file <name>.<extension> in the bundle (or in its `subdirectory`), when it exists.
    std::optional<std::filesystem::path> pathForResource(
        const std::string& name, const std::string& extension,
        const std::string& subdirectory = "") const;

    // The text for `key` in `table` in the chosen language. A missing key (or a missing, unreadable
    // or malformed table) gives `value` when it is not empty, else the key itself.
    std::string localizedString(const std::string& key, const std::string& value,
                                const std::string& table) const;

    // The languages this bundle has tables for (folder names without ".lproj"), sorted; read from
    // the folder once, like the tables, since every text lookup needs them.
    std::vector<std::string> localizations() const;

    // The language whose tables lookups use.
    std::string preferredLocalization() const;

    static constexpr const char* kDevelopmentLanguage = "en";

  private:
    using Table = std::map<std::string, std::string>;
    const Table& table(const std::string& language, const std::string& name) const;

    std::filesystem::path bundlePath_;
    mutable std::mutex mutex_;
    mutable std::map<std::string, Table> tables_;  // by "<language>/<table>"
    mutable std::optional<std::vector<std::string>> localizations_;
};

// The text for `key` in the main bundle's default table ("Localizable"), or the key itself. The
// comment is for translators only.
std::string NSLocalizedString(const std::string& key, const std::string& comment);

// The user's preferred languages from the locale variables, most preferred first, as tags such as
// "de-DE" (encoding and modifier dropped; "C" and "POSIX" ignored).
std::vector<std::string> preferredLanguagesFromEnvironment();

}  // namespace platform
