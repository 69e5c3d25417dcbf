/*
 * Maps each Localization key to its raw name by the key's position in a table, maps names back to
 * keys, and looks the name up as a localized string in the framework bundle's tableName table.
 */
#include "lumora/Localizations/Localization.h"

#include <array>

#include "lumora/Utilities/FrameworkBundle.h"

namespace lumora {
namespace {

// Entry i names the key whose integer value is i, so the entries must stay in the enum's order.
constexpr std::array<std::string_view, Localization::kKeyCount> kRawValues = {
    "NONE",
    "HeadRotationInstructionLeft",
    "HeadRotationInstructionRight",
    "HeadRotationInstructionBack",
    "TakePhotoInstructionLookAtCamera",
    "TakePhotoInstructionCenterHead",
    "TakePhotoInstructionNoSmile",
    "TakePhotoInstructionEyes",
    "TakePhotoInstructionStay",
    "TakePhotoInstructionCapturing",
    "TakePhotoMinimumDistance",
    "SmileInstructionTime",
    "LivenessInstructionFaceToRange",
    "LivenessInstructionFaceLost",
    "LivenessInstructionFaceLostDescription",
    "LivenessInstructionFaceFound",
    "LivenessInstructionSuccess",
    "LivenessInstructionPassedTest",
    "NoFaceInstruction",
    "InactiveTime",
};

}  // namespace

std::string_view Localization::rawValue(Keys key) { return kRawValues[static_cast<int>(key)]; }

std::optional<Localization::Keys> Localization::fromRawValue(std::string_view raw) {
    // A linear search where the first match wins; an unknown name gives nullopt.
    for (int i = 0; i < kKeyCount; ++i) {
        if (kRawValues[i] == raw) return static_cast<Keys>(i);
    }
    return std::nullopt;
}

std::string Localization::forKey(Keys key) {
    // NONE is answered without a bundle lookup.
    if (key == Keys::NONE) return "";
    return frameworkBundle()->localizedString(std::string(rawValue(key)), "", tableName);
}

}  // namespace lumora
