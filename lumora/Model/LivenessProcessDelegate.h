#pragma once

#include <cstdint>
#include <string>

#include "lumora/Localizations/Localization.h"

namespace lumora {

// What the liveness process reports to (the capture screen). All calls come on the main thread,
// synchronously, from inside the call that causes them.
class LivenessProcessDelegate {
public:
    virtual ~LivenessProcessDelegate() = default;

    virtual void livenessProcessReceive(Localization::Keys instructionKey, float progress) = 0;
    virtual void livenessProcessFaceLost() {}
    virtual void livenessProcessHasValidFace(bool) {}
    virtual void livenessProcessFaceFound() = 0;
    virtual void livenessProcessWillStartSingleTest(std::int64_t index) = 0;
    virtual void livenessProcessFinishedSingleTest(std::int64_t index) = 0;
    virtual void livenessProcessFinishedAllTestsSuccessfully() = 0;
    virtual void livenessProcessFirstFrame() {}
    virtual bool livenessProcessCanAdvance() { return true; }

    // Not an overridable operation; nothing calls it.
    void livenessProcessFaceChanged(const std::string&) {}
};

}  // namespace lumora
