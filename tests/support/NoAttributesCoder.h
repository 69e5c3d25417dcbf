/*
 * A coder that reports its class name and answers every key as absent. containsValue is false,
 * each decode gives an empty optional or a null image, and failWithError does nothing. Code
 * decoding a view from it meets only missing attributes and, since nothing fails, it never reports
 * an error.
 */
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "platform/UIKit/NSCoder.h"

namespace lumora::testing {

// A layout decoder whose view gives no attributes at all.
struct NoAttributesCoder : platform::NSCoder {
    explicit NoAttributesCoder(std::string name) : name(std::move(name)) {}
    std::string name;
    const std::string& className() const override { return name; }
    bool containsValue(const std::string&) const override { return false; }
    std::optional<bool> decodeBool(const std::string&) override { return {}; }
    std::optional<double> decodeDouble(const std::string&, double, double) override { return {}; }
    std::optional<std::string> decodeString(const std::string&) override { return {}; }
    std::optional<platform::CGRect> decodeRect(const std::string&) override { return {}; }
    std::optional<platform::UIColor> decodeColor(const std::string&) override { return {}; }
    std::shared_ptr<platform::UIImage> decodeImage(const std::string&) override { return nullptr; }
    void failWithError(const std::string&) override {}
};

}  // namespace lumora::testing
