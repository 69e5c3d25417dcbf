#pragma once

#include <optional>
#include <string>

namespace platform {

// A URL as the library passes it around: a file URL (a path) or another scheme's address, such
// as the settings page the application opens.
class URL {
  public:
    static URL fileURLWithPath(std::string path);
    // A URL from its text: "scheme:rest"; absent when the text has no valid scheme.
    static std::optional<URL> fromString(const std::string& text);

    bool isFileURL() const { return scheme_ == "file"; }
    const std::string& scheme() const { return scheme_; }
    // The file path of a file URL; the part after the scheme otherwise.
    const std::string& path() const { return path_; }
    std::string absoluteString() const;

    // `component` added after one path separator.
    URL appendingPathComponent(const std::string& component) const;
    // `extension` added after a dot to the last path component.
    URL appendingPathExtension(const std::string& extension) const;
    // The last path component, ignoring a trailing separator; "/" for the root.
    std::string lastPathComponent() const;
    // The text after the last dot of the last path component; empty when there is none (a
    // leading dot, as in ".profile", starts a name, not an extension).
    std::string pathExtension() const;

    bool operator==(const URL&) const = default;

  private:
    URL(std::string scheme, std::string path)
        : scheme_(std::move(scheme)), path_(std::move(path)) {}
    URL withPath_(std::string path) const { return URL(scheme_, std::move(path)); }

    std::string scheme_;
    std::string path_;
};

}  // namespace platform
