/*
 * Keeps one factory per environment behind a mutex. `make` builds through `factory()`, which
 * returns the stored factory, or one making RecordedFacesDetector when none was set or an empty
 * one was.
 */
#include "platform/FaceDetection/FaceDetector.h"

#include <mutex>

#include "platform/FaceDetection/RecordedFacesDetector.h"
#include "platform/Foundation/Environment.h"

namespace platform {

namespace {
// The environment's choice of backend.
struct FaceDetectorBackend {
    std::mutex mutex;
    FaceDetector::Factory factory;
};
}  // namespace

std::shared_ptr<FaceDetector> FaceDetector::make(const FaceDetectorOptions& options) {
    return factory()(options);
}

FaceDetector::Factory FaceDetector::factory() {
    auto& backend = Environment::current().service<FaceDetectorBackend>();
    std::lock_guard lock(backend.mutex);
    // A copy is returned, so the caller invokes it after the lock is released.
    if (backend.factory) return backend.factory;
    return [](const FaceDetectorOptions& options) { return RecordedFacesDetector::make(options); };
}

void FaceDetector::setFactory(Factory factory) {
    auto& backend = Environment::current().service<FaceDetectorBackend>();
    std::lock_guard lock(backend.mutex);
    backend.factory = std::move(factory);
}

}  // namespace platform
