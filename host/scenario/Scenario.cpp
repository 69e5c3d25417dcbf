/*
 * Converts the scenario's enumerations to and from the names a scenario file writes. Each
 * enumeration has one name table, and a case's underlying value is its index in that table.
 * rawValue looks a case up by position; the FromRawValue functions scan the table for an exact
 * match and give nothing for any other text.
 */
#include "host/scenario/Scenario.h"

#include <array>
#include <cstddef>

namespace host {
namespace {

// Each enumeration's case names, in the order of its cases.
constexpr std::array<std::string_view, 4> kChecks = {"smileDetection", "headRotationLeft",
                                                     "headRotationRight", "headRotationRandom"};
// The order must match CameraAuthorization's declaration, because both directions convert through
// the index: swapping "grant" and "refuse" here would swap their meanings.
constexpr std::array<std::string_view, 5> kAuthorizations = {"authorized", "denied", "restricted",
                                                             "grant", "refuse"};
constexpr std::array<std::string_view, 9> kActions = {
    "close",       "settingsAlertOK", "settingsAlertSettings",
    "hostAlertOn", "hostAlertOff",    "eyesCheckOff",
    "eyesCheckOn", "background",      "foreground"};
constexpr std::array<std::string_view, 2> kDetectors = {"recorded", "landmarks"};

// A linear, case-sensitive scan: "Close" is unknown, and the first equal name wins.
template <typename Enum, std::size_t N>
std::optional<Enum> fromName(const std::array<std::string_view, N>& names, std::string_view text) {
    for (std::size_t i = 0; i < N; ++i) {
        if (names[i] == text) return static_cast<Enum>(i);
    }
    return std::nullopt;
}

}  // namespace

std::string_view rawValue(lumora::LivenessChecks check) {
    // at() throws std::out_of_range for a value beyond the table, such as a LivenessChecks cast
    // from 4.
    return kChecks.at(std::size_t(check));
}
std::string_view rawValue(CameraAuthorization authorization) {
    return kAuthorizations.at(std::size_t(authorization));
}
std::string_view rawValue(ScenarioActionKind kind) {
    return kActions.at(std::size_t(kind));
}
std::string_view rawValue(DetectorKind kind) {
    return kDetectors.at(std::size_t(kind));
}

std::optional<lumora::LivenessChecks> livenessChecksFromRawValue(std::string_view text) {
    return fromName<lumora::LivenessChecks>(kChecks, text);
}
std::optional<CameraAuthorization> cameraAuthorizationFromRawValue(std::string_view text) {
    return fromName<CameraAuthorization>(kAuthorizations, text);
}
std::optional<ScenarioActionKind> scenarioActionKindFromRawValue(std::string_view text) {
    return fromName<ScenarioActionKind>(kActions, text);
}
std::optional<DetectorKind> detectorKindFromRawValue(std::string_view text) {
    return fromName<DetectorKind>(kDetectors, text);
}

}  // namespace host
