/*
 * Keeps at most one Environment installed through an atomic pointer. The constructor claims that
 * pointer and aborts if it is already taken. The destructor tears down the runtime and the
 * services before releasing it, and the clock functions read through whichever environment is
 * installed.
 */
#include "platform/Foundation/Environment.h"

#include <atomic>

#include "platform/Foundation/Print.h"

namespace platform {
namespace {
std::atomic<Environment*> installed{nullptr};
}

Environment::Environment(std::unique_ptr<Runtime> runtime) : runtime_(std::move(runtime)) {
    Environment* expected = nullptr;
    // The compare-and-swap lets only one of two environments built at the same time install
    // itself.
    if (!installed.compare_exchange_strong(expected, this)) {
        fatalError("A platform environment is already installed");
    }
}

Environment::~Environment() {
    // Pending blocks may hold objects whose destructors still use services: drop them first.
    runtime_->shutdown();
    while (!services_.empty()) services_.pop_back();
    runtime_.reset();
    // The pointer is cleared last, so the destructors above can still call current().
    installed.store(nullptr);
}

Environment& Environment::current() {
    Environment* environment = installed.load();
    if (!environment) fatalError("No platform environment is installed");
    return *environment;
}

bool Environment::exists() {
    return installed.load() != nullptr;
}

double currentDate() {
    return Environment::current().runtime().now();
}

double monotonicTime() {
    return Environment::current().runtime().monotonicNow();
}

}  // namespace platform
