/*
 * A URL is a scheme plus the remaining text, split at the first colon; file URLs drop and restore
 * "//" so their path is a plain file path. The path helpers work on text alone, trimming trailing
 * slashes before taking or extending the last component, and every derived URL keeps the scheme.
 */
#include "platform/Foundation/URL.h"

#include <cctype>

namespace platform {

namespace {
std::string withoutTrailingSeparators(std::string path) {
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    return path;
}

bool isValidScheme(const std::string& scheme) {
    // A scheme needs a leading letter, then only letters, digits, '+', '-' or '.'.
    if (scheme.empty() || !std::isalpha(static_cast<unsigned char>(scheme[0]))) return false;
    for (unsigned char c : scheme) {
        if (!std::isalnum(c) && c != '+' && c != '-' && c != '.') return false;
    }
    return true;
}
}  // namespace

URL URL::fileURLWithPath(std::string path) {
    return URL("file", std::move(path));
}

std::optional<URL> URL::fromString(const std::string& text) {
    auto colon = text.find(':');
    if (colon == std::string::npos) return std::nullopt;
    std::string scheme = text.substr(0, colon);
    if (!isValidScheme(scheme)) return std::nullopt;
    std::string rest = text.substr(colon + 1);
    if (scheme == "file" && rest.starts_with("//")) rest.erase(0, 2);
    return URL(std::move(scheme), std::move(rest));
}

std::string URL::absoluteString() const {
    return scheme_ + (isFileURL() ? "://" : ":") + path_;
}

URL URL::appendingPathComponent(const std::string& component) const {
    // An empty path takes the component as the whole path, with no separator.
    if (path_.empty()) return withPath_(component);
    return withPath_(path_ + (path_.back() == '/' ? "" : "/") + component);
}

URL URL::appendingPathExtension(const std::string& extension) const {
    return withPath_(withoutTrailingSeparators(path_) + "." + extension);
}

std::string URL::lastPathComponent() const {
    std::string path = withoutTrailingSeparators(path_);
    // Only the root is left as "/" after trimming, and it is its own last component.
    if (path == "/") return path;
    auto slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string URL::pathExtension() const {
    std::string name = lastPathComponent();
    auto dot = name.rfind('.');
    // "a.tar.gz" gives "gz"; ".profile" has its only dot at 0 and gives "".
    if (dot == std::string::npos || dot == 0) return "";
    return name.substr(dot + 1);
}

}  // namespace platform
