/*
 * Finds resource files in a folder and looks up localized strings in per-language JSON tables
 * inside it. main and setMain share one bundle per Environment through a MainBundle service with
 * its own mutex. If none was set, main uses the running program's folder, or the working directory
 * when /proc/self/exe cannot be read. localizedString chooses a language with
 * preferredLocalization, which matches the locale variables against the .lproj folders. It then
 * loads, caches and queries the table under the bundle's mutex. Both the language list and each
 * table are read from disk once per Bundle and kept.
 */
#include "platform/Foundation/Bundle.h"

#include <dlfcn.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>

#include "platform/Foundation/Environment.h"

namespace platform {

namespace fs = std::filesystem;

namespace {
// The environment's main bundle, when one was set.
struct MainBundle {
    std::mutex mutex;
    std::shared_ptr<Bundle> bundle;
};
}  // namespace

std::shared_ptr<Bundle> Bundle::main() {
    auto& holder = Environment::current().service<MainBundle>();
    std::lock_guard lock(holder.mutex);
    // The bundle is made on the first call and then returned by every later call until setMain
    // replaces it. Setting null makes the next call rebuild the default.
    if (!holder.bundle) {
        std::error_code error;
        fs::path program = fs::read_symlink("/proc/self/exe", error);
        holder.bundle =
            std::make_shared<Bundle>(error ? fs::current_path() : program.parent_path());
    }
    return holder.bundle;
}

void Bundle::setMain(std::shared_ptr<Bundle> bundle) {
    auto& holder = Environment::current().service<MainBundle>();
    std::lock_guard lock(holder.mutex);
    holder.bundle = std::move(bundle);
}

// The comment is ignored. The empty value and table name mean a missing key gives back the key
// itself, from the "Localizable" table.
std::string NSLocalizedString(const std::string& key, const std::string&) {
    return Bundle::main()->localizedString(key, "", "");
}

Bundle::Bundle(fs::path bundlePath) : bundlePath_(std::move(bundlePath)) {}

std::shared_ptr<Bundle> Bundle::besideBinaryContaining(const void* address,
                                                       const fs::path& relativePath) {
    Dl_info info{};
    fs::path binaryDir = fs::current_path();
    // dladdr returns zero on failure, in which case the bundle is placed beside the working
    // directory.
    if (dladdr(address, &info) && info.dli_fname) {
        std::error_code error;
        fs::path binary = fs::canonical(info.dli_fname, error);
        // canonical follows symlinks, so a linked binary finds the bundle beside its real file. If
        // that fails, the name dladdr reported is used as it is.
        binaryDir = (error ? fs::path(info.dli_fname) : binary).parent_path();
    }
    return std::make_shared<Bundle>(binaryDir / relativePath);
}

std::optional<fs::path> Bundle::pathForResource(const std::string& name,
                                                const std::string& extension,
                                                const std::string& subdirectory) const {
    // Names come from the library itself, but never let one climb out of the bundle.
    fs::path file = fs::path(name + (extension.empty() ? "" : "." + extension));
    // A name that carries a path separator, such as "a/b", gives nothing. An empty extension means
    // no dot is added.
    if (file.has_parent_path() || name.empty()) return std::nullopt;
    fs::path candidate = bundlePath_ / subdirectory / file;
    std::error_code error;
    // The error-code overload turns a missing or unreadable path into false instead of throwing,
    // and a directory counts as not found.
    if (!fs::is_regular_file(candidate, error)) return std::nullopt;
    return candidate;
}

std::vector<std::string> Bundle::localizations() const {
    std::lock_guard lock(mutex_);
    // Once cached, the list is never refreshed, so .lproj folders added later are not seen.
    if (localizations_) return *localizations_;
    std::vector<std::string> languages;
    std::error_code error;
    // Iteration stops at the first error, and whatever was found up to then, perhaps nothing, is
    // what gets cached.
    for (fs::directory_iterator it(bundlePath_, error), end; !error && it != end;
         it.increment(error)) {
        // For example, "pt-BR.lproj" gives "pt-BR".
        if (it->is_directory(error) && it->path().extension() == ".lproj") {
            languages.push_back(it->path().stem().string());
        }
    }
    std::sort(languages.begin(), languages.end());
    localizations_ = languages;
    return languages;
}

namespace {

// Underscores also become hyphens, so "pt_BR" and "PT-br" compare equal.
std::string lowercase(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return char(std::tolower(c)); });
    std::replace(text.begin(), text.end(), '_', '-');
    return text;
}

std::string primaryLanguage(const std::string& tag) {
    // Without a hyphen, find returns npos and the whole tag is kept. "de-at" gives "de".
    return tag.substr(0, tag.find('-'));
}

}  // namespace

std::string Bundle::preferredLocalization() const {
    auto available = localizations();
    // Each wanted language is tried fully before the next. Wanting ["de-AT", "fr"] with "de" and
    // "fr" available gives "de" through the region-less match, before "fr" is looked at.
    for (const auto& wanted : preferredLanguagesFromEnvironment()) {
        // An exact match first, then the same language in another region.
        for (const auto& language : available) {
            if (lowercase(language) == lowercase(wanted)) return language;
        }
        for (const auto& language : available) {
            if (primaryLanguage(lowercase(language)) == primaryLanguage(lowercase(wanted))) {
                return language;
            }
        }
    }
    // "en" is returned even when the bundle has no en.lproj. Lookups then find no table and fall
    // back to the value or the key.
    return kDevelopmentLanguage;
}

// Called with mutex_ held. A missing or invalid table is cached as empty, so its file is read only
// once.
const Bundle::Table& Bundle::table(const std::string& language, const std::string& name) const {
    std::string cacheKey = language + "/" + name;
    auto cached = tables_.find(cacheKey);
    if (cached != tables_.end()) return cached->second;
    Table table;
    std::ifstream file(bundlePath_ / (language + ".lproj") / (name + ".json"));
    if (file) {
        std::stringstream text;
        text << file.rdbuf();
        // With exceptions off, malformed text yields a discarded value, which is not an object and
        // so is rejected as a whole.
        auto json = nlohmann::json::parse(text.str(), nullptr, /*allow_exceptions=*/false);
        // A table that is not an object of strings counts as missing.
        bool valid = json.is_object() &&
                     std::all_of(json.begin(), json.end(), [](auto& v) { return v.is_string(); });
        if (valid) {
            for (auto& [key, value] : json.items())
                table.emplace(key, value.template get<std::string>());
        }
    }
    // A std::map's elements do not move when others are inserted, so the returned reference stays
    // valid.
    return tables_.emplace(cacheKey, std::move(table)).first->second;
}

std::string Bundle::localizedString(const std::string& key, const std::string& value,
                                    const std::string& tableName) const {
    // This runs before the lock because localizations takes mutex_ itself, and a std::mutex locked
    // twice on one thread deadlocks.
    std::string language = preferredLocalization();
    std::lock_guard lock(mutex_);
    const Table& entries = table(language, tableName.empty() ? "Localizable" : tableName);
    auto found = entries.find(key);
    if (found != entries.end()) return found->second;
    return value.empty() ? key : value;
}

std::vector<std::string> preferredLanguagesFromEnvironment() {
    std::vector<std::string> languages;
    auto add = [&](std::string entry) {
        // The encoding and the modifier are cut off: "de_DE.UTF-8" becomes "de-DE" and "sr@latin"
        // becomes "sr".
        entry = entry.substr(0, entry.find_first_of(".@"));
        if (entry.empty() || entry == "C" || entry == "POSIX") return;
        std::replace(entry.begin(), entry.end(), '_', '-');
        // A duplicate keeps its first, higher-preference position.
        if (std::find(languages.begin(), languages.end(), entry) == languages.end()) {
            languages.push_back(entry);
        }
    };
    // LANGUAGE is a colon-separated list and takes precedence, as gettext does.
    if (const char* list = std::getenv("LANGUAGE")) {
        std::stringstream entries(list);
        for (std::string entry; std::getline(entries, entry, ':');) add(entry);
    }
    // Only the first of these that is set and non-empty is added, after every LANGUAGE entry.
    for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        if (const char* value = std::getenv(name); value && *value) {
            add(value);
            break;
        }
    }
    return languages;
}

}  // namespace platform
