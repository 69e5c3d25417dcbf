#pragma once

#include <cstddef>
#include <functional>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

namespace host {

// The JSON text of a scenario file as a value, read in time linear in the text's length. Nesting
// deeper than a scenario needs, more values than kMaximumValues and an object that names one
// member twice are rejected (a plain JSON reader would silently keep the last). Also the helpers
// that put pieces of the text into messages, so that no message echoes megabytes of input.
class ScenarioDocument {
  public:
    // Takes an element of a streamed array and its index as soon as it has been read; may throw,
    // which ends the reading.
    using ElementHandler = std::function<void(const nlohmann::json& element, std::size_t index)>;
    // Handlers by the name of a member of the top object.
    using Streams = std::map<std::string, ElementHandler, std::less<>>;

    // The value, or nothing with `error` saying where and why: "scenario: not valid JSON at
    // line 3, column 7: …", "camera.fps: appears twice in one object". The elements of an array
    // named in `streams` go to its handler instead of into the value (the array stays empty), so
    // that a long timeline never stands in memory as JSON.
    static std::optional<nlohmann::json> read(std::string_view text, std::string& error,
                                              const Streams& streams = {});

    // "parent.name" ("name" at the top); a name that is long or not plain ASCII is quoted and cut.
    static std::string memberPath(const std::string& parent, std::string_view name);
    // "parent[index]".
    static std::string elementPath(const std::string& parent, std::size_t index);
    // The text as a JSON string, cut in its middle when longer than `kQuoted` bytes.
    static std::string quote(std::string_view text);
    // The text itself, cut in its middle (on a character boundary) when longer than `kQuoted`.
    static std::string cut(std::string_view text);
    // The text itself when it is UTF-8; else with JSON escapes for what is not.
    static std::string printable(std::string_view text);

    static constexpr int kMaximumDepth = 64;
    // Values the value may hold, its streamed arrays' elements aside (each of those counts while
    // it is read). A value costs up to about 200 bytes of memory however short its text ("{}" is
    // 2 bytes), as read and as kept: this bounds what a scenario's JSON holds to about 50 MB, and
    // is far more than a scenario's `expect` needs.
    static constexpr std::size_t kMaximumValues = std::size_t(1) << 18;
    static constexpr std::size_t kQuoted = 48;
};

}  // namespace host
