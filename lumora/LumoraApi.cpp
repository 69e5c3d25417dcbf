#include "lumora/LumoraApi.h"

#include <fstream>
#include <nlohmann/json.hpp>
#include <optional>
#include <sstream>

#include "lumora/Model/LivenessDetectionCreator.h"
#include "lumora/Utilities/FrameworkBundle.h"

namespace lumora {
namespace {

// The info dictionary, read anew on every call: absent when the bundle has no Info.json or when
// the file is unreadable, not JSON or not a JSON object.
std::optional<nlohmann::json> infoDictionary() {
    auto path = LumoraApi::bundle()->pathForResource("Info", "json");
    if (!path) return std::nullopt;
    std::ifstream file(*path, std::ios::binary);
    if (!file) return std::nullopt;
    std::stringstream text;
    text << file.rdbuf();
    auto dictionary = nlohmann::json::parse(text.str(), nullptr, /*allow_exceptions=*/false);
    if (!dictionary.is_object()) return std::nullopt;
    return dictionary;
}

// The string under `key`; a missing dictionary, key or a value of another type gives `fallback`.
std::string infoString(const char* key, const char* fallback) {
    auto dictionary = infoDictionary();
    if (!dictionary) return fallback;
    auto value = dictionary->find(key);
    if (value == dictionary->end() || !value->is_string()) return fallback;
    return value->get<std::string>();
}

}  // namespace

std::shared_ptr<platform::Bundle> LumoraApi::bundle() {
    return frameworkBundle();
}

std::string LumoraApi::shortVersion() {
    return infoString("CFBundleShortVersionString", "0.0.0");
}

std::string LumoraApi::longVersion() {
    return shortVersion() + "(" + infoString("CFBundleVersion", "0") + ")";
}

std::shared_ptr<LivenessDetectionViewController> LumoraApi::getNewLivenessDetection(
    std::shared_ptr<LivenessDetectionViewControllerDelegate> delegate,
    const LivenessParameters& livenessParameters,
    std::optional<FaceDetectionParameters> detectionParameters) {
    return LivenessDetectionCreator::create(std::move(delegate), livenessParameters,
                                            std::move(detectionParameters));
}

}  // namespace lumora
