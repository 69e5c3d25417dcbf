#pragma once

namespace lumora {

// A closed range of 32-bit floats, both bounds included. Stored as given: keeping the lower bound
// not above the upper one is the caller's obligation. `contains` compares against both bounds, so
// a NaN bound or value, or a lower bound above the upper one, contains nothing.
struct ClosedRange {
    float lowerBound = 0;
    float upperBound = 0;

    bool contains(float value) const { return lowerBound <= value && value <= upperBound; }

    bool operator==(const ClosedRange&) const = default;
};

}  // namespace lumora
