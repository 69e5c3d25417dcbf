#include "host/scenario/ScenarioDocument.h"

#include <algorithm>
#include <utility>
#include <vector>

#include "platform/Foundation/TextCut.h"

namespace host {
namespace {

using nlohmann::json;

// "line L, column C" of the byte the reader stopped at (`position` bytes read).
std::string place(std::string_view text, std::size_t position) {
    auto read = text.substr(0, std::min(position, text.size()));
    auto lines = std::count(read.begin(), read.end(), '\n');
    auto lineStart = read.rfind('\n');
    auto column = lineStart == std::string_view::npos ? position : position - lineStart - 1;
    return "line " + std::to_string(lines + 1) + ", column " + std::to_string(column);
}

// Builds the value from the reader's events, as its own DOM reader does, but checks each member
// name against the open object only (the callback reader rescans whole arrays on every closing
// brace, which costs time in the square of their length).
class Builder : public nlohmann::json_sax<json> {
  public:
    Builder(std::string_view text, const ScenarioDocument::Streams& streams)
        : text_(text), streams_(streams) {}

    json root;
    std::string fault;  // the message, once the text is rejected

    bool null() override { return add(nullptr); }
    bool boolean(bool value) override { return add(value); }
    bool number_integer(number_integer_t value) override { return add(value); }
    bool number_unsigned(number_unsigned_t value) override { return add(value); }
    bool number_float(number_float_t value, const string_t&) override { return add(value); }
    bool string(string_t& value) override { return add(std::move(value)); }
    bool binary(binary_t& value) override { return add(json::binary(std::move(value))); }

    bool start_object(std::size_t) override { return open(json::object()); }
    bool start_array(std::size_t) override { return open(json::array()); }
    bool end_object() override { return close(); }
    bool end_array() override { return close(); }

    bool key(string_t& name) override {
        Open& object = open_.back();
        if (object.value->contains(name)) {
            return reject(ScenarioDocument::memberPath(path(), name) +
                          ": appears twice in one object");
        }
        object.name = std::move(name);
        return true;
    }

    bool parse_error(std::size_t position, const std::string& token,
                     const nlohmann::detail::exception& error) override {
        fault =
            "scenario: not valid JSON at " + place(text_, position) + ": " + reason(error, token);
        return false;
    }

  private:
    // A container being filled, and the name of the member that comes next when it is an object.
    // The elements of a streamed array are handed over one by one instead of being kept.
    struct Open {
        json* value;
        std::string name;
        const ScenarioDocument::ElementHandler* stream = nullptr;
        std::size_t streamed = 0;  // elements handed over so far
        std::size_t held = 0;      // values held when it opened
    };

    json* slot() {
        if (open_.empty()) return &root;
        Open& parent = open_.back();
        if (parent.stream) return &element_;
        if (parent.value->is_array()) {
            parent.value->push_back(nullptr);
            return &parent.value->back();
        }
        return &(*parent.value)[parent.name];
    }

    bool add(json value) {
        if (!count()) return false;
        *slot() = std::move(value);
        return completed();
    }

    // One more value held: refused beyond the bound, so that the value never costs many times
    // the text's size (an empty object is 2 bytes of text and up to 200 of memory).
    bool count() {
        if (++held_ <= ScenarioDocument::kMaximumValues) return true;
        std::string streamed;
        for (const auto& [name, handler] : streams_) {
            streamed += (streamed.empty() ? " besides the elements of " : " and ") + name;
        }
        const auto at = path();
        return reject((at.empty() ? "scenario" : at) + ": holds more than " +
                      std::to_string(ScenarioDocument::kMaximumValues) + " values" + streamed);
    }

    // After a value has been read: an element of a streamed array goes to its handler.
    bool completed() {
        if (open_.empty() || !open_.back().stream) return true;
        Open& array = open_.back();
        (*array.stream)(element_, array.streamed++);
        held_ = array.held;  // the element's values are no longer held
        return true;
    }

    // The handler of the array `value` when it is a streamed member of the top object.
    const ScenarioDocument::ElementHandler* streamFor(const json& value) const {
        if (open_.size() != 1 || !open_[0].value->is_object() || !value.is_array()) return nullptr;
        auto found = streams_.find(open_[0].name);
        return found == streams_.end() ? nullptr : &found->second;
    }

    bool open(json empty) {
        if (open_.size() >= std::size_t(ScenarioDocument::kMaximumDepth)) {
            return reject("scenario: nested deeper than " +
                          std::to_string(ScenarioDocument::kMaximumDepth) + " levels");
        }
        if (!count()) return false;
        json* value = slot();
        *value = std::move(empty);
        open_.push_back({value, {}, streamFor(*value), 0, held_});
        return true;
    }

    bool close() {
        open_.pop_back();
        return completed();
    }

    bool reject(std::string message) {
        fault = std::move(message);
        return false;
    }

    // The path of the innermost open container ("timeline[2].faces[0]"; empty: the top).
    std::string path() const {
        std::string path;
        for (std::size_t i = 1; i < open_.size(); ++i) {
            const Open& parent = open_[i - 1];
            if (parent.value->is_object()) {
                path = ScenarioDocument::memberPath(path, parent.name);
            } else {
                auto index = parent.stream ? parent.streamed : parent.value->size() - 1;
                path = ScenarioDocument::elementPath(path, index);
            }
        }
        return path;
    }

    // The reader's message without its own prefixes, the token it quotes cut.
    static std::string reason(const nlohmann::detail::exception& error, const std::string& token) {
        std::string what = error.what();
        auto prefix = what.find("] ");
        if (prefix != std::string::npos) what.erase(0, prefix + 2);
        if (what.starts_with("parse error")) {
            auto colon = what.find(": ");
            if (colon != std::string::npos) what.erase(0, colon + 2);
        }
        auto quoted = token.empty() ? std::string::npos : what.find(token);
        if (quoted != std::string::npos) {
            what.replace(quoted, token.size(), ScenarioDocument::cut(token));
        }
        // The token is the input's bytes, which need not be UTF-8.
        return ScenarioDocument::printable(what);
    }

    std::string_view text_;
    const ScenarioDocument::Streams& streams_;
    std::vector<Open> open_;
    json element_;          // the element of a streamed array being read
    std::size_t held_ = 0;  // values in root and element_
};

bool plainName(std::string_view name) {
    return !name.empty() && name.size() <= ScenarioDocument::kQuoted &&
           std::all_of(name.begin(), name.end(), [](char c) { return c > ' ' && c < 127; });
}

}  // namespace

std::optional<json> ScenarioDocument::read(std::string_view text, std::string& error,
                                           const Streams& streams) {
    Builder builder(text, streams);
    if (!json::sax_parse(text.begin(), text.end(), &builder)) {
        error = builder.fault;
        return std::nullopt;
    }
    // The reader takes a NUL byte outside strings for the end of the text: what follows it
    // would go unread.
    if (auto nul = text.find('\0'); nul != std::string_view::npos) {
        error = "scenario: not valid JSON at " + place(text, nul) + ": a NUL byte after the value";
        return std::nullopt;
    }
    return std::move(builder.root);
}

std::string ScenarioDocument::memberPath(const std::string& parent, std::string_view name) {
    std::string shown = plainName(name) ? std::string(name) : quote(name);
    return parent.empty() ? shown : parent + "." + shown;
}

std::string ScenarioDocument::elementPath(const std::string& parent, std::size_t index) {
    return parent + "[" + std::to_string(index) + "]";
}

std::string ScenarioDocument::quote(std::string_view text) {
    return json(cut(text)).dump(-1, ' ', false, json::error_handler_t::replace);
}

std::string ScenarioDocument::cut(std::string_view text) {
    return platform::cutInMiddle(text, kQuoted);
}

std::string ScenarioDocument::printable(std::string_view text) {
    try {
        json(text).dump();
        return std::string(text);
    } catch (const json::type_error&) {
        // Not UTF-8: written as JSON escapes it, without its quotes.
        auto escaped = json(text).dump(-1, ' ', false, json::error_handler_t::replace);
        return escaped.substr(1, escaped.size() - 2);
    }
}

}  // namespace host
