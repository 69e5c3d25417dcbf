#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <typeindex>
#include <utility>
#include <vector>

#include "platform/Foundation/Runtime.h"

namespace platform {

// The process-wide platform state: the runtime and one instance of every service (notification
// centre, application, camera hardware ...). A test makes a fresh one so that no state leaks from
// test to test. Making one installs it as the current environment; destroying it uninstalls it.
class Environment {
  public:
    explicit Environment(std::unique_ptr<Runtime> runtime);
    virtual ~Environment();
    Environment(const Environment&) = delete;
    Environment& operator=(const Environment&) = delete;

    // The installed environment; stops the program when there is none.
    static Environment& current();
    static bool exists();

    Runtime& runtime() { return *runtime_; }

    // The environment's one T, made (default-constructed) on first use and destroyed with the
    // environment, newest first. Thread-safe.
    template <class T>
    T& service() {
        return service<T>([] { return std::make_unique<T>(); });
    }

    // The same, made by `make` (returning a std::unique_ptr to T or to a class derived from it):
    // an interface whose implementation lives elsewhere.
    template <class T, class Make>
    T& service(Make make) {
        std::lock_guard lock(mutex_);
        for (auto& entry : services_) {
            if (entry.type == typeid(T)) return *static_cast<T*>(entry.object.get());
        }
        std::shared_ptr<T> object = make();
        services_.push_back({typeid(T), object});
        return *object;
    }

  private:
    struct Entry {
        std::type_index type;
        std::shared_ptr<void> object;
    };

    std::unique_ptr<Runtime> runtime_;
    std::recursive_mutex mutex_;
    std::vector<Entry> services_;
};

// The current time of the installed environment's wall clock, in seconds since 1970.
double currentDate();

// The installed environment's monotonic clock, in seconds: for elapsed times, which the wall clock
// would get wrong when it is set back or forward.
double monotonicTime();

}  // namespace platform
