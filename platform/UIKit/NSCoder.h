#pragma once

#include <initializer_list>
#include <memory>
#include <optional>
#include <set>
#include <string>

#include "platform/CoreGraphics/CGGeometry.h"
#include "platform/UIKit/UIColor.h"
#include "platform/UIKit/UIImage.h"

namespace platform {

class Bundle;

// The attributes of one view of a layout, handed to the view class's decoding initialiser. Each
// decode gives the value when the attribute is present and well-formed, and nothing when it is
// absent; a present but malformed attribute gives nothing and records a fault, which makes the
// whole layout malformed. Attributes that no initialiser asked for are faults too, so that a
// misspelt name does not pass unnoticed.
class NSCoder {
  public:
    virtual ~NSCoder() = default;

    // The class name the layout gave.
    virtual const std::string& className() const = 0;
    virtual bool containsValue(const std::string& key) const = 0;

    virtual std::optional<bool> decodeBool(const std::string& key) = 0;
    // A finite number within [minimum, maximum].
    virtual std::optional<double> decodeDouble(const std::string& key, double minimum,
                                               double maximum) = 0;
    virtual std::optional<std::string> decodeString(const std::string& key) = 0;
    // [x, y, width, height], finite, with a size of at least zero.
    virtual std::optional<CGRect> decodeRect(const std::string& key) = 0;
    // [red, green, blue] or [red, green, blue, alpha], each within 0 … 1, in sRGB.
    virtual std::optional<UIColor> decodeColor(const std::string& key) = 0;
    // The name of a PNG file of the layout's bundle, read as an image of scale 1.
    virtual std::shared_ptr<UIImage> decodeImage(const std::string& key) = 0;

    // Lets a class reject attributes it cannot use.
    virtual void failWithError(const std::string& fault) = 0;

    // A string naming one of `choices`; any other string is a fault.
    template <class T>
    std::optional<T> decodeChoice(const std::string& key,
                                  std::initializer_list<std::pair<const char*, T>> choices) {
        auto name = decodeString(key);
        if (!name) return std::nullopt;
        std::string names;
        for (const auto& [choice, value] : choices) {
            if (*name == choice) return value;
            names += names.empty() ? choice : std::string(", ") + choice;
        }
        failWithError("\"" + key + "\" is not one of " + names);
        return std::nullopt;
    }
};

}  // namespace platform
