#pragma once

#include <memory>

#include "platform/Foundation/Bundle.h"

namespace lumora {

// The framework bundle: the library's resources (lumora/Resources beside the library binary). Tests
// can put another folder in its place.
std::shared_ptr<platform::Bundle> frameworkBundle();

// Replaces the framework bundle until called again with null (for tests).
void setFrameworkBundleOverride(std::shared_ptr<platform::Bundle> bundle);

}  // namespace lumora
