#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace lumora {

// The instruction keys and their texts, looked up in the framework bundle's "Localization" table.
class Localization {
public:
    Localization() = delete;

    // Raw values equal the case names.
    enum class Keys {
        NONE,
        HeadRotationInstructionLeft,
        HeadRotationInstructionRight,
        HeadRotationInstructionBack,
        TakePhotoInstructionLookAtCamera,
        TakePhotoInstructionCenterHead,
        TakePhotoInstructionNoSmile,
        TakePhotoInstructionEyes,
        TakePhotoInstructionStay,
        TakePhotoInstructionCapturing,
        TakePhotoMinimumDistance,
        SmileInstructionTime,
        LivenessInstructionFaceToRange,
        LivenessInstructionFaceLost,
        LivenessInstructionFaceLostDescription,
        LivenessInstructionFaceFound,
        LivenessInstructionSuccess,
        LivenessInstructionPassedTest,
        NoFaceInstruction,
        InactiveTime,
    };
    static constexpr int kKeyCount = 20;

    static constexpr const char* tableName = "Localization";

    static std::string_view rawValue(Keys key);
    // The key whose raw value is exactly `raw` (letter case counts).
    static std::optional<Keys> fromRawValue(std::string_view raw);

    // The key's text in the user's language; NONE gives "" without a lookup, and a key the table
    // lacks gives its own raw value.
    static std::string forKey(Keys key);
};

}  // namespace lumora
