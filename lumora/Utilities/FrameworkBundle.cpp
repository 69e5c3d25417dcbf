/*
 * Holds the default resource bundle, found once from an address inside this library, and an
 * optional replacement guarded by a mutex.
 */
#include "lumora/Utilities/FrameworkBundle.h"

#include <mutex>

namespace lumora {
namespace {

std::mutex mutex;
std::shared_ptr<platform::Bundle> replacement;

void anchor() {}  // an address inside the library binary

}  // namespace

std::shared_ptr<platform::Bundle> frameworkBundle() {
    static const auto bundle = platform::Bundle::besideBinaryContaining(
        reinterpret_cast<const void*>(&anchor), "lumora/Resources");
    std::lock_guard lock(mutex);
    // The caller gets its own pointer, so a later override does not pull the bundle from under it.
    return replacement ? replacement : bundle;
}

void setFrameworkBundleOverride(std::shared_ptr<platform::Bundle> bundle) {
    std::lock_guard lock(mutex);
    replacement = std::move(bundle);
}

}  // namespace lumora
